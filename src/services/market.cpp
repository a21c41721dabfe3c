/*
 * Converts a store to its name and back. Names match exactly, case included, so "amazon" yields
 * nullopt rather than a default store.
 */
#include "services/market.h"

const char* MarketName(Market market) {
  switch (market) {
    case Market::GooglePlay: return "GooglePlay";
    case Market::Amazon: return "Amazon";
    case Market::AppStore: return "AppStore";
  }
  return "GooglePlay";
}

std::optional<Market> MarketFromName(std::string_view name) {
  if (name == "GooglePlay") return Market::GooglePlay;
  if (name == "Amazon") return Market::Amazon;
  if (name == "AppStore") return Market::AppStore;
  return std::nullopt;
}
