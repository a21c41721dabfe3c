// The bot roster's records: one score line per live bot, one seat per team place, and the
// text form of the whole table that the master client sends to a joining player.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "match/match_types.h"

struct BotsStats {
  std::string Name;
  std::int32_t Kills = 0;
  std::int32_t Deaths = 0;
  std::int32_t Score = 0;
  ::Team Team = ::Team::None;
  // The network id of the bot's current body; changes at every respawn.
  std::int32_t ViewID = 0;

  bool operator==(const BotsStats&) const = default;
};

// A seat in a team: held by a human (nickname), by a bot (name), or empty.
struct PlayersSlots {
  std::string Player;
  std::string Bot;
};

// "{Name},{Kills},{Deaths},{Score},{Team},{ViewID}|" for every line, concatenated.
std::string BuildBotsTable(const std::vector<BotsStats>& stats);

// The lines of a table text. A piece that does not have six fields with decimal integers
// after the name is skipped with a warning, so one bad piece costs only its own line.
std::vector<BotsStats> ParseBotsTable(const std::string& text);
