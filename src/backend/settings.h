#pragma once
// The backend's settings file (data/backend/backend.json: game version, script names, limits)
// and the shared secret, which never lives in a data file: it comes from a file named on the
// command line or from the environment variable kSecretVariable.
#include <optional>
#include <string>

#include "backend/backend.h"
#include "backend/server.h"

namespace backend {

inline constexpr const char* kSecretVariable = "VXFPS_BACKEND_SECRET";

// Fills the config from the settings file; false with a message when it can't be read.
bool LoadSettings(const std::string& path, BackendConfig& config, std::string& error);
// The game version the client reports: the catalogue's gameVersionName (data/GameData.json, the
// file the client reads) followed by the program version, with no separator.
bool LoadCatalogueGameVersion(const std::string& cataloguePath, std::string& gameVersion, std::string& error);
// The HTTP limits of the settings file's "Http" object; absent entries keep their defaults.
bool LoadHttpLimits(const std::string& path, HttpLimits& limits, std::string& error);
// The secret from the file (its first line) or, with no file given, from the environment.
std::optional<std::string> ReadSecret(const std::string& secretFile, std::string& error);

}  // namespace backend
