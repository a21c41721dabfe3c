/*
 * Turns a lifetime score into a level by searching a table sorted by rising ScoreNeeded, and fills
 * that table from JSON. The overloads without a score fetch the local player's and use the same
 * search. The order is checked only while reading JSON, so code that fills Levels itself must keep
 * it. To notice a new level, GetInfo stores the current id, Check compares later scores with it
 * and Refresh clears the flag.
 */
#include "match/level_manager.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "match/account_store_link.h"
#include "match/find_interface.h"
#include "match/player_properties.h"
#include "match/properties_keys.h"
#include "platform/engine/resources.h"
#include "platform/net/room_types.h"

vx_LevelManager* vx_LevelManager::Instance() { return engine::Resources::Load<vx_LevelManager>("LevelManager"); }

std::int32_t vx_LevelManager::LocalLifetimeScore() {
  const vx_AccountStoreLink* store = FindInterface<vx_AccountStoreLink>();
  return store ? store->TotalScore() : 0;
}

std::int32_t vx_LevelManager::GetLevelID(std::int32_t score) const {
  if (Levels.empty()) return 0;
  // Scores at or past the last need return here, so the search below always finds a level. With
  // needs 0, 100 and 300, a score of 150 finds index 2 and gives level 1.
  if (score >= Levels.back().ScoreNeeded) return static_cast<std::int32_t>(Levels.size()) - 1;
  const auto above = std::find_if(Levels.begin(), Levels.end(), [score](const LevelInfo& l) { return l.ScoreNeeded > score; });
  const auto i = static_cast<std::int32_t>(above - Levels.begin());
  // A score below the first need finds index 0; the clamp turns the resulting -1 into 0.
  return std::max(0, i - 1);
}

std::int32_t vx_LevelManager::GetLevelID() const { return GetLevelID(LocalLifetimeScore()); }

const LevelInfo* vx_LevelManager::GetLevel(std::int32_t score) const {
  if (Levels.empty()) return nullptr;
  return &Levels[static_cast<std::size_t>(GetLevelID(score))];
}

const LevelInfo* vx_LevelManager::GetLevel() const { return GetLevel(LocalLifetimeScore()); }

const LevelInfo* vx_LevelManager::GetNextLevel(std::int32_t score) const {
  if (Levels.empty()) return nullptr;
  if (score >= Levels.back().ScoreNeeded) return &Levels.back();
  const auto above = std::find_if(Levels.begin(), Levels.end(), [score](const LevelInfo& l) { return l.ScoreNeeded > score; });
  // Below the first need GetLevelID already reports level 0, so the next level is index 1, not the
  // one just found.
  if (above == Levels.begin() && Levels.size() > 1) return &Levels[1];
  return &*above;
}

const LevelInfo* vx_LevelManager::GetPlayerLevelInfo(const net::Player& player) const {
  std::int32_t score = player.customProperties.Get(PropertiesKeys::TotalScore).AsInt(0);
  if (UpdateLevelsInMidGame) score += PlayerProperties::GetPlayerScore(player);
  return GetLevel(score);
}

void vx_LevelManager::Check(std::int32_t score) {
  // LastLevel is not moved here: after Refresh, the same score raises the flag again unless
  // GetInfo has run.
  if (GetLevelID(score) > LastLevel) isNewLevel_ = true;
}

void vx_LevelManager::Refresh() { isNewLevel_ = false; }

void vx_LevelManager::GetInfo() { LastLevel = GetLevelID(); }

void from_json(const nlohmann::json& json, LevelInfo& level) {
  if (auto it = json.find("Name"); it != json.end()) it->get_to(level.Name);
  if (auto it = json.find("Icon"); it != json.end()) it->get_to(level.Icon);
  // The only required field of a level: at() throws when it is missing, while Name and Icon keep
  // their defaults.
  json.at("ScoreNeeded").get_to(level.ScoreNeeded);
}

void from_json(const nlohmann::json& json, vx_LevelManager& table) {
  if (auto it = json.find("UpdateLevelsInMidGame"); it != json.end()) it->get_to(table.UpdateLevelsInMidGame);
  json.at("Levels").get_to(table.Levels);
  if (table.Levels.size() < 2) throw std::invalid_argument("'Levels' needs at least two levels");
  // Equal needs are refused too: 0, 100, 100 throws at index 2. Levels is already assigned by
  // then, so a refused table still holds the bad rows.
  for (std::size_t i = 1; i < table.Levels.size(); ++i)
    if (table.Levels[i].ScoreNeeded <= table.Levels[i - 1].ScoreNeeded)
      throw std::invalid_argument("'Levels' must need strictly rising scores (level " + std::to_string(i) + ")");
}
