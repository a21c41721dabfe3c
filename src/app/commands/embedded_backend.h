// The backend that the client starts in-process when no --backend is given: the real backend
// server on a loopback port over a SQLite file in the user's data folder, with a request secret
// made once per user and kept in a file only the user can read.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "backend/log.h"
#include "backend/server.h"

// $XDG_DATA_HOME/vxfps, else ~/.local/share/vxfps: the embedded backend's files and the
// client's device storage (preferences, remembered sign-in, unsaved results).
std::filesystem::path ClientDataFolder();

class EmbeddedBackend {
 public:
  ~EmbeddedBackend();
  // Starts the server and points the current device's backend settings at it.
  vx::Result<void> Start(const std::string& gameVersion);
  std::string url() const { return server_ ? server_->url() : std::string(); }
  backend::Server& server() { return *server_; }

 private:
  std::unique_ptr<backend::Log> log_;
  std::unique_ptr<backend::Server> server_;
};
