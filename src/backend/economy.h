#pragma once
// What the backend keeps coins by: the price of each weapon and the score a coin of match rewards
// costs, read from the game catalogue the client ships (data/GameData.json), and the balance a
// new account starts with (the settings file's StartingCoins). Balances are the backend's: a
// purchase costs the catalogue's price, and a coin save may add only what the score saved since
// registration can have paid in match rewards, less what earlier saves added.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace backend {

struct EconomyRules {
  std::vector<int64_t> weaponPrices;  // by catalogue weapon id (the index in AllWeapons)
  int64_t coinScoreValue = 0;         // match score per coin; below 1 matches pay no coins
  int64_t startingCoins = 0;          // the balance of a newly registered account

  // The price of a weapon id; nothing for an id outside the catalogue.
  std::optional<int64_t> WeaponPrice(int64_t id) const;
  // The divisor of the coin rule as the storage uses it: score per coin, or so large that no
  // score pays a coin when matches pay none.
  int64_t ScorePerCoin() const;
};

// Fills weaponPrices and coinScoreValue from the catalogue; the error says what is missing.
vx::Result<void> LoadEconomyRules(const std::string& cataloguePath, EconomyRules& rules);

}  // namespace backend
