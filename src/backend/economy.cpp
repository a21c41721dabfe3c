/*
 * Turns two JSON files into EconomyRules and answers price, level and coin questions from them.
 * LoadEconomyRules parses both files before it changes the rules, then fills the price and level
 * tables. CoinsPaidBy relies on LevelOf, whose binary search needs the level scores in order, so
 * loading ends with a check of that order.
 */
#include "backend/economy.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

namespace backend {
namespace {

// Parse errors arrive as exceptions and leave as a failed result, so the loader's callers get one
// kind of error with the path in it.
vx::Result<nlohmann::json> Read(const std::string& path, const char* what) {
  std::ifstream in(path);
  if (!in) return vx::Fail(std::string("cannot read the ") + what + " '" + path + "'");
  try {
    return nlohmann::json::parse(in);
  } catch (const std::exception& e) {
    return vx::Fail(std::string("bad ") + what + " '" + path + "': " + e.what());
  }
}

}  // namespace

std::optional<int64_t> EconomyRules::WeaponPrice(int64_t id) const {
  if (id < 0 || id >= static_cast<int64_t>(weaponPrices.size())) return std::nullopt;
  return weaponPrices[static_cast<size_t>(id)];
}

int64_t EconomyRules::LevelOf(int64_t score) const {
  // The last level whose need the score reaches, as the client's level table counts.
  const auto above = std::upper_bound(levelScores.begin(), levelScores.end(), score);
  // With levels at 0, 100 and 300, a score of 100 finds the third entry (index 2) and gives level
  // 1. A score below the first entry, or an empty table, gives -1, which is lifted to 0.
  return std::max<int64_t>(0, (above - levelScores.begin()) - 1);
}

int64_t EconomyRules::CoinsPaidBy(int64_t baseScore, int64_t score) const {
  if (score <= baseScore) return 0;
  // The test keeps a missing or zero coin value from dividing by zero. At 100 score per coin,
  // going from 50 to 260 pays 210 / 100 = 2 coins. The remainder isn't lost for good, because
  // SaveCoins measures from the same base score each time.
  const int64_t fromMatches = coinScoreValue >= 1 ? (score - baseScore) / coinScoreValue : 0;
  return fromMatches + newLevelCoins * std::max<int64_t>(0, LevelOf(score) - LevelOf(baseScore));
}

vx::Result<void> LoadEconomyRules(const std::string& cataloguePath, const std::string& levelTablePath,
                                  EconomyRules& rules) {
  auto catalogue = Read(cataloguePath, "game catalogue");
  if (!catalogue) return vx::Fail(catalogue.error());
  auto levels = Read(levelTablePath, "level table");
  if (!levels) return vx::Fail(levels.error());
  try {
    rules.coinScoreValue = catalogue->at("VirtualCoins").at("CoinScoreValue").get<int64_t>();
    // The index is the weapon id, so old entries must go first, and a weapon without a price still
    // takes a place with 0 to keep later ids right.
    rules.weaponPrices.clear();
    for (const auto& weapon : catalogue->at("AllWeapons")) rules.weaponPrices.push_back(weapon.value("Price", int64_t{0}));
  } catch (const std::exception& e) {
    return vx::Fail("bad game catalogue '" + cataloguePath + "' (prices and VirtualCoins.CoinScoreValue): " + e.what());
  }
  try {
    rules.levelScores.clear();
    for (const auto& level : levels->at("Levels")) rules.levelScores.push_back(level.value("ScoreNeeded", int64_t{0}));
  } catch (const std::exception& e) {
    return vx::Fail("bad level table '" + levelTablePath + "' (Levels and their ScoreNeeded): " + e.what());
  }
  if (!std::is_sorted(rules.levelScores.begin(), rules.levelScores.end()))
    return vx::Fail("bad level table '" + levelTablePath + "': the levels' ScoreNeeded must rise");
  return {};
}

}  // namespace backend
