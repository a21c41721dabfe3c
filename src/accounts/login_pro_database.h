// The backend settings asset "LoginDataBasePro" (data/LoginDataBasePro.json): where the backend
// scripts live, what the sign-in flow does, and the word filter for nicknames. The shared
// request secret never comes from the data file: it is a setting of the installation, taken
// from the environment variable VXFPS_BACKEND_SECRET, or from the first line of the file named
// by VXFPS_BACKEND_SECRET_FILE (or given to the device with UseSecret). Without it the settings
// stay absent, with a clear error in the log, and every account flow does nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "accounts/protocol/protocol.h"
#include "platform/engine/device.h"
#include "platform/result.h"

class vx_LoginProDataBase {
 public:
  using URLType = account_protocol::URLType;

  std::string PhpHostPath;
  std::string SecretKey;  // filled from the installation's setting, never from the data file
  std::string OnLoginLoadLevel = "NextLevelName";
  bool CheckGameVersion = true;
  bool AutomaticallyLoadScene = false;
  bool UpdateIP = true;
  bool DetectBan = true;
  bool RequiredEmailVerification = true;
  bool CanRegisterSameEmail = false;
  bool BanComprobationInMid = true;
  bool PlayerCanChangeNick = true;
  bool ForceLoginScene = true;
  int MinPasswordLenght = 5;
  int CheckBanEach = 10;
  bool FilterUserNames = true;
  // Script names by URLType, without ".php" (LoginPhp ... ShopPhp).
  std::vector<std::string> ScriptNames = DefaultScriptNames();
  // Words a nickname may not contain: the settings file's list (19 words), which is the only copy.
  std::vector<std::string> UserNameFilters;

  // The settings of the current device, loaded on first use; null when the asset or the secret
  // is missing.
  static vx_LoginProDataBase* Instance();
  // Gives the current device the secret directly (before or after the first Instance()).
  static void UseSecret(std::string secret);

  // "<PhpHostPath><script name>.php"; logs when that is not a well-formed absolute URI and
  // answers it all the same.
  std::string GetUrl(URLType type) const;
  // True when the lower-cased name contains a lower-cased entry of UserNameFilters.
  bool FilterName(std::string_view userName) const;

  static std::vector<std::string> DefaultScriptNames();

 private:
  static engine::DeviceLocal<vx_LoginProDataBase*> cached;
  static engine::DeviceLocal<std::optional<std::string>> givenSecret;
};

// The asset's JSON: fields by name (script names by their setting names, "LoginPhp", ...);
// absent fields keep their defaults; a "SecretKey" in the file is ignored.
void from_json(const nlohmann::json& json, vx_LoginProDataBase& settings);

// The installation's secret from the environment (see above), or why it is not there.
vx::Result<std::string> ReadBackendSecret();
