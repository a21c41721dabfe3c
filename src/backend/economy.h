#pragma once
// What the backend keeps coins by: the price of each weapon and the score a coin of match rewards
// costs (the game catalogue the client ships, data/GameData.json), the lifetime score of each
// level (data/LevelManager.json), and from the settings file the balance a new account starts
// with, the coins the lobby grants per new level, and the coins a day that no rule can check
// (the lobby's rewarded videos). Balances are the backend's: a purchase costs the catalogue's
// price, and a coin save may add only what the score saved since registration has paid (match
// rewards and new levels) plus the day's unchecked allowance, less what earlier saves added.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace backend {

struct EconomyRules {
  std::vector<int64_t> weaponPrices;  // by catalogue weapon id (the index in AllWeapons)
  int64_t coinScoreValue = 0;         // match score per coin; below 1 matches pay no coins
  std::vector<int64_t> levelScores;   // the lifetime score each level needs, rising
  int64_t startingCoins = 0;          // the balance of a newly registered account
  int64_t newLevelCoins = 0;          // granted for each level reached
  int64_t unverifiedCoinsPerDay = 0;  // coins a day beyond what the score pays

  // The price of a weapon id; nothing for an id outside the catalogue.
  std::optional<int64_t> WeaponPrice(int64_t id) const;
  // The level id of a lifetime score (0 below the second level or without a table).
  int64_t LevelOf(int64_t score) const;
  // The coins the score gained from `baseScore` to `score` pays: match rewards and new levels.
  int64_t CoinsPaidBy(int64_t baseScore, int64_t score) const;
};

// Fills weaponPrices and coinScoreValue from the catalogue and levelScores from the level
// table; the error says what is missing.
vx::Result<void> LoadEconomyRules(const std::string& cataloguePath, const std::string& levelTablePath,
                                  EconomyRules& rules);

}  // namespace backend
