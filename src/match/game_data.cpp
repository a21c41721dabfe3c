/*
 * Turns the "GameData" JSON asset into the device's vx_GameData and handles weapon lookups, staff
 * names and coins. Instance() loads on first use and AsyncLoadData() loads over several frames;
 * both go through FromAsset, which hands the asset to the from_json overloads. An absent key keeps
 * the field's default, while a value that cannot be converted throws and leaves the device without
 * a catalogue. CheckPlayerName and CheckPasswordUse maintain CurrentTeamUser, from which
 * RolePrefix builds its text.
 */
#include "match/game_data.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include <nlohmann/json.hpp>
#include <sodium.h>

#include "platform/engine/application.h"
#include "platform/engine/log.h"
#include "platform/engine/prefs.h"
#include "platform/engine/resources.h"
#include "match/properties_keys.h"

engine::DeviceLocal<std::shared_ptr<vx_GameData>> vx_GameData::m_Data;
// True only while AsyncLoadData waits for the asset; Instance() then returns null instead of
// loading a second time.
engine::DeviceLocal<bool> vx_GameData::isCaching(false);
engine::DeviceLocal<bool> vx_GameData::isDataCached(false);

namespace {

constexpr const char* kResourceName = "GameData";

// Wraps only the JSON library's own exceptions. An error from a nested record is already an
// invalid_argument and passes through, so a bad ScorePerKill inside ScoreReward is reported under
// 'ScorePerKill' alone.
template <class T>
void Read(const nlohmann::json& json, const char* key, T& field) {
  if (auto it = json.find(key); it == json.end()) return;
  try {
    json.at(key).get_to(field);
  } catch (const nlohmann::json::exception& e) {
    throw std::invalid_argument(std::string("field '") + key + "': " + e.what());
  }
}

// Enums are stored by exact name: "Clips" is accepted for AmmoType, while "clips" or a number
// throws.
template <class E>
void ReadEnum(const nlohmann::json& json, const char* key, E& field, std::optional<E> (*fromName)(std::string_view)) {
  auto it = json.find(key);
  if (it == json.end()) return;
  if (!it->is_string()) throw std::invalid_argument(std::string("field '") + key + "': expected a name");
  auto value = fromName(it->get<std::string>());
  if (!value) throw std::invalid_argument(std::string("field '") + key + "': unknown value '" + it->get<std::string>() + "'");
  field = *value;
}

std::optional<AmmunitionType> AmmunitionTypeFromName(std::string_view name) {
  if (name == "Clips") return AmmunitionType::Clips;
  if (name == "Bullets") return AmmunitionType::Bullets;
  return std::nullopt;
}

std::optional<Role> RoleFromName(std::string_view name) {
  if (name == "Admin") return Role::Admin;
  if (name == "Moderator") return Role::Moderator;
  return std::nullopt;
}

std::optional<GameMode> GameModeFromJson(std::string_view name) { return GameModeFromName(name); }

void ReadColor(const nlohmann::json& json, const char* key, engine::Color& color) {
  auto it = json.find(key);
  if (it == json.end()) return;
  if (!it->is_array() || (it->size() != 3 && it->size() != 4))
    throw std::invalid_argument(std::string("field '") + key + "': expected [r, g, b] or [r, g, b, a]");
  std::vector<float> c = it->get<std::vector<float>>();
  color = engine::Color(c[0], c[1], c[2], c.size() == 4 ? c[3] : 1.0f);
}

// The catalogue from the loaded "GameData" asset; null (with the reason logged, naming the
// file and the field) when the asset is missing or malformed.
std::shared_ptr<vx_GameData> FromAsset(const nlohmann::json* asset) {
  if (asset == nullptr) return nullptr;
  // Filled apart from m_Data, so an error halfway drops the partly read object and callers get a
  // whole catalogue or null.
  auto data = std::make_shared<vx_GameData>();
  try {
    from_json(*asset, *data);
  } catch (const std::exception& e) {
    engine::Debug::LogError("GameData: " + engine::Resources::Cache().PathOf(kResourceName).string() + ": " + e.what());
    return nullptr;
  }
  return data;
}

}  // namespace

// ---------------------------------------------------------------- records

const char* ToString(Role role) { return role == Role::Admin ? "Admin" : "Moderator"; }

void from_json(const nlohmann::json& json, SceneInfo& scene) {
  Read(json, "ShowName", scene.ShowName);
  Read(json, "RealSceneName", scene.RealSceneName);
  Read(json, "Preview", scene.Preview);
}

void from_json(const nlohmann::json& json, GameModesEnabled& mode) {
  Read(json, "ModeName", mode.ModeName);
  ReadEnum(json, "m_GameMode", mode.m_GameMode, &GameModeFromJson);
  Read(json, "isEnabled", mode.isEnabled);
}

void from_json(const nlohmann::json& json, GameTeamInfo& member) {
  Read(json, "UserName", member.UserName);
  ReadEnum(json, "m_Role", member.m_Role, &RoleFromName);
  // Holds a libsodium password hash string, as made by StaffPasswordDigest, because
  // CheckPasswordUse passes it to crypto_pwhash_str_verify; plain text here would match no
  // password.
  Read(json, "Password", member.Password);
  ReadColor(json, "m_Color", member.m_Color);
}

void from_json(const nlohmann::json& json, ScoreRewards& rewards) {
  Read(json, "ScorePerKill", rewards.ScorePerKill);
  Read(json, "ScorePerHeadShot", rewards.ScorePerHeadShot);
  Read(json, "ScoreForWinMatch", rewards.ScoreForWinMatch);
  Read(json, "ScorePerTimePlayed", rewards.ScorePerTimePlayed);
}

void from_json(const nlohmann::json& json, VirtualCoin& coins) {
  Read(json, "InitialCoins", coins.InitialCoins);
  Read(json, "CoinScoreValue", coins.CoinScoreValue);
}

void from_json(const nlohmann::json& json, DefaultSettingsData& settings) {
  Read(json, "DefaultSensitivity", settings.DefaultSensitivity);
  Read(json, "DefaultSensitivityAim", settings.DefaultSensitivityAim);
  Read(json, "DefaultQualityLevel", settings.DefaultQualityLevel);
  Read(json, "DefaultAnisoTropic", settings.DefaultAnisoTropic);
  Read(json, "DefaultVolume", settings.DefaultVolume);
  Read(json, "DefaultWeaponFoV", settings.DefaultWeaponFoV);
  Read(json, "DefaultShowFrameRate", settings.DefaultShowFrameRate);
  Read(json, "DefaultMotionBlur", settings.DefaultMotionBlur);
}

// The member's name is also the JSON key, so renaming a member read this way makes existing files
// silently fall back to its default.
#define VX_READ(field) Read(json, #field, data.field)

void from_json(const nlohmann::json& json, vx_GameData& data) {
  if (!json.is_object()) throw std::invalid_argument("expected an object");
  VX_READ(UseLobbyChat);
  VX_READ(UseVoiceChat);
  VX_READ(BulletTracer);
  VX_READ(DropGunOnDeath);
  VX_READ(SelfGrenadeDamage);
  VX_READ(CanFireWhileRunning);
  VX_READ(HealthRegeneration);
  VX_READ(ShowTeamMateHealthBar);
  VX_READ(CanChangeTeam);
  VX_READ(KillCamFollowEnemys);
  VX_READ(ShowBlood);
  VX_READ(DetectAFK);
  VX_READ(ArriveKitsCauseDamage);
  VX_READ(CalculateNetworkFootSteps);
  VX_READ(Lock60FPS);
  VX_READ(ShowNetworkStats);
  VX_READ(RememberPlayerName);
  VX_READ(ShowWeaponLoadout);
  VX_READ(AutoWeaponFire);
  VX_READ(LockWeaponsByLevel);
  VX_READ(MasterCanKickPlayers);
  ReadEnum(json, "AmmoType", data.AmmoType, &AmmunitionTypeFromName);
  VX_READ(ScoreReward);
  VX_READ(VirtualCoins);
  VX_READ(gameVersionName);
  ReadEnum(json, "Market", data.market, &MarketFromName);
  VX_READ(AFKTimeLimit);
  VX_READ(PlayerRespawnTime);
  VX_READ(MaxChangeTeamTimes);
  VX_READ(MainMenuScene);
  VX_READ(OnDisconnectScene);
  VX_READ(AllScenes);
  VX_READ(AllWeapons);
  VX_READ(DefaultSettings);
  VX_READ(m_GameModesAvailables);
  VX_READ(Team1Name);
  ReadColor(json, "Team1Color", data.Team1Color);
  VX_READ(Team2Name);
  ReadColor(json, "Team2Color", data.Team2Color);
  VX_READ(Player1_Assault);
  VX_READ(Player1_Enginier);
  VX_READ(Player1_Recon);
  VX_READ(BotTeam1);
  VX_READ(BotTeam2);
  VX_READ(GameTeam);
  // GetWeapon answers an unknown id with the first entry, so a loaded catalogue must have one.
  if (data.AllWeapons.empty()) throw std::invalid_argument("field 'AllWeapons': the weapon list must not be empty");
}

#undef VX_READ

// Gives RRGGBBAA: (1, 0.5, 0, 1) becomes FF8000FF, as 0.5 * 255 = 127.5 rounds to 128. Clamping
// keeps each channel at two digits, so the text fits its 9 bytes with the terminator.
std::string ColorToHex(const engine::Color& color) {
  auto channel = [](float c) {
    return static_cast<unsigned>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f));
  };
  char text[9];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X", channel(color.r), channel(color.g), channel(color.b),
                channel(color.a));
  return text;
}

// ---------------------------------------------------------------- loading

vx_GameData* vx_GameData::Instance() {
  std::shared_ptr<vx_GameData>& data = m_Data.get();
  // After a failed load m_Data is still null, so the next call tries again.
  if (!data && !isCaching.get()) data = FromAsset(engine::Resources::LoadJson(kResourceName));
  return data.get();
}

const vx_GameData vx_GameData::Defaults;

engine::Routine vx_GameData::AsyncLoadData() {
  if (!m_Data.get()) {
    isCaching = true;
    std::shared_ptr<engine::ResourceRequest> request = engine::Resources::LoadAsync(kResourceName);
    while (!request->isDone()) co_await engine::NextFrame();
    m_Data = FromAsset(request->asset());
    isCaching = false;
  }
  isDataCached = true;
}

// Only the flag falls; a loaded catalogue stays in m_Data, so Instance() still returns it and the
// next AsyncLoadData just sets the flag again.
void vx_GameData::OnAssetUnloaded() { isDataCached = false; }

// ---------------------------------------------------------------- operations

const vx_GunInfo& vx_GameData::GetWeapon(std::int32_t id) const {
  // In a list of 5, ids 0 to 4 are valid; -1 or 5 gets the first weapon. The reference points into
  // AllWeapons and lasts only while that list is unchanged.
  if (id >= 0 && id < static_cast<std::int32_t>(AllWeapons.size())) return AllWeapons[id];
  static const vx_GunInfo none;
  return AllWeapons.empty() ? none : AllWeapons.front();
}

const vx_GunInfo& vx_GameData::GetWeapon(const std::string& name) const {
  const std::int32_t id = GetWeaponID(name);
  return GetWeapon(id == -1 ? 0 : id);
}

// The id is the position in AllWeapons, so reordering the list changes ids; of two equal names the
// first wins.
std::int32_t vx_GameData::GetWeaponID(const std::string& name) const {
  for (std::size_t i = 0; i < AllWeapons.size(); ++i)
    if (AllWeapons[i].Name == name) return static_cast<std::int32_t>(i);
  return -1;
}

std::vector<std::string> vx_GameData::AllWeaponStringList() const {
  std::vector<std::string> names;
  names.reserve(AllWeapons.size());
  for (const vx_GunInfo& weapon : AllWeapons) names.push_back(weapon.Name);
  return names;
}

// Returns 1 for a staff name, 2 for a name with '[' or '{', and 0 for any other. Staff names are
// tested first, and only the 0 case ends an earlier staff sign-in.
std::int32_t vx_GameData::CheckPlayerName(const std::string& name) {
  for (const GameTeamInfo& member : GameTeam)
    if (member.UserName == name) return 1;
  if (name.find('[') != std::string::npos || name.find('{') != std::string::npos) return 2;
  CurrentTeamUser.reset();
  return 0;
}

bool vx_GameData::CheckPasswordUse(const std::string& name, const std::string& password) {
  if (sodium_init() < 0) {
    engine::Debug::LogError("GameData: the password library could not start");
    return false;
  }
  for (const GameTeamInfo& member : GameTeam) {
    if (member.UserName != name) continue;
    // 0 means a match. The salt and cost are read from the stored string itself. On a mismatch the
    // loop goes on, so a second entry with the same name is tried too.
    if (crypto_pwhash_str_verify(member.Password.c_str(), password.c_str(), password.size()) == 0) {
      CurrentTeamUser = member;
      return true;
    }
  }
  return false;
}

std::string StaffPasswordDigest(const std::string& password) {
  if (sodium_init() < 0) return "";
  char digest[crypto_pwhash_STRBYTES];
  // A fresh random salt makes two digests of one password differ, yet both verify. The limits are
  // written into the string, so changing them here keeps older digests valid.
  if (crypto_pwhash_str_alg(digest, password.c_str(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return "";
  }
  return digest;
}

std::string vx_GameData::RolePrefix() const {
  if (!CurrentTeamUser) return "";
  return std::string(" <color=#") + ColorToHex(CurrentTeamUser->m_Color) + ">[" + ToString(CurrentTeamUser->m_Role) +
         "]</color>";
}

void VirtualCoin::LoadCoins(const std::string& userName) {
  UserCoins = engine::PlayerPrefs::GetInt(userName + "." + PropertiesKeys::UserCoins(), InitialCoins);
}

// Adds to the balance rather than replacing it: with 100 saved, SetCoins(-30, name) stores 70.
// Loading first makes the sum start from this user's coins, not those of the user loaded before.
void VirtualCoin::SetCoins(std::int32_t coins, const std::string& userName) {
  LoadCoins(userName);
  UserCoins += coins;
  engine::PlayerPrefs::SetInt(userName + "." + PropertiesKeys::UserCoins(), UserCoins);
}

// Joined without a separator, so any dot or space must be part of gameVersionName.
std::string vx_GameData::GameVersion() const { return gameVersionName + engine::Application::version(); }
