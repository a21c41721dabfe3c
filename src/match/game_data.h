// The game catalogue: feature switches, score rewards, coin settings, the playable maps, the
// weapon list (an entry's index is its weapon id), settings defaults, offered game modes,
// team names and colours, body templates and the staff list. Loaded from data/GameData.json
// as the resource "GameData", once per device, and kept for the life of the device. A few
// fields are run-time state (CurrentTeamUser, isChating, VirtualCoins.UserCoins, staff
// entries added by the account store) and are never written back to the file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "match/gun_info.h"
#include "match/match_types.h"
#include "platform/engine/device.h"
#include "platform/engine/math.h"
#include "platform/engine/routine.h"
#include "services/market.h"

struct ScoreRewards {
  std::int32_t ScorePerKill = 50;
  std::int32_t ScorePerHeadShot = 25;  // added to a kill's score for a head shot
  std::int32_t ScoreForWinMatch = 100;
  std::int32_t ScorePerTimePlayed = 3;  // per minute played
};

struct VirtualCoin {
  std::int32_t InitialCoins = 1000;    // coins of a newly registered account
  std::int32_t CoinScoreValue = 1000;  // score needed for one coin
  std::int32_t UserCoins = 0;          // run time: the balance shown in menus

  // UserCoins = the preference "<userName>.<coins key>" (default InitialCoins), where the
  // coins key is PropertiesKeys::UserCoins().
  void LoadCoins(const std::string& userName);
  // LoadCoins(userName), then adds `coins` and stores the sum under the same key.
  void SetCoins(std::int32_t coins, const std::string& userName);
};

struct SceneInfo {
  std::string ShowName;       // shown in the lobby; the room's "CustomSceneName"
  std::string RealSceneName;  // the scene loaded; the room's "LevelName"
  std::string Preview;        // picture shown in the lobby
};

struct DefaultSettingsData {
  float DefaultSensitivity = 5.0f;
  float DefaultSensitivityAim = 2.0f;
  std::int32_t DefaultQualityLevel = 3;
  std::int32_t DefaultAnisoTropic = 2;  // 0 off, 1 on, 2 forced on
  float DefaultVolume = 1.0f;
  std::int32_t DefaultWeaponFoV = 60;  // degrees
  bool DefaultShowFrameRate = false;
  bool DefaultMotionBlur = true;
};

struct GameModesEnabled {
  std::string ModeName;  // shown and stored in the room's "GameMode"
  GameMode m_GameMode = GameMode::TDM;
  bool isEnabled = true;  // a disabled entry is not offered
};

enum class Role : std::int32_t { Admin = 0, Moderator = 1 };
const char* ToString(Role role);

struct GameTeamInfo {
  std::string UserName;  // the reserved nickname
  Role m_Role = Role::Moderator;
  // Argon2id digest of the staff member's password in libsodium's string form
  // ("$argon2id$v=19$..."), written by `vxfps staff-password`; never the password itself.
  std::string Password;
  engine::Color m_Color = engine::Color::white();  // colour of the role tag
};

class vx_GameData {
 public:
  // ---- feature switches
  bool UseLobbyChat = true;
  bool UseVoiceChat = true;
  bool BulletTracer = false;
  bool DropGunOnDeath = true;
  bool SelfGrenadeDamage = true;
  bool CanFireWhileRunning = true;
  bool HealthRegeneration = true;
  bool ShowTeamMateHealthBar = true;
  bool CanChangeTeam = false;
  bool KillCamFollowEnemys = true;
  bool ShowBlood = true;
  bool DetectAFK = false;
  bool ArriveKitsCauseDamage = true;
  bool CalculateNetworkFootSteps = false;
  bool Lock60FPS = true;
  bool ShowNetworkStats = false;
  bool RememberPlayerName = true;
  bool ShowWeaponLoadout = true;
  bool AutoWeaponFire = false;
  bool LockWeaponsByLevel = true;
  // In the asset, consulted by nothing: the scoreboard's kick button acts for the master client.
  bool MasterCanKickPlayers = true;
  AmmunitionType AmmoType = AmmunitionType::Bullets;

  ScoreRewards ScoreReward;
  VirtualCoin VirtualCoins;
  std::string gameVersionName = "1.0";
  // The store the build is made for (advertisement networks, rating page, game services).
  Market market = Market::GooglePlay;
  float AFKTimeLimit = 60;       // seconds
  float PlayerRespawnTime = 5;   // seconds
  std::int32_t MaxChangeTeamTimes = 3;
  std::string MainMenuScene = "MainMenu";
  std::string OnDisconnectScene = "MainMenu";
  std::vector<SceneInfo> AllScenes;
  std::vector<vx_GunInfo> AllWeapons;
  DefaultSettingsData DefaultSettings;
  std::vector<GameModesEnabled> m_GameModesAvailables;
  std::string Team1Name = "Delta";
  engine::Color Team1Color = engine::Color::blue();
  std::string Team2Name = "Recon";
  engine::Color Team2Color = engine::Color::green();
  // Object template names of the player bodies (Assault and Support share one) and bots.
  std::string Player1_Assault;
  std::string Player1_Enginier;
  std::string Player1_Recon;
  std::string BotTeam1;
  std::string BotTeam2;
  std::vector<GameTeamInfo> GameTeam;  // the staff list

  // ---- run time
  std::optional<GameTeamInfo> CurrentTeamUser;  // the staff entry the local player plays under
  bool isChating = false;

  // ---- loading (per device)
  // The catalogue, loaded synchronously on first use; null while an asynchronous load is
  // under way and nothing was loaded before, or when the resource is missing or malformed.
  static vx_GameData* Instance();
  // The loaded catalogue, or a catalogue of the defaults above when none can be loaded: the
  // one place readers get a value from either way.
  static const vx_GameData& LoadedOrDefaults() {
    const vx_GameData* data = Instance();
    return data ? *data : Defaults;
  }
  // A catalogue of the member defaults only.
  static const vx_GameData Defaults;
  // Loads without blocking, one frame at a time; always ends with isDataCached set.
  static engine::Routine AsyncLoadData();
  // The engine unloaded the asset: the next AsyncLoadData() sets isDataCached again.
  static void OnAssetUnloaded();
  static engine::DeviceLocal<std::shared_ptr<vx_GameData>> m_Data;
  static engine::DeviceLocal<bool> isCaching;
  static engine::DeviceLocal<bool> isDataCached;

  // ---- operations
  // gameVersionName followed by the application's version, with no separator.
  std::string GameVersion() const;
  // Entry `id`, or entry 0 when out of range (an empty record when the list is empty, as in
  // the defaults).
  const vx_GunInfo& GetWeapon(std::int32_t id) const;
  // Entry GetWeaponID(name), or entry 0 when no weapon has that name.
  const vx_GunInfo& GetWeapon(const std::string& name) const;
  // Index of the first weapon named exactly `name`; -1 when none.
  std::int32_t GetWeaponID(const std::string& name) const;
  std::vector<std::string> AllWeaponStringList() const;
  // 1: `name` is a staff name; 2: it contains "[" or "{"; 0 otherwise (and the staff tag
  // chosen before is dropped).
  std::int32_t CheckPlayerName(const std::string& name);
  // True, with CurrentTeamUser set, for the first staff entry named `name` whose digest
  // verifies `password`; false otherwise (CurrentTeamUser unchanged).
  bool CheckPasswordUse(const std::string& name, const std::string& password);
  // " <color=#RRGGBBAA>[Admin]</color>" for the current staff entry; empty when none.
  std::string RolePrefix() const;
};

// JSON form of the catalogue and its records: objects with the field names above; absent
// fields keep their defaults, enum values are written by name, colours as [r, g, b, a].
void from_json(const nlohmann::json& json, vx_GameData& data);
void from_json(const nlohmann::json& json, SceneInfo& scene);
void from_json(const nlohmann::json& json, GameModesEnabled& mode);
void from_json(const nlohmann::json& json, GameTeamInfo& member);

// The Argon2id digest (libsodium's string form) that CheckPasswordUse verifies a staff
// password against; empty when the library fails (out of memory).
std::string StaffPasswordDigest(const std::string& password);

// The colour as eight hexadecimal digits: red, green, blue, alpha ("FF0000FF").
std::string ColorToHex(const engine::Color& color);
