// The level table: levels in rising order of the lifetime score (XP) each one needs. It answers
// which level a score reaches, which level comes next and the level's id (its index), and
// notices when the local player reached a new level since the lobby last looked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace net {
struct Player;
}

struct LevelInfo {
  std::string Name = "Level";
  std::int32_t ScoreNeeded = 0;
  std::string Icon;
};

class vx_LevelManager {
 public:
  std::vector<LevelInfo> Levels;
  // The scoreboard adds the running match's score to a player's lifetime score.
  bool UpdateLevelsInMidGame = true;
  // Run time: the level id remembered as the local player's current one.
  std::int32_t LastLevel = 0;

  // The table of the current device ("LevelManager"), loaded on first use; null when the asset
  // is missing or malformed (logged).
  static vx_LevelManager* Instance();

  std::int32_t GetLevelID(std::int32_t score) const;
  // For the local player's lifetime score.
  std::int32_t GetLevelID() const;
  // Null for an empty table.
  const LevelInfo* GetLevel(std::int32_t score) const;
  const LevelInfo* GetLevel() const;
  // The level after the one `score` reaches; the last level when it is reached.
  const LevelInfo* GetNextLevel(std::int32_t score) const;
  // A room member's level: "TotalScore", plus the match's "Score" with UpdateLevelsInMidGame.
  const LevelInfo* GetPlayerLevelInfo(const net::Player& player) const;

  // Sets isNewLevel when `score` reaches a level above LastLevel (never clears it).
  void Check(std::int32_t score);
  // Clears isNewLevel.
  void Refresh();
  // LastLevel = the local player's level id.
  void GetInfo();
  bool isNewLevel() const { return isNewLevel_; }

  // The local player's lifetime score: the account store's total score, 0 without one.
  static std::int32_t LocalLifetimeScore();

 private:
  bool isNewLevel_ = false;
};

// JSON form: {"UpdateLevelsInMidGame": bool, "Levels": [{"Name", "ScoreNeeded", "Icon"}, ...]}.
// Levels must be at least two with strictly rising needs.
void from_json(const nlohmann::json& json, vx_LevelManager& table);
void from_json(const nlohmann::json& json, LevelInfo& level);
