#pragma once
// The backend's settings file (data/backend/backend.json: game version, script names, limits)
// and the shared secret, which never lives in a data file: it comes from a file named on the
// command line or from the environment variable kSecretVariable.
#include <string>

#include "backend/backend.h"
#include "backend/server.h"
#include "platform/result.h"

namespace backend {

inline constexpr const char* kSecretVariable = "VXFPS_BACKEND_SECRET";

// Fills the config from the settings file; the error says why it can't be read.
vx::Result<void> LoadSettings(const std::string& path, BackendConfig& config);
// The game version the client reports: the catalogue's gameVersionName (data/GameData.json, the
// file the client reads) followed by the program version, with no separator.
vx::Result<std::string> LoadCatalogueGameVersion(const std::string& cataloguePath);
// The HTTP limits of the settings file's "Http" object; absent entries keep their defaults.
vx::Result<void> LoadHttpLimits(const std::string& path, HttpLimits& limits);
// The secret from the file (its first line) or, with no file given, from the environment.
vx::Result<std::string> ReadSecret(const std::string& secretFile);

}  // namespace backend
