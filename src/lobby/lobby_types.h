// The lobby's window kinds and the room service's region codes.
#pragma once

#include <cstdint>
#include <string>

enum class LobbyState : std::int32_t { PlayerName = 0, MainMenu = 1, Host = 2, Join = 3, Settings = 4, ChangeServer = 5, Quit = 6 };

// The name travels as the region code.
enum class SeverRegionCode : std::int32_t {
  eu = 0, us = 1, asia = 2, jp = 3, none = 4, au = 5, usw = 6, sa = 7, cae = 8, kr = 9, in = 10, ru = 11, rue = 12,
};
const char* ToString(SeverRegionCode code);

// The lobby's region list: entry 0 is "asia", every other entry "usw".
std::string RegionCodeOfEntry(int entry);
// The list entry of a region code: 1 for "usw", 0 otherwise.
int RegionEntryOfCode(const std::string& code);
