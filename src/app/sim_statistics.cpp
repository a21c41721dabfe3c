/*
 * Turns the printed lines of matches into tuning figures and writes these as text, JSON and CSV.
 * ReadSimMatch parses one match into a SimMatch; Summarize pools a list of them into SimFigures,
 * with Figures for weapons and classes and Sides for maps and modes. An estimate travels as an
 * Interval of value, low and high, which the printers show and PrintChanges compares between two
 * runs. FiguresFromJson reads back what FiguresJson wrote, so the keys and field order of the two
 * must change together. Measurements that a match did not give stay absent and are not counted as
 * 0.
 */
#include "app/sim_statistics.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>
#include <sstream>

namespace {

constexpr double kZ = 1.959964;  // the normal quantile of a two-sided 95% interval

// Wilson's interval of a proportion: sound for small counts and rates near 0 or 1.
Interval Proportion(double hits, double count) {
  // Without trials there is no rate, and the division below would fail; the result is a default
  // Interval.
  if (count <= 0) return {};
  const double p = hits / count, z2 = kZ * kZ;
  // The centre is drawn from p towards one half, more strongly for small counts. For 8 hits of 10
  // the centre is 0.717 and the half width 0.227, so the interval runs from 0.490 to 0.943.
  const double centre = (p + z2 / (2 * count)) / (1 + z2 / count);
  const double half = kZ * std::sqrt(p * (1 - p) / count + z2 / (4 * count * count)) / (1 + z2 / count);
  // The value is the plain rate, not the centre, so the interval need not be symmetric around it.
  // The bounds are clamped because rounding can push them slightly past 0 or 1.
  return {p, std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

// The mean with its normal interval, and on request the sample deviation. An empty list returns
// early and leaves *deviation as it was. For 1, 2, 3 the mean is 2, the deviation 1 and the half
// width 1.96 / sqrt(3) = 1.13, so the interval is 0.87 to 3.13.
Interval Mean(const std::vector<double>& values, double* deviation = nullptr) {
  if (values.empty()) return {};
  double sum = 0;
  for (double v : values) sum += v;
  const double mean = sum / values.size();
  double squares = 0;
  for (double v : values) squares += (v - mean) * (v - mean);
  // Dividing by n - 1 needs two values. A single one gets deviation 0, and its interval then has
  // no width.
  const double sd = values.size() > 1 ? std::sqrt(squares / (values.size() - 1)) : 0;
  if (deviation) *deviation = sd;
  const double half = kZ * sd / std::sqrt(static_cast<double>(values.size()));
  return {mean, mean - half, mean + half};
}

// Interpolates between the two neighbours of the wanted position, so the values must be sorted
// already. For 10, 20, 30, 40 and q = 0.25 the position is 0.75 and the result 17.5.
double Quantile(const std::vector<double>& sorted, double q) {
  if (sorted.empty()) return 0;
  const double at = q * (sorted.size() - 1);
  const auto low = static_cast<std::size_t>(std::floor(at));
  // At q = 1 there is no value above the last, so the last serves as both neighbours.
  const auto high = std::min(sorted.size() - 1, low + 1);
  return sorted[low] + (sorted[high] - sorted[low]) * (at - low);
}

// Takes its own copy, which it can sort; callers may move theirs in. With no values the count
// stays 0, which the printers and comparisons test before they use the quartiles.
Spread SpreadOf(std::vector<double> values) {
  Spread spread;
  spread.count = static_cast<int>(values.size());
  if (values.empty()) return spread;
  std::sort(values.begin(), values.end());
  const double n = static_cast<double>(values.size());
  spread.q1 = Quantile(values, 0.25);
  spread.q3 = Quantile(values, 0.75);
  // The median's interval between the order statistics n/2 -+ z*sqrt(n)/2.
  const auto rank = [&](double r) { return values[static_cast<std::size_t>(std::clamp(r, 0.0, n - 1))]; };
  // Ranks count from 0. For 100 values the bounds are floor(40.2) = 40 and ceil(59.8) - 1 = 59,
  // the 41st and the 60th value. For 3 values they come to -1 and 3, and the clamp makes the
  // interval the full range.
  spread.median = {Quantile(values, 0.5), rank(std::floor(n / 2 - kZ * std::sqrt(n) / 2)),
                   rank(std::ceil(n / 2 + kZ * std::sqrt(n) / 2) - 1)};
  return spread;
}

std::optional<float> OptionalNumber(const nlohmann::json& line, const char* key) {
  // A missing key and a value that is not a number, such as null, both give nothing, so a real 0
  // stays distinct from no measurement.
  auto found = line.find(key);
  if (found == line.end() || !found->is_number()) return std::nullopt;
  return found->get<float>();
}

// The weapon of a kill: the feed's text names it ("Killed [AK-47]", or only "AK-47" when a bot
// killed a player, whose line carries a fixed id), else its weapon id.
std::string WeaponOf(const std::string& how, int gun, const std::vector<std::string>& weapons) {
  // Takes the last opening and the last closing bracket. The text between them counts only if it
  // is a known weapon; otherwise the whole text is tried, and then the id as an index into
  // `weapons`.
  const auto open = how.rfind('['), close = how.rfind(']');
  if (open != std::string::npos && close != std::string::npos && close > open) {
    const std::string name = how.substr(open + 1, close - open - 1);
    if (std::find(weapons.begin(), weapons.end(), name) != weapons.end()) return name;
  }
  if (std::find(weapons.begin(), weapons.end(), how) != weapons.end()) return how;
  if (gun >= 0 && gun < static_cast<int>(weapons.size())) return weapons[gun];
  // An id outside the list still gets a name, such as "weapon -1", so the kill is counted and not
  // dropped.
  return "weapon " + std::to_string(gun);
}

// Pools the kills that `counts` accepts over all matches. Weapons and classes differ only in this
// test.
KillFigures Figures(const std::string& name, const std::vector<SimMatch>& matches,
                    const std::function<bool(const SimKill&)>& counts) {
  KillFigures f;
  f.name = name;
  std::vector<double> perMatch, ttk, distance;
  int headshots = 0;
  for (const SimMatch& match : matches) {
    int here = 0;
    for (const SimKill& kill : match.kills) {
      if (!counts(kill)) continue;
      ++here;
      if (kill.headshot) ++headshots;
      // Only kills that carry the measurement add to it, so these spreads can have a smaller count
      // than `kills`.
      if (kill.timeToKill) ttk.push_back(*kill.timeToKill);
      if (kill.distance) distance.push_back(*kill.distance);
    }
    f.kills += here;
    // A match without such a kill adds a 0. Kills of 4, 0 and 2 in three matches give a mean of 2
    // per match, not 3.
    perMatch.push_back(here);
  }
  f.killsPerMatch = Mean(perMatch);
  f.headshotRate = Proportion(headshots, f.kills);
  f.timeToKill = SpreadOf(std::move(ttk));
  f.distance = SpreadOf(std::move(distance));
  return f;
}

// Win rates and score difference of one group of matches. Matches without team scores are skipped;
// where deltaScore is set, reconScore must be set too, as it is read without a test. ReadSimMatch
// sets both together.
SideFigures Sides(const std::string& name, const std::vector<const SimMatch*>& matches) {
  SideFigures f;
  f.name = name;
  int delta = 0, recon = 0;
  std::vector<double> differences;
  for (const SimMatch* match : matches) {
    if (!match->deltaScore) continue;
    ++f.matches;
    // The comparison adds 1 or 0. A draw adds to neither side but still counts as a match, so the
    // two rates can sum to less than 1: 5 Delta wins, 3 Recon wins and 2 draws give 0.5 and 0.3.
    delta += *match->deltaScore > *match->reconScore;
    recon += *match->reconScore > *match->deltaScore;
    differences.push_back(*match->deltaScore - *match->reconScore);
  }
  f.deltaWins = Proportion(delta, f.matches);
  f.reconWins = Proportion(recon, f.matches);
  f.scoreDifference = Mean(differences, &f.scoreDifferenceDeviation);
  return f;
}

// Groups the team games by the member that `key` points to, the map or the mode. The groups come
// out sorted by name, and none is empty because a group arises with its first match.
std::vector<SideFigures> SidesBy(const std::vector<SimMatch>& matches, std::string SimMatch::*key) {
  std::map<std::string, std::vector<const SimMatch*>> groups;
  for (const SimMatch& match : matches)
    if (match.deltaScore) groups[match.*key].push_back(&match);
  std::vector<SideFigures> list;
  for (const auto& [name, group] : groups) list.push_back(Sides(name, group));
  return list;
}

nlohmann::json ToJson(const Interval& i) { return nlohmann::json::array({i.value, i.low, i.high}); }
// Accepts exactly the array that ToJson writes. The exception thrown here, like those of the JSON
// library, becomes a failed result in FiguresFromJson.
Interval IntervalFrom(const nlohmann::json& j) {
  if (!j.is_array() || j.size() != 3) throw std::runtime_error("an interval is [value, low, high]");
  return {j[0].get<double>(), j[1].get<double>(), j[2].get<double>()};
}
nlohmann::json ToJson(const Spread& s) {
  return {{"count", s.count}, {"q1", s.q1}, {"q3", s.q3}, {"median", ToJson(s.median)}};
}
// The braces fill the fields of Spread in the order of their declaration. Swapping two fields of
// one type there would swap their values here without a compile error.
Spread SpreadFrom(const nlohmann::json& j) {
  return {j.at("count").get<int>(), j.at("q1").get<double>(), j.at("q3").get<double>(), IntervalFrom(j.at("median"))};
}
nlohmann::json ToJson(const KillFigures& f) {
  nlohmann::json j = {{"name", f.name},
                      {"kills", f.kills},
                      {"kills_per_match", ToJson(f.killsPerMatch)},
                      {"headshot_rate", ToJson(f.headshotRate)},
                      {"time_to_kill", ToJson(f.timeToKill)},
                      {"distance", ToJson(f.distance)}};
  // Written only when shots were counted. KillFiguresFrom takes the presence of the key as
  // hasAccuracy, so the flag itself is not stored.
  if (f.hasAccuracy) j["accuracy"] = ToJson(f.accuracy);
  return j;
}
KillFigures KillFiguresFrom(const nlohmann::json& j) {
  KillFigures f;
  f.name = j.at("name").get<std::string>();
  f.kills = j.at("kills").get<int>();
  f.killsPerMatch = IntervalFrom(j.at("kills_per_match"));
  f.headshotRate = IntervalFrom(j.at("headshot_rate"));
  f.timeToKill = SpreadFrom(j.at("time_to_kill"));
  f.distance = SpreadFrom(j.at("distance"));
  if (j.contains("accuracy")) {
    f.hasAccuracy = true;
    f.accuracy = IntervalFrom(j.at("accuracy"));
  }
  return f;
}
nlohmann::json ToJson(const SideFigures& f) {
  return {{"name", f.name},
          {"matches", f.matches},
          {"delta_wins", ToJson(f.deltaWins)},
          {"recon_wins", ToJson(f.reconWins)},
          {"score_difference", ToJson(f.scoreDifference)},
          {"score_difference_sd", f.scoreDifferenceDeviation}};
}
// As with Spread, the order of these values follows the declaration of SideFigures.
SideFigures SideFiguresFrom(const nlohmann::json& j) {
  return {j.at("name").get<std::string>(),        j.at("matches").get<int>(),
          IntervalFrom(j.at("delta_wins")),       IntervalFrom(j.at("recon_wins")),
          IntervalFrom(j.at("score_difference")), j.at("score_difference_sd").get<double>()};
}

// Takes a share from 0 to 1: 0.1234 gives "12.3%".
std::string Percent(double share) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(1) << share * 100 << "%";
  return text.str();
}
std::string Fixed(double value, int digits = 2) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(digits) << value;
  return text.str();
}
// Gives text such as "1.50 [1.20, 1.80]".
std::string WithInterval(const Interval& i, int digits = 2) {
  return Fixed(i.value, digits) + " [" + Fixed(i.low, digits) + ", " + Fixed(i.high, digits) + "]";
}
std::string PercentInterval(const Interval& i) {
  return Percent(i.value) + " [" + Percent(i.low) + ", " + Percent(i.high) + "]";
}

// Quotes a field only when a comma, quote or newline would break the row, and doubles the quotes
// inside, so a"b becomes "a""b".
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}
// An absent value becomes an empty field, which a reader can tell from 0.00.
std::string CsvNumber(const std::optional<float>& value) { return value ? Fixed(*value) : std::string(); }

}  // namespace

// Reads one match from its JSON lines and ignores line types it does not know. Match index and
// seed are not set here.
vx::Result<SimMatch> ReadSimMatch(const std::string& lines, const std::vector<std::string>& weapons) {
  SimMatch match;
  std::map<std::string, std::string> teams;
  // Kills are kept as raw lines until the input ends, because the killer's team comes from the
  // player list in the summary.
  std::vector<nlohmann::json> kills;
  bool summary = false;
  std::istringstream in(lines);
  std::string text;
  while (std::getline(in, text)) {
    if (text.empty()) continue;
    // With exceptions turned off, bad text gives a discarded value, which the next test turns into
    // an error quoting at most 80 characters.
    nlohmann::json line = nlohmann::json::parse(text, nullptr, false);
    if (line.is_discarded() || !line.is_object())
      return vx::Fail("a line of the match is not JSON: " + text.substr(0, 80));
    const std::string type = line.value("type", "");
    if (type == "room") {
      match.map = line.value("map", "");
      match.mode = line.value("mode", "");
    } else if (type == "kill") {
      // Leaves out lines without a victim and kills of oneself, so neither enters the figures.
      if (!line.value("killed", "").empty() && line.value("killer", "") != line.value("killed", ""))
        kills.push_back(std::move(line));
    } else if (type == "summary") {
      summary = true;
      for (const auto& player : line.value("players", nlohmann::json::array()))
        teams[player.value("name", "")] = player.value("team", "");
      // Without team scores both stay empty, and that marks the match as no team game everywhere
      // below. If the object lacks one side, that side gets 0, so the two are set together.
      if (auto scores = line.find("team_scores"); scores != line.end()) {
        match.deltaScore = scores->value("Delta", 0);
        match.reconScore = scores->value("Recon", 0);
      }
      for (const auto& weapon : line.value("weapons", nlohmann::json::array())) {
        const int gun = weapon.value("gun", -1);
        // Holds shots first and hits second. It adds instead of assigning, since several entries
        // may resolve to one name. With no feed text to go by, the name comes from the id.
        auto& count = match.shots[WeaponOf("", gun, weapons)];
        count.first += weapon.value("shots", 0);
        count.second += weapon.value("hits", 0);
      }
    }
  }
  // Without the summary the teams, scores and shots would be missing, so the match is refused
  // rather than counted in part.
  if (!summary) return vx::Fail("the match ended without its summary");
  for (const nlohmann::json& line : kills) {
    SimKill kill;
    kill.time = line.value("time", 0.0f);
    kill.killer = line.value("killer", "");
    kill.killed = line.value("killed", "");
    kill.weapon = WeaponOf(line.value("how", ""), line.value("gun", -1), weapons);
    kill.killerBot = line.value("killer_bot", false);
    // Bots form one class of their own, whatever class their line names; a human without a class
    // becomes "unknown".
    kill.killerClass = kill.killerBot ? "bot" : line.value("killer_class", "");
    if (kill.killerClass.empty()) kill.killerClass = "unknown";
    // Tests first because operator[] would add an entry for an unknown name. A killer missing from
    // the summary has an empty team.
    kill.killerTeam = teams.count(kill.killer) ? teams[kill.killer] : "";
    kill.headshot = line.value("headshot", false);
    kill.x = OptionalNumber(line, "x");
    kill.z = OptionalNumber(line, "z");
    kill.distance = OptionalNumber(line, "distance");
    kill.timeToKill = OptionalNumber(line, "time_to_kill");
    match.kills.push_back(std::move(kill));
  }
  return match;
}

// Computes the figures of a whole run in two steps: one pass collects names and totals, then each
// name gets its own pass over the matches.
SimFigures Summarize(const std::vector<SimMatch>& matches) {
  SimFigures figures;
  figures.matches = static_cast<int>(matches.size());
  // Sets give each name once and in alphabetical order. Names come from kills, so a weapon that
  // was fired but killed nobody gets no row.
  std::set<std::string> weapons, classes;
  // Shots and hits are summed over the run before they are divided, so busy matches weigh more: 10
  // of 20 and 0 of 80 give 10 / 100 = 0.1, not the mean of the two rates, 0.25.
  std::map<std::string, std::pair<double, double>> shots;
  int botKills = 0;
  for (const SimMatch& match : matches) {
    for (const SimKill& kill : match.kills) {
      weapons.insert(kill.weapon);
      classes.insert(kill.killerClass);
      botKills += kill.killerBot;
      ++figures.kills;
    }
    for (const auto& [weapon, count] : match.shots) {
      shots[weapon].first += count.first;
      shots[weapon].second += count.second;
    }
  }
  for (const std::string& weapon : weapons) {
    KillFigures f = Figures(weapon, matches, [&](const SimKill& kill) { return kill.weapon == weapon; });
    // Weapons without counted shots keep hasAccuracy false and print as a dash instead of 0%.
    if (auto found = shots.find(weapon); found != shots.end() && found->second.first > 0) {
      f.hasAccuracy = true;
      f.accuracy = Proportion(found->second.second, found->second.first);
    }
    figures.weapons.push_back(std::move(f));
  }
  // The mean of the weapons' kills per match, each weapon weighing the same.
  double mean = 0;
  for (const KillFigures& f : figures.weapons) mean += f.killsPerMatch.value;
  if (!figures.weapons.empty()) mean /= figures.weapons.size();
  // Puts the weapons furthest from the mean first, both strong and weak ones. With 5, 1 and 3 the
  // mean is 3, so 5 and 1 come before 3. The stable sort leaves equal distances in order of name.
  std::stable_sort(figures.weapons.begin(), figures.weapons.end(), [&](const KillFigures& a, const KillFigures& b) {
    return std::abs(a.killsPerMatch.value - mean) > std::abs(b.killsPerMatch.value - mean);
  });
  for (const std::string& name : classes)
    figures.classes.push_back(Figures(name, matches, [&](const SimKill& kill) { return kill.killerClass == name; }));
  // The same team games are counted twice over, once by map and once by mode.
  figures.maps = SidesBy(matches, &SimMatch::map);
  figures.modes = SidesBy(matches, &SimMatch::mode);
  figures.botKillShare = Proportion(botKills, figures.kills);
  figures.humanKillShare = Proportion(figures.kills - botKills, figures.kills);
  return figures;
}

// `matches` may be null, which leaves out "per_match". FiguresFromJson does not read that key, so
// it loads both forms.
nlohmann::json FiguresJson(const SimFigures& figures, const std::vector<SimMatch>* matches) {
  nlohmann::json j = {{"matches", figures.matches},
                      {"kills", figures.kills},
                      {"bot_kill_share", ToJson(figures.botKillShare)},
                      {"human_kill_share", ToJson(figures.humanKillShare)}};
  for (const auto& [key, list] : {std::pair{"weapons", &figures.weapons}, std::pair{"classes", &figures.classes}}) {
    // Set before the loop, so that an empty list is written as [] and the key is present when it
    // is read back.
    j[key] = nlohmann::json::array();
    for (const KillFigures& f : *list) j[key].push_back(ToJson(f));
  }
  for (const auto& [key, list] : {std::pair{"maps", &figures.maps}, std::pair{"modes", &figures.modes}}) {
    j[key] = nlohmann::json::array();
    for (const SideFigures& f : *list) j[key].push_back(ToJson(f));
  }
  if (matches) {
    nlohmann::json rows = nlohmann::json::array();
    for (const SimMatch& m : *matches) {
      nlohmann::json row = {
          {"index", m.index}, {"seed", m.seed}, {"map", m.map}, {"mode", m.mode}, {"kills", m.kills.size()}};
      if (m.deltaScore) row["team_scores"] = {{"Delta", *m.deltaScore}, {"Recon", *m.reconScore}};
      rows.push_back(row);
    }
    j["per_match"] = rows;
  }
  return j;
}

vx::Result<SimFigures> FiguresFromJson(const nlohmann::json& j) {
  // `at` throws for a missing key and `get` for a wrong type. Both end in the one handler below,
  // and the half filled figures are dropped.
  try {
    SimFigures f;
    f.matches = j.at("matches").get<int>();
    f.kills = j.at("kills").get<int>();
    f.botKillShare = IntervalFrom(j.at("bot_kill_share"));
    f.humanKillShare = IntervalFrom(j.at("human_kill_share"));
    for (const auto& w : j.at("weapons")) f.weapons.push_back(KillFiguresFrom(w));
    for (const auto& c : j.at("classes")) f.classes.push_back(KillFiguresFrom(c));
    for (const auto& m : j.at("maps")) f.maps.push_back(SideFiguresFrom(m));
    for (const auto& m : j.at("modes")) f.modes.push_back(SideFiguresFrom(m));
    return f;
  } catch (const std::exception& e) {
    return vx::Fail(std::string("not the figures of vxfps sim --json: ") + e.what());
  }
}

void PrintFigures(std::ostream& out, const SimFigures& f) {
  out << f.matches << " matches, " << f.kills << " kills; bots made " << PercentInterval(f.botKillShare)
      << ", autopilot humans " << PercentInterval(f.humanKillShare) << " of them\n\n";
  out << "weapons, by how far their kills per match are from the mean (95% intervals):\n";
  // `left` stays in force on the stream, while `setw` holds for the next item only. Each cell is
  // therefore joined into one string before it is written; otherwise just its first part would be
  // padded.
  out << "  " << std::left << std::setw(15) << "WEAPON" << std::setw(24) << "KILLS/MATCH" << std::setw(24)
      << "HEAD SHOTS" << std::setw(24) << "ACCURACY" << std::setw(20) << "TIME TO KILL s"
      << "DISTANCE m\n";
  // Times and distances print as the median with the quartiles in brackets, such as "0.80
  // (0.40-1.30)", or as a dash when nothing was measured.
  for (const KillFigures& w : f.weapons)
    out << "  " << std::setw(15) << w.name << std::setw(24) << WithInterval(w.killsPerMatch) << std::setw(24)
        << PercentInterval(w.headshotRate) << std::setw(24) << (w.hasAccuracy ? PercentInterval(w.accuracy) : "-")
        << std::setw(20)
        << (w.timeToKill.count
                ? Fixed(w.timeToKill.median.value) + " (" + Fixed(w.timeToKill.q1) + "-" + Fixed(w.timeToKill.q3) + ")"
                : "-")
        << (w.distance.count ? Fixed(w.distance.median.value, 1) + " (" + Fixed(w.distance.q1, 1) + "-" +
                                   Fixed(w.distance.q3, 1) + ")"
                             : "-")
        << "\n";
  out << "\nclasses (the killer's):\n";
  for (const KillFigures& c : f.classes)
    out << "  " << std::setw(15) << c.name << std::setw(24) << WithInterval(c.killsPerMatch) << "head shots "
        << PercentInterval(c.headshotRate) << "\n";
  for (const auto& [title, list] : {std::pair{"maps", &f.maps}, std::pair{"modes", &f.modes}}) {
    // A run without team games has no rows here, and then the heading is left out too.
    if (list->empty()) continue;
    out << "\n" << title << " (team games): wins by side, and the score difference Delta - Recon\n";
    for (const SideFigures& s : *list)
      out << "  " << std::setw(15) << s.name << std::setw(5) << s.matches << "Delta " << std::setw(24)
          << PercentInterval(s.deltaWins) << "Recon " << std::setw(24) << PercentInterval(s.reconWins) << "difference "
          << WithInterval(s.scoreDifference, 1) << ", sd " << Fixed(s.scoreDifferenceDeviation, 1) << "\n";
  }
}

// Writes one table of matches, one of kills and one of weapons. The first column of kills.csv is
// the match index, which joins it to matches.csv.
vx::Result<void> WriteCsv(const std::string& dir, const SimFigures& figures, const std::vector<SimMatch>& matches) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return vx::Fail("cannot make " + dir + ": " + ec.message());
  const auto open = [&](const char* name, std::ofstream& file) {
    file.open(std::filesystem::path(dir) / name);
    return static_cast<bool>(file);
  };
  std::ofstream m, k, w;
  // All three files are opened before a row is written, so one that cannot be opened stops the
  // export early.
  if (!open("matches.csv", m) || !open("kills.csv", k) || !open("weapons.csv", w))
    return vx::Fail("cannot write the CSV files in " + dir);
  // The column names must keep the order of the values written in the loops below.
  m << "index,seed,map,mode,kills,delta_score,recon_score\n";
  k << "match,time,killer,killed,weapon,killer_class,killer_team,killer_bot,headshot,x,z,distance,time_to_kill\n";
  for (const SimMatch& match : matches) {
    m << match.index << ',' << match.seed << ',' << CsvField(match.map) << ',' << match.mode << ','
      << match.kills.size() << ',' << (match.deltaScore ? std::to_string(*match.deltaScore) : "") << ','
      << (match.reconScore ? std::to_string(*match.reconScore) : "") << '\n';
    for (const SimKill& kill : match.kills)
      k << match.index << ',' << Fixed(kill.time, 1) << ',' << CsvField(kill.killer) << ',' << CsvField(kill.killed)
        << ',' << CsvField(kill.weapon) << ',' << kill.killerClass << ',' << kill.killerTeam << ',' << kill.killerBot
        << ',' << kill.headshot << ',' << CsvNumber(kill.x) << ',' << CsvNumber(kill.z) << ','
        << CsvNumber(kill.distance) << ',' << CsvNumber(kill.timeToKill) << '\n';
  }
  w << "weapon,kills,kills_per_match,kills_per_match_low,kills_per_match_high,headshot_rate,accuracy,"
       "time_to_kill_median,distance_median\n";
  for (const KillFigures& f : figures.weapons)
    w << CsvField(f.name) << ',' << f.kills << ',' << Fixed(f.killsPerMatch.value, 4) << ','
      << Fixed(f.killsPerMatch.low, 4) << ',' << Fixed(f.killsPerMatch.high, 4) << ',' << Fixed(f.headshotRate.value, 4)
      << ',' << (f.hasAccuracy ? Fixed(f.accuracy.value, 4) : "") << ','
      << (f.timeToKill.count ? Fixed(f.timeToKill.median.value, 3) : "") << ','
      << (f.distance.count ? Fixed(f.distance.median.value, 2) : "") << '\n';
  // A failed write stays in the stream's state, so one test here stands for a test after each row.
  if (!m || !k || !w) return vx::Fail("cannot write the CSV files in " + dir);
  return {};
}

// Compares two runs, prints what changed and returns the number of lines printed. A difference
// counts when the two intervals do not overlap: 1.0 [0.8, 1.2] against 1.5 [1.3, 1.7] is reported,
// against 1.5 [1.1, 1.9] it is not.
int PrintChanges(std::ostream& out, const SimFigures& before, const SimFigures& after) {
  int changes = 0;
  const auto report = [&](const std::string& what, const Interval& a, const Interval& b) {
    if (a.Overlaps(b)) return;
    ++changes;
    out << "  " << what << ": " << WithInterval(a, 3) << " -> " << WithInterval(b, 3) << "\n";
  };
  // Pairs entries by name, not by position, because the weapons are sorted by their distance from
  // the mean and that order can differ between runs. A name found in only one run is passed over.
  const auto kills = [&](const std::string& group, const std::vector<KillFigures>& a,
                         const std::vector<KillFigures>& b) {
    for (const KillFigures& x : a)
      for (const KillFigures& y : b) {
        if (x.name != y.name) continue;
        report(group + " " + x.name + " kills per match", x.killsPerMatch, y.killsPerMatch);
        report(group + " " + x.name + " head-shot rate", x.headshotRate, y.headshotRate);
        // Accuracy, time and distance are compared only when both runs measured them; a default
        // interval on one side would look like a change.
        if (x.hasAccuracy && y.hasAccuracy) report(group + " " + x.name + " accuracy", x.accuracy, y.accuracy);
        if (x.timeToKill.count && y.timeToKill.count)
          report(group + " " + x.name + " median time to kill", x.timeToKill.median, y.timeToKill.median);
        if (x.distance.count && y.distance.count)
          report(group + " " + x.name + " median kill distance", x.distance.median, y.distance.median);
      }
  };
  const auto sides = [&](const std::string& group, const std::vector<SideFigures>& a,
                         const std::vector<SideFigures>& b) {
    for (const SideFigures& x : a)
      for (const SideFigures& y : b) {
        if (x.name != y.name) continue;
        report(group + " " + x.name + " Delta wins", x.deltaWins, y.deltaWins);
        report(group + " " + x.name + " Recon wins", x.reconWins, y.reconWins);
        report(group + " " + x.name + " score difference", x.scoreDifference, y.scoreDifference);
      }
  };
  kills("weapon", before.weapons, after.weapons);
  kills("class", before.classes, after.classes);
  sides("map", before.maps, after.maps);
  sides("mode", before.modes, after.modes);
  // The human share is the complement of this one, so reporting it as well would count one change
  // twice.
  report("bot kill share", before.botKillShare, after.botKillShare);
  return changes;
}
