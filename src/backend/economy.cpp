#include "backend/economy.h"

#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>

namespace backend {

std::optional<int64_t> EconomyRules::WeaponPrice(int64_t id) const {
  if (id < 0 || id >= static_cast<int64_t>(weaponPrices.size())) return std::nullopt;
  return weaponPrices[static_cast<size_t>(id)];
}

int64_t EconomyRules::ScorePerCoin() const {
  return coinScoreValue >= 1 ? coinScoreValue : std::numeric_limits<int64_t>::max();
}

vx::Result<void> LoadEconomyRules(const std::string& cataloguePath, EconomyRules& rules) {
  std::ifstream in(cataloguePath);
  if (!in) return vx::Fail("cannot read the game catalogue '" + cataloguePath + "'");
  try {
    const nlohmann::json json = nlohmann::json::parse(in);
    const auto& coins = json.at("VirtualCoins");
    rules.coinScoreValue = coins.at("CoinScoreValue").get<int64_t>();
    rules.weaponPrices.clear();
    for (const auto& weapon : json.at("AllWeapons")) rules.weaponPrices.push_back(weapon.value("Price", int64_t{0}));
  } catch (const std::exception& e) {
    return vx::Fail("bad game catalogue '" + cataloguePath + "' (prices and VirtualCoins.CoinScoreValue): " + e.what());
  }
  return {};
}

}  // namespace backend
