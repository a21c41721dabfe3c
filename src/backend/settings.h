#pragma once
// The backend's settings file (data/backend/backend.json: game version, script names, limits)
// and the shared secret, which never lives in a data file: it comes from a file named on the
// command line or from the environment variable kSecretVariable.
#include <optional>
#include <string>

#include "backend/backend.h"

namespace backend {

inline constexpr const char* kSecretVariable = "VXFPS_BACKEND_SECRET";

// Fills the config from the settings file; false with a message when it can't be read.
bool LoadSettings(const std::string& path, BackendConfig& config, std::string& error);
// The secret from the file (its first line) or, with no file given, from the environment.
std::optional<std::string> ReadSecret(const std::string& secretFile, std::string& error);

}  // namespace backend
