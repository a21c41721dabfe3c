// The figures of a tuning run: what each match printed (its --json --stats lines) read into
// records, and the figures over all matches per weapon, class, map, mode and team side, each
// with a 95% confidence interval.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

struct SimKill {
  float time = 0;
  std::string killer, killed, weapon, killerClass, killerTeam;  // class "bot" for bots
  bool killerBot = false, headshot = false;
  std::optional<float> x, z, distance, timeToKill;
};

struct SimMatch {
  int index = 0;
  std::uint64_t seed = 0;
  std::string map, mode;
  std::vector<SimKill> kills;                        // kills of another player or bot only
  std::map<std::string, std::pair<int, int>> shots;  // weapon name to (shots, hits)
  std::optional<int> deltaScore, reconScore;
};

// Reads one match's JSON lines; `weapons` names the catalogue's weapon ids. An error names what
// was missing (a match that ended without its summary).
vx::Result<SimMatch> ReadSimMatch(const std::string& lines, const std::vector<std::string>& weapons);

// A figure and its 95% confidence interval.
struct Interval {
  double value = 0, low = 0, high = 0;
  bool Overlaps(const Interval& other) const { return low <= other.high && other.low <= high; }
};

// The quartiles of a sample, with the median's 95% interval (by order statistics).
struct Spread {
  int count = 0;
  double q1 = 0, q3 = 0;
  Interval median;
};

// The figures of one group of kills (a weapon, a class): kills per match over every match of
// the run, the head-shot rate, accuracy (bullets that hit), time to kill and kill distance.
struct KillFigures {
  std::string name;
  int kills = 0;
  Interval killsPerMatch, headshotRate, accuracy;
  Spread timeToKill, distance;
  bool hasAccuracy = false;  // weapons that fire bullets
};

// Team games of one map, mode or both: wins by side and the spread of the score difference
// (Delta minus Recon).
struct SideFigures {
  std::string name;
  int matches = 0;
  Interval deltaWins, reconWins, scoreDifference;
  double scoreDifferenceDeviation = 0;
};

struct SimFigures {
  int matches = 0;
  std::vector<KillFigures> weapons;  // ranked by how far each is from the weapons' mean
  std::vector<KillFigures> classes;
  std::vector<SideFigures> maps, modes;
  Interval botKillShare, humanKillShare;
  int kills = 0;
};

SimFigures Summarize(const std::vector<SimMatch>& matches);

// The figures as JSON (with the per-match rows when given), and back for --compare.
nlohmann::json FiguresJson(const SimFigures& figures, const std::vector<SimMatch>* matches);
vx::Result<SimFigures> FiguresFromJson(const nlohmann::json& json);

void PrintFigures(std::ostream& out, const SimFigures& figures);
// Writes matches.csv, kills.csv and weapons.csv into `dir`.
vx::Result<void> WriteCsv(const std::string& dir, const SimFigures& figures, const std::vector<SimMatch>& matches);
// The figures that changed beyond their intervals from `before` to `after`, one line each; the
// count of such lines.
int PrintChanges(std::ostream& out, const SimFigures& before, const SimFigures& after);
