/*
 * Loads the backend settings, joins them with the installation's secret and answers questions
 * about script addresses and forbidden names. Instance reads the asset through from_json, then
 * takes the secret from UseSecret if one was given, or else from ReadBackendSecret, and caches the
 * result per device only when both are there. GetUrl and FilterName then work on the loaded fields
 * alone.
 */
#include "accounts/login_pro_database.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/engine/log.h"
#include "platform/engine/resources.h"
#include "platform/web/uri.h"

engine::DeviceLocal<vx_LoginProDataBase*> vx_LoginProDataBase::cached{nullptr};
engine::DeviceLocal<std::optional<std::string>> vx_LoginProDataBase::givenSecret;

namespace {

constexpr const char* kSecretVariable = "VXFPS_BACKEND_SECRET";
constexpr const char* kSecretFileVariable = "VXFPS_BACKEND_SECRET_FILE";

std::string Lower(std::string_view text) {
  std::string lower(text);
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
  // plain char can hold for bytes above 127.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower;
}

}  // namespace

vx::Result<std::string> ReadBackendSecret() {
  // An empty variable counts as unset, so the file variable still gets its turn.
  if (const char* secret = std::getenv(kSecretVariable); secret && *secret) return std::string(secret);
  if (const char* path = std::getenv(kSecretFileVariable); path && *path) {
    std::ifstream in(path);
    std::string line;
    if (in && std::getline(in, line) && !line.empty()) {
      // Files with Windows line ends leave a carriage return after getline, and it would otherwise
      // become part of the secret.
      if (line.back() == '\r') line.pop_back();
      return line;
    }
    // A file that is named but unusable ends the search with its own error, rather than the "not
    // set" message below.
    return vx::Fail(std::string("The backend secret file named by ") + kSecretFileVariable + " (" + path +
                    ") cannot be read or is empty.");
  }
  return vx::Fail(std::string("The backend secret is not set: set the environment variable ") + kSecretVariable +
                  " or name a file holding it in " + kSecretFileVariable + ".");
}

vx_LoginProDataBase* vx_LoginProDataBase::Instance() {
  // A reference into the device's slot, so the assignment at the end fills the cache. Failures
  // leave it null, and the next call tries again and logs a missing secret again.
  vx_LoginProDataBase*& settings = cached.get();
  if (settings) return settings;
  auto* loaded = engine::Resources::Load<vx_LoginProDataBase>("LoginDataBasePro");
  if (!loaded) return nullptr;
  const vx::Result<std::string> secret =
      givenSecret.get() ? vx::Result<std::string>(*givenSecret.get()) : ReadBackendSecret();
  if (!secret) {
    engine::Debug::LogError(secret.error());
    return nullptr;
  }
  loaded->SecretKey = *secret;
  settings = loaded;
  return settings;
}

void vx_LoginProDataBase::UseSecret(std::string secret) {
  // Copied here because the next line still needs the string. Before the first Instance() only
  // this copy is kept; afterwards the loaded settings change as well.
  givenSecret = secret;
  if (vx_LoginProDataBase* settings = cached.get()) settings->SecretKey = std::move(secret);
}

std::string vx_LoginProDataBase::GetUrl(URLType type) const {
  int index = static_cast<int>(type);
  std::string script = index >= 0 && index < static_cast<int>(ScriptNames.size()) ? ScriptNames[index] : "None";
  // Nothing is put between the parts, so PhpHostPath has to end with its slash: "game" and
  // "vx_Login" would join to "gamevx_Login.php".
  std::string url = PhpHostPath + script + ".php";
  if (!web::IsWellFormedAbsoluteUri(url))
    engine::Debug::LogWarning(
        "URL is not well formed, please check if your php script have the same name and have assign the host path.");
  return url;
}

// Matches anywhere inside the name: the entry "bad" also catches "NotBadger". An empty entry would
// match every name, and an empty list matches none.
bool vx_LoginProDataBase::FilterName(std::string_view userName) const {
  std::string name = Lower(userName);
  return std::any_of(UserNameFilters.begin(), UserNameFilters.end(), [&](const std::string& word) {
    return name.find(Lower(word)) != std::string::npos;
  });
}

// The list has kScriptCount entries in URLType order; from_json indexes it up to that count and
// GetUrl looks names up by that position.
std::vector<std::string> vx_LoginProDataBase::DefaultScriptNames() {
  std::vector<std::string> names;
  for (int i = 0; i < account_protocol::kScriptCount; ++i)
    names.emplace_back(account_protocol::DefaultScriptName(static_cast<URLType>(i)));
  return names;
}

void from_json(const nlohmann::json& json, vx_LoginProDataBase& settings) {
  // Skips absent names, which keeps the member's default. A value of the wrong JSON type makes
  // get_to throw.
  auto read = [&](const char* name, auto& field) {
    if (auto it = json.find(name); it != json.end()) it->get_to(field);
  };
  read("PhpHostPath", settings.PhpHostPath);
  read("OnLoginLoadLevel", settings.OnLoginLoadLevel);
  read("CheckGameVersion", settings.CheckGameVersion);
  read("AutomaticallyLoadScene", settings.AutomaticallyLoadScene);
  read("UpdateIP", settings.UpdateIP);
  read("DetectBan", settings.DetectBan);
  read("RequiredEmailVerification", settings.RequiredEmailVerification);
  read("CanRegisterSameEmail", settings.CanRegisterSameEmail);
  read("BanComprobationInMid", settings.BanComprobationInMid);
  read("PlayerCanChangeNick", settings.PlayerCanChangeNick);
  read("ForceLoginScene", settings.ForceLoginScene);
  read("MinPasswordLenght", settings.MinPasswordLenght);
  read("CheckBanEach", settings.CheckBanEach);
  read("FilterUserNames", settings.FilterUserNames);
  read("UserNameFilters", settings.UserNameFilters);
  for (int i = 0; i < account_protocol::kScriptCount; ++i)
    read(std::string(account_protocol::ScriptSettingField(static_cast<account_protocol::URLType>(i))).c_str(),
         settings.ScriptNames[i]);
  if (json.contains("SecretKey"))
    engine::Debug::LogWarning("LoginDataBasePro: the SecretKey in the data file is ignored; the secret is a setting");
}
