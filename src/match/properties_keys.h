// Every key of the room's and the players' custom property tables, the match's custom event
// code, and the device preference keys, with the small preference helpers built on them.
#pragma once

#include <cstdint>
#include <string>

struct PropertiesKeys {
  // ---- room custom properties (written by the lobby at room creation unless noted)
  static constexpr const char* TimeRoom = "TimeRoom";                // int: round length in seconds
  static constexpr const char* RoomGameMode = "GameMode";            // string: GameMode name
  static constexpr const char* LevelName = "LevelName";              // string: scene to load
  static constexpr const char* CustomSceneName = "CustomSceneName";  // string: map name shown
  static constexpr const char* GamePerRounds = "GamePerRounds";      // int: RoundStyle value
  static constexpr const char* AutoTeam = "AutoTeam";                // bool
  static constexpr const char* RoomMaxKills = "RoomMaxKills";        // int: below 1 is no limit
  static constexpr const char* RoomFrienlyFire = "RoomFrienlyFire";  // bool
  static constexpr const char* MaxPing = "MaxPing";                  // int: milliseconds
  static constexpr const char* RoomPassworld = "RoomPassworld";      // string: empty when open
  static constexpr const char* WithBots = "withbots";                // bool
  static constexpr const char* Team1Score = "Team1Score";            // int: Delta's score
  static constexpr const char* Team2Score = "Team2Score";            // int: Recon's score
  static constexpr const char* RoomTime = "RoomTime";                // float: shared clock at round start

  // ---- player custom properties
  static constexpr const char* PlayerTeam = "Team";      // string: Team name
  static constexpr const char* PlayerKills = "Kills";    // int
  static constexpr const char* PlayerDeaths = "Deaths";  // int
  static constexpr const char* PlayerScore = "Score";    // int
  static constexpr const char* UserRole = "UserRole";    // string: role tag, empty for players
  static constexpr const char* TotalScore = "TotalScore";  // int: the account's lifetime score

  // Custom event: tells the receiving player to leave the room (no content).
  static constexpr std::uint8_t KickPlayerEvent = 101;

  // ---- device preferences
  static constexpr const char* WeaponFov = "kest.weapon.fov";
  static constexpr const char* Quality = "kest.settings.quality";
  static constexpr const char* Aniso = "kest.settings.aniso";
  static constexpr const char* Volume = "kest.settings.volume";
  static constexpr const char* BackgroundVolume = "kest.settings.backvolume";
  static constexpr const char* Sensitivity = "kest.settings.sensitivity";
  static constexpr const char* SensitivityAim = "kest.settings.sensitivity.aim";
  static constexpr const char* SSAO = "kest.settings.ssao";
  static constexpr const char* FrameRate = "kest.settings.framerate";
  static constexpr const char* InvertMouseVertical = "kest.settings.imv";
  static constexpr const char* InvertMouseHorizontal = "kest.settings.imh";
  static constexpr const char* MuteVoiceChat = "kest.settings.mutevoicechat";
  static constexpr const char* PushToTalk = "kest.settings.pushtotalk";
  static constexpr const char* PreferredRegion = "kest.lobby.region";
  static constexpr const char* MotionBlur = "kest.settings.motionb";
  static constexpr const char* PlayerName = "kest.game.username";
  static constexpr const char* KickKey = "Kick";  // 1 after being removed from a room

  // "<product name>.playerclass": the chosen PlayerClass value.
  static std::string PlayerClassKey();
  // "<stored nickname>.kest.coins": the device-local coin balance key.
  static std::string UserCoins();
  // "<company name>.<product name>.<key>".
  static std::string GetUniqueKey(const std::string& key);
  // The integer preference under `key` (default `defaultValue` as 0/1) equals 1.
  static bool GetBoolPrefs(const std::string& key, bool defaultValue);
  static void SetBoolPrefs(const std::string& key, bool value);
};
