// The store a build is made for, and the advertisement networks by the game's codes.
#pragma once

#include <optional>
#include <string_view>

enum class Market { GooglePlay = 0, Amazon = 1, AppStore = 2 };
enum class Ads { UN = 0, AD = 1, CH = 2 };

const char* MarketName(Market market);
std::optional<Market> MarketFromName(std::string_view name);
