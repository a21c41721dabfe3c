/*
 * Runs a backend server inside the client's own process and gives the client the secret that goes
 * with it. Start works in a fixed order: random source, data folder, stored or new secret, shipped
 * settings and economy rules, then log, storage and server. The same secret goes into the server's
 * config and into the client's database settings, so that both ends agree. A step that reports an
 * error ends Start with a message saying which one it was.
 */
#include "app/commands/embedded_backend.h"

#include <cstdlib>
#include <fstream>
#include <iostream>

#include "accounts/login_pro_database.h"
#include "backend/secrets.h"
#include "backend/settings.h"
#include "platform/engine/device.h"

namespace {

// A non-empty first line in the file is reused, so the secret stays the same from run to run;
// otherwise a new one is made and written.
std::string EmbeddedSecret(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / "backend.secret";
  if (std::ifstream in(path); in) {
    std::string line;
    if (std::getline(in, line) && !line.empty()) return line;
  }
  std::string secret = backend::RandomToken(32);
  std::filesystem::create_directories(folder);
  std::ofstream(path) << secret << "\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  return secret;
}

}  // namespace

std::filesystem::path ClientDataFolder() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "vxfps";
  if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".local/share/vxfps";
  return std::filesystem::temp_directory_path() / "vxfps";
}

EmbeddedBackend::~EmbeddedBackend() {
  // server_ is declared after log_ and so is destroyed before it; the log outlives the server that
  // was given it.
  if (server_) server_->Stop();
}

vx::Result<void> EmbeddedBackend::Start(const std::string& gameVersion) {
  if (!backend::InitSecrets()) return vx::Fail("the embedded backend cannot initialise its random source");
  const std::filesystem::path folder = ClientDataFolder();
  const std::string secret = EmbeddedSecret(folder);
  backend::BackendConfig config;
  // The shipped settings and catalogue: the starting balance, the prices and the coin rule.
  const engine::Device* device = engine::Device::CurrentOrNull();
  const std::filesystem::path data = device ? device->options().dataDir : std::filesystem::path("data");
  if (auto loaded = backend::LoadSettings((data / "backend" / "backend.json").string(), config); !loaded)
    return vx::Fail("the embedded backend: " + loaded.error());
  if (auto loaded = backend::LoadEconomyRules((data / "GameData.json").string(),
                                                (data / "LevelManager.json").string(), config.economy); !loaded)
    return vx::Fail("the embedded backend: " + loaded.error());
  // Set after LoadSettings, so these two values replace whatever the settings file put in config.
  config.secret = secret;
  config.gameVersion = gameVersion;
  log_ = std::make_unique<backend::Log>(std::cerr, backend::LogLevel::Warning);
  try {
    server_ = std::make_unique<backend::Server>(config, backend::Storage::Open((folder / "backend.db").string()), *log_);
  } catch (const std::exception& e) {
    return vx::Fail(std::string("the embedded backend cannot open its storage: ") + e.what());
  }
  // Port 0 lets the system pick a free port; url() tells which one.
  if (auto started = server_->Start("127.0.0.1", 0); !started) {
    server_.reset();
    return vx::Fail("the embedded backend cannot start: " + started.error());
  }
  vx_LoginProDataBase::UseSecret(secret);
  return {};
}
