/*
 * Turns the JSON settings file, the game catalogue and the secret's source into values the backend
 * starts with. The loaders don't depend on each other and can run in any order; LoadSettings and
 * LoadHttpLimits each open and parse the settings file for themselves. Both write over a struct
 * the caller has already filled, so what the file leaves out keeps its value. No exception from
 * parsing or from a value of the wrong type leaves the loaders: it becomes a failed Result whose
 * text names the file.
 */
#include "backend/settings.h"

#include <cstdlib>
#include <functional>
#include <fstream>
#include <nlohmann/json.hpp>

#ifndef VXFPS_VERSION
// Used when the build defines no version; LoadCatalogueGameVersion then ends its result with
// 0.0.0.
#define VXFPS_VERSION "0.0.0"
#endif

namespace backend {
namespace {

// Opens and parses a whole file. `what` only names the kind of file in the error text, so one
// helper serves both the catalogue and the settings file.
vx::Result<nlohmann::json> ReadJson(const std::string& path, const char* what) {
  std::ifstream in(path);
  if (!in) return vx::Fail(std::string("cannot read the ") + what + " '" + path + "'");
  try {
    // A syntax error throws here, and its text, which tells the position in the file, goes into
    // the failure below.
    return nlohmann::json::parse(in);
  } catch (const std::exception& e) {
    return vx::Fail(std::string("bad ") + what + " '" + path + "': " + e.what());
  }
}

}  // namespace

// Joins two texts as they are: a gameVersionName of "Game " with program version 1.2 gives "Game
// 1.2". Without the field the result is the program version alone, while a field of another type
// is an error.
vx::Result<std::string> LoadCatalogueGameVersion(const std::string& cataloguePath) {
  auto json = ReadJson(cataloguePath, "game catalogue");
  if (!json) return vx::Fail(json.error());
  auto name = json->find("gameVersionName");
  if (name != json->end() && !name->is_string())
    return vx::Fail("bad game catalogue '" + cataloguePath + "': gameVersionName is not a text");
  return (name != json->end() ? name->get<std::string>() : std::string()) + VXFPS_VERSION;
}

// Entries are stored one by one as they pass their check, so a failure at a later entry leaves the
// earlier ones already changed in `limits`. A caller should not go on with the limits after an
// error.
vx::Result<void> LoadHttpLimits(const std::string& path, HttpLimits& limits) {
  auto json = ReadJson(path, "settings file");
  if (!json) return vx::Fail(json.error());
  if (!json->contains("Http")) return {};
  const auto& http = json->at("Http");
  // One row of the table below: the key in the file, the smallest value accepted, and how to store
  // it. The setter hides that the fields differ in type (size_t or int).
  struct Entry {
    const char* name;
    int64_t least;
    std::function<void(int64_t)> store;
  };
  const Entry entries[] = {
      {"MaxHeaderBytes", 1024, [&](int64_t v) { limits.maxHeaderBytes = static_cast<size_t>(v); }},
      {"MaxBodyBytes", 1024, [&](int64_t v) { limits.maxBodyBytes = static_cast<size_t>(v); }},
      {"RequestSeconds", 1, [&](int64_t v) { limits.requestSeconds = static_cast<int>(v); }},
      {"IdleSeconds", 1, [&](int64_t v) { limits.idleSeconds = static_cast<int>(v); }},
      {"MaxConnectionsPerAddress", 1, [&](int64_t v) { limits.maxConnectionsPerAddress = static_cast<int>(v); }},
      {"MaxConnections", 1, [&](int64_t v) { limits.maxConnections = static_cast<int>(v); }},
      {"Threads", 0, [&](int64_t v) { limits.threads = static_cast<int>(v); }},
      {"PruneSeconds", 0, [&](int64_t v) { limits.pruneSeconds = static_cast<int>(v); }},
  };
  for (const auto& entry : entries) {
    auto value = http.find(entry.name);
    if (value == http.end()) continue;
    // The upper bound, 2147483647, keeps the casts to int in the setters from changing the value.
    // The type is tested first because get would convert a fraction such as 1.5 to 1; here it is
    // refused, as is a number in quotes.
    if (!value->is_number_integer() || value->get<int64_t>() < entry.least || value->get<int64_t>() > (1LL << 31) - 1) {
      return vx::Fail("bad settings file '" + path + "': Http." + entry.name + " must be a whole number of at least " +
                      std::to_string(entry.least));
    }
    entry.store(value->get<int64_t>());
  }
  return {};
}

// Each json.value call passes the config's present value as the fallback, so an absent key changes
// nothing. A present key of the wrong type throws and ends in the catch below. Fields are assigned
// as they are read, so after a failure the config may be partly changed.
vx::Result<void> LoadSettings(const std::string& path, BackendConfig& config) {
  std::ifstream in(path);
  if (!in) return vx::Fail("cannot read the settings file '" + path + "'");
  try {
    auto json = nlohmann::json::parse(in);
    config.gameVersion = json.value("GameVersion", config.gameVersion);
    config.sessionSeconds = json.value("SessionSeconds", config.sessionSeconds);
    config.resetKeySeconds = json.value("ResetKeySeconds", config.resetKeySeconds);
    config.maxResetAttempts = json.value("MaxResetAttempts", config.maxResetAttempts);
    config.maxFailedSignInsPerAddress = json.value("MaxFailedSignInsPerAddress", config.maxFailedSignInsPerAddress);
    config.failureWindowSeconds = json.value("FailureWindowSeconds", config.failureWindowSeconds);
    config.maxResetMailsPerName = json.value("MaxResetMailsPerName", config.maxResetMailsPerName);
    config.maxResetMailsPerAddress = json.value("MaxResetMailsPerAddress", config.maxResetMailsPerAddress);
    config.resetMailWindowSeconds = json.value("ResetMailWindowSeconds", config.resetMailWindowSeconds);
    config.activeLatelySeconds = json.value("ActiveLatelySeconds", config.activeLatelySeconds);
    config.economy.startingCoins = json.value("StartingCoins", config.economy.startingCoins);
    config.economy.newLevelCoins = json.value("NewLevelCoins", config.economy.newLevelCoins);
    config.economy.unverifiedCoinsPerDay = json.value("UnverifiedCoinsPerDay", config.economy.unverifiedCoinsPerDay);
    if (config.economy.startingCoins < 0 || config.economy.newLevelCoins < 0 || config.economy.unverifiedCoinsPerDay < 0)
      return vx::Fail("bad settings file '" + path +
                      "': StartingCoins, NewLevelCoins and UnverifiedCoinsPerDay must be 0 or more");
    // A reference, so the three assignments below write into the config itself.
    BackOff& backOff = config.signInBackOff;
    backOff.freeFailures = json.value("SignInFreeFailures", backOff.freeFailures);
    backOff.firstDelay = json.value("SignInFirstDelaySeconds", backOff.firstDelay);
    backOff.maxDelay = json.value("SignInMaxDelaySeconds", backOff.maxDelay);
    config.maxRegistrationsPerAddress = json.value("MaxRegistrationsPerAddress", config.maxRegistrationsPerAddress);
    config.registrationWindowSeconds = json.value("RegistrationWindowSeconds", config.registrationWindowSeconds);
    config.maxMailsPerRecipient = json.value("MaxMailsPerRecipient", config.maxMailsPerRecipient);
    config.mailWindowSeconds = json.value("MailWindowSeconds", config.mailWindowSeconds);
    config.maxConcurrentHashes = json.value("MaxConcurrentHashes", config.maxConcurrentHashes);
    if (config.maxConcurrentHashes < 0) {
      return vx::Fail("bad settings file '" + path +
                      "': MaxConcurrentHashes must be 0 (a quarter of the processors) or more");
    }
    config.smtp.relay = json.value("SmtpRelay", config.smtp.relay);
    config.smtp.from = json.value("MailFrom", config.smtp.from);
    config.smtp.user = json.value("SmtpUser", config.smtp.user);
    config.smtp.retrySeconds = json.value("MailRetrySeconds", config.smtp.retrySeconds);
    // The mere presence of the key is refused, whatever its value, so a password can't sit in the
    // file unnoticed.
    if (json.contains("SmtpPassword")) {
      return vx::Fail("bad settings file '" + path + "': the relay's password is not kept in a data file; set " +
                      kSmtpPasswordVariable);
    }
    // With the variable unset, the password already in the config stays.
    if (const char* password = std::getenv(kSmtpPasswordVariable)) config.smtp.password = password;
    // rfind with position 0 matches only at the start of the text, so this is a prefix test. An
    // empty relay passes, and the scheme must be in lower case.
    if (!config.smtp.relay.empty() && config.smtp.relay.rfind("smtp://", 0) != 0 &&
        config.smtp.relay.rfind("smtps://", 0) != 0) {
      return vx::Fail("bad settings file '" + path + "': SmtpRelay must be an smtp:// or smtps:// URL");
    }
    if (json.contains("Scripts")) {
      const auto& scripts = json.at("Scripts");
      // The number of a URLType is also its index in scriptNames, and ScriptSettingField gives its
      // key under "Scripts". Scripts not listed there keep their names.
      for (int i = 0; i < account_protocol::kScriptCount; ++i) {
        std::string field(account_protocol::ScriptSettingField(static_cast<account_protocol::URLType>(i)));
        if (scripts.contains(field)) config.scriptNames[i] = scripts.at(field).get<std::string>();
      }
    }
  } catch (const std::exception& e) {
    return vx::Fail("bad settings file '" + path + "': " + e.what());
  }
  return {};
}

// A file named by the caller takes precedence: if it can't be read, that is an error and the
// environment is not tried instead.
vx::Result<std::string> ReadSecret(const std::string& secretFile) {
  std::string secret;
  if (!secretFile.empty()) {
    std::ifstream in(secretFile);
    // Only the first line is read. An empty file fails here too, since getline finds nothing to
    // extract.
    if (!in || !std::getline(in, secret)) return vx::Fail("cannot read the secret file '" + secretFile + "'");
  } else if (const char* value = std::getenv(kSecretVariable)) {
    secret = value;
  }
  while (!secret.empty() && (secret.back() == '\r' || secret.back() == ' ')) secret.pop_back();
  // Checked after trailing spaces and carriage returns are gone, so a line of blanks counts as no
  // secret, and a file with Windows line ends gives the same secret as one without.
  if (secret.empty())
    return vx::Fail(std::string("no shared secret: set the environment variable ") + kSecretVariable +
                    " or pass --secret-file PATH (the same value as the game's SecretKey setting)");
  return secret;
}

}  // namespace backend
