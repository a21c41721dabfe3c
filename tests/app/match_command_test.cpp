// Whole headless matches: every map in every mode ends by time or by limit with totals that
// agree, a result screen that agrees with the scoreboard and the kill feed, and the winner the
// scoreboard names; the same seed gives the same match line for line; the printed forms tell
// joins and head shots apart; bad flags are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <tuple>

#include <nlohmann/json.hpp>

#include "app/match_report.h"
#include "app/match_runner.h"
#include "match/game_data.h"
#include "match/game_texts.h"
#include "match/level_manager.h"
#include "platform/engine/device.h"

namespace {

class Recorder : public MatchObserver {
 public:
  void OnRoom(const RoomSummary&) override { ++rooms; }
  void OnJoin(float, const std::string&) override { ++joins; }
  void OnKill(const KillLine& line) override { kills.push_back(line); }
  void OnRoundEnd(const RoundEnd& end) override { roundEnds.push_back(end); }
  void OnSummary(const MatchSummary& s) override { summary = s; }
  void OnProgress(float, const std::string&) override {}

  int rooms = 0, joins = 0;
  std::vector<KillLine> kills;
  std::vector<RoundEnd> roundEnds;
  MatchSummary summary;
};

constexpr int kNoticeGunId = 777;  // feed lines that are room notices, not kills
const std::string kLocal = "Human1";

// The catalogue's score rewards, as every device reads them.
ScoreRewards Rewards() {
  engine::Device device(engine::DeviceOptions{});
  engine::DeviceScope scope(device);
  const vx_GameData* data = vx_GameData::Instance();
  return data ? data->ScoreReward : ScoreRewards{};
}

const ScoreLine* LineOf(const MatchSummary& s, const std::string& name) {
  for (const ScoreLine& line : s.scoreboard)
    if (line.name == name) return &line;
  return nullptr;
}

// The result screen shows what the final scoreboard shows for the local player.
void ExpectResultAgreesWithScoreboard(const MatchSummary& s) {
  const ScoreLine* local = LineOf(s, kLocal);
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(s.result.kills, local->kills);
  EXPECT_EQ(s.result.deaths, local->deaths);
  EXPECT_EQ(s.result.score, local->score);
}

// The result screen agrees with the local player's kills in the feed: his head shots, and his
// score as kills and head-shot bonuses (in CTF captures add to it), shown without the bonus.
void ExpectResultAgreesWithKillFeed(const std::vector<KillLine>& feed, const MatchSummary& s, GameMode mode) {
  const ScoreRewards rewards = Rewards();
  int kills = 0, headshots = 0;
  for (const KillLine& k : feed) {
    if (k.killer != kLocal || k.gunId == kNoticeGunId || k.killed.empty() || k.killed == k.killer) continue;
    ++kills;
    headshots += k.headshot;
  }
  const MatchResult& r = s.result;
  EXPECT_EQ(r.kills, kills);
  EXPECT_EQ(r.headshots, headshots);
  EXPECT_EQ(r.headshotScore, headshots * rewards.ScorePerHeadShot);
  if (mode != GameMode::CTF) EXPECT_EQ(r.score, kills * rewards.ScorePerKill + headshots * rewards.ScorePerHeadShot);
  EXPECT_EQ(s.resultPanel[3], "SCORE: " + std::to_string(r.score - r.headshotScore));
  EXPECT_EQ(s.resultPanel[7], "HEADSHOT! " + std::to_string(headshots) + " +" + std::to_string(r.headshotScore));
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The winner line and the victory bonus follow the final scoreboard: the team with the higher
// score, or in free-for-all whoever has the most kills, bot or player.
void ExpectWinnerAgreesWithScoreboard(const std::string& winnerLine, const MatchSummary& s, GameMode mode) {
  const std::string suffix = " WON THIS ROUND!";
  ASSERT_TRUE(winnerLine.ends_with(suffix)) << winnerLine;
  const std::string winner = winnerLine.substr(0, winnerLine.size() - suffix.size());
  const ScoreLine* local = LineOf(s, kLocal);
  ASSERT_NE(local, nullptr);
  bool localWon = false;
  if (mode == GameMode::FFA) {
    int most = 0;
    for (const ScoreLine& line : s.scoreboard) most = std::max(most, line.kills);
    const auto named = std::find_if(s.scoreboard.begin(), s.scoreboard.end(),
                                    [&](const ScoreLine& line) { return Upper(line.name) == winner; });
    ASSERT_NE(named, s.scoreboard.end()) << winnerLine;
    EXPECT_EQ(named->kills, most) << winnerLine;
    localWon = named->name == kLocal;
  } else {
    ASSERT_TRUE(s.team1Score && s.team2Score);
    const int delta = *s.team1Score, recon = *s.team2Score;
    EXPECT_EQ(winner, delta > recon ? "DELTA" : delta < recon ? "RECON" : "NO ONE");
    localWon = (delta > recon && local->team == "Delta") || (delta < recon && local->team == "Recon");
  }
  EXPECT_EQ(s.result.victory, localWon) << winnerLine;
  EXPECT_EQ(s.result.winBonus, localWon ? Rewards().ScoreForWinMatch : 0) << winnerLine;
}

MatchOptions Short(const std::string& map, GameMode mode) {
  MatchOptions options;
  options.map = map;
  options.mode = mode;
  options.roundSeconds = 45;  // long enough that both sides score whatever course the seed gives
  if (mode == GameMode::CTF) options.roundSeconds = 120;  // time for flags to travel the map and back
  options.maxKills = mode == GameMode::CTF ? 3 : 10;
  options.players = 8;
  options.bots = true;
  options.humans = 2;
  options.seed = 7;
  return options;
}

// Capture the flag: flags are captured, and every "Has capture Flag" notice of the feed raised
// the score of the capturer's team by one, and nothing else did. Other modes have no flags, so
// no flag notices at all.
void ExpectFlagPlay(GameMode mode, const Recorder& recorder) {
  const auto isFlagNotice = [](const KillLine& line) {
    return line.how == vx_GameTexts::CaptureTheFlag || line.how.starts_with("Obtained at the");
  };
  if (mode != GameMode::CTF) {
    EXPECT_EQ(std::count_if(recorder.kills.begin(), recorder.kills.end(), isFlagNotice), 0);
    return;
  }
  const MatchSummary& s = recorder.summary;
  ASSERT_TRUE(s.team1Score && s.team2Score);
  std::map<std::string, std::string> teamOf;
  for (const ScoreLine& line : s.scoreboard) teamOf[line.name] = line.team;
  std::map<std::string, int> captures;
  for (const KillLine& line : recorder.kills)
    if (line.how == vx_GameTexts::CaptureTheFlag) ++captures[teamOf[line.killer]];
  EXPECT_EQ(captures["Delta"], *s.team1Score);
  EXPECT_EQ(captures["Recon"], *s.team2Score);
}

// Flags are captured: in this match, or (since whether a given seed's short match has a capture
// depends on its course) in one of the next two seeds' matches on the same map.
void ExpectCaptures(const char* map, const MatchSummary& first) {
  if (*first.team1Score + *first.team2Score > 0) return;
  for (std::uint64_t more = 1; more <= 2; ++more) {
    MatchOptions options = Short(map, GameMode::CTF);
    options.seed += more;
    Recorder recorder;
    std::string error;
    ASSERT_EQ(RunMatch(options, recorder, error), 0) << error;
    const MatchSummary& s = recorder.summary;
    if (s.team1Score && s.team2Score && *s.team1Score + *s.team2Score > 0) return;
  }
  ADD_FAILURE() << "no flag was captured on " << map << " in three seeds";
}

// Deaths the local feed never shows: a death in the map's burning ground has no killer, so no
// device raises a feed line for it (only a killer's device, or a victim who killed himself,
// does). Each player's deaths on the board beyond his deaths in the feed.
int DeathsNotInTheFeed(const std::vector<KillLine>& feed, const MatchSummary& s) {
  std::map<std::string, int> shown;
  for (const KillLine& k : feed) {
    if (k.gunId == kNoticeGunId) continue;
    ++shown[k.killed.empty() ? k.killer : k.killed];
  }
  int unshown = 0;
  for (const ScoreLine& line : s.scoreboard) unshown += std::max(0, line.deaths - shown[line.name]);
  return unshown;
}

class EveryMapAndMode : public ::testing::TestWithParam<std::tuple<const char*, GameMode>> {};

TEST_P(EveryMapAndMode, EndsWithTotalsThatAgree) {
  const auto [map, mode] = GetParam();
  Recorder recorder;
  std::string error;
  ASSERT_EQ(RunMatch(Short(map, mode), recorder, error), 0) << error;
  EXPECT_EQ(recorder.rooms, 1);
  EXPECT_GE(recorder.joins, 2);
  ASSERT_EQ(recorder.roundEnds.size(), 1u);
  EXPECT_FALSE(recorder.roundEnds[0].winnerLine.empty());
  const MatchSummary& s = recorder.summary;
  ASSERT_GE(s.scoreboard.size(), 2u);
  int kills = 0, deaths = 0;
  std::map<std::string, int> teamKills;
  for (const ScoreLine& line : s.scoreboard) {
    kills += line.kills;
    deaths += line.deaths;
    teamKills[line.team] += line.kills;
    if (mode == GameMode::FFA) EXPECT_EQ(line.team, "All") << line.name;
    else EXPECT_TRUE(line.team == "Delta" || line.team == "Recon") << line.name;
  }
  // Deaths nobody is credited with: suicides, falls, vehicles' explosions and burning ground.
  const int unshown = DeathsNotInTheFeed(recorder.kills, s);
  EXPECT_LE(unshown, 2) << "deaths missing from the feed";
  EXPECT_EQ(kills, deaths - s.suicides - s.explosionDeaths.value_or(0) - unshown);
  // Kills on both sides: both teams score, or in free-for-all more than one player does.
  if (mode == GameMode::FFA) {
    int killers = 0;
    for (const ScoreLine& line : s.scoreboard) killers += line.kills > 0;
    EXPECT_GE(killers, 2);
  } else {
    EXPECT_GT(teamKills["Delta"], 0);
    EXPECT_GT(teamKills["Recon"], 0);
  }
  ExpectFlagPlay(mode, recorder);
  if (mode == GameMode::CTF) ExpectCaptures(map, recorder.summary);
  if (mode == GameMode::TDM) {
    ASSERT_TRUE(s.team1Score && s.team2Score);
    EXPECT_EQ(*s.team1Score, teamKills["Delta"]);
    EXPECT_EQ(*s.team2Score, teamKills["Recon"]);
  }
  EXPECT_TRUE(s.resultShown);
  EXPECT_EQ(s.resultPanel[0], "Human1");
  ExpectResultAgreesWithScoreboard(s);
  ExpectResultAgreesWithKillFeed(recorder.kills, s, mode);
  ExpectWinnerAgreesWithScoreboard(recorder.roundEnds[0].winnerLine, s, mode);
  for (const ScoreLine& line : s.scoreboard)
    if (line.name == "Human1") {
      EXPECT_EQ(s.result.kills, line.kills);
      EXPECT_EQ(s.result.deaths, line.deaths);
    }
  // Levels: guests have lifetime score 0, so the scoreboard shows the level of the match score
  // and the result screen the level of the match's total; bots have none.
  engine::Device device;
  engine::DeviceScope scope(device);
  const vx_LevelManager* levels = vx_LevelManager::Instance();
  ASSERT_NE(levels, nullptr);
  for (const ScoreLine& line : s.scoreboard)
    EXPECT_EQ(line.level, line.bot ? "" : levels->GetLevel(line.score)->Name) << line.name;
  std::string level = levels->GetLevel(s.result.total)->Name;
  for (char& c : level) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(s.resultPanel[10], level + "\nLEVEL");
}

INSTANTIATE_TEST_SUITE_P(Matches, EveryMapAndMode,
                         ::testing::Combine(::testing::Values("Warehouses", "Rooftop", "City", "Base", "Hangar",
                                                              "Factory"),
                                            ::testing::Values(GameMode::TDM, GameMode::FFA, GameMode::CTF,
                                                              GameMode::DM)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param)) + "_" + ToString(std::get<1>(info.param));
                         });

// Three players and no bots: the match waits for the second player to choose, so the third
// may still be choosing when it starts (these seeds); his round ends with everybody's.
class FreeForAllWithoutBots : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(FreeForAllWithoutBots, ResultScreenAgreesWithTheFinalScoreboard) {
  MatchOptions options;
  options.mode = GameMode::FFA;
  options.humans = 3;
  options.bots = false;
  options.seed = GetParam();
  Recorder recorder;
  std::string error;
  ASSERT_EQ(RunMatch(options, recorder, error), 0) << error;
  ASSERT_TRUE(recorder.summary.resultShown);
  ExpectResultAgreesWithScoreboard(recorder.summary);
  ExpectResultAgreesWithKillFeed(recorder.kills, recorder.summary, options.mode);
}

INSTANTIATE_TEST_SUITE_P(Seeds, FreeForAllWithoutBots, ::testing::Values(3, 11, 12));

std::string JsonLines(const MatchOptions& options) {
  std::ostringstream out;
  {
    ReportOptions report;
    report.json = true;
    auto observer = MakeMatchReport(out, report);
    std::string error;
    EXPECT_EQ(RunMatch(options, *observer, error), 0) << error;
  }
  return out.str();
}

TEST(MatchDeterminism, SameSeedSameLines) {
  MatchOptions options = Short("Rooftop", GameMode::TDM);
  options.humans = 3;
  options.rounds = true;
  options.roundCount = 2;
  const std::string first = JsonLines(options);
  EXPECT_EQ(first, JsonLines(options));
  std::istringstream lines(first);
  std::string line, last;
  int rounds = 0;
  while (std::getline(lines, line)) {
    const auto object = nlohmann::json::parse(line);
    if (object["type"] == "round_end") ++rounds;
    last = object["type"];
  }
  EXPECT_EQ(rounds, 2);
  EXPECT_EQ(last, "summary");
}

// Ten minutes on a map with vehicles: the autopilots drive, run enemies over and get out to
// fight; the summary counts the feed's vehicle kills, and the totals agree as in every match.
TEST(VehicleMatch, TenMinutesOnAMapWithVehiclesHasVehicleKillsAndTotalsThatAgree) {
  MatchOptions options = Short("Base", GameMode::TDM);
  options.roundSeconds = 600;
  options.maxKills = 0;
  options.seed = 2;
  Recorder recorder;
  std::string error;
  ASSERT_EQ(RunMatch(options, recorder, error), 0) << error;
  const MatchSummary& s = recorder.summary;
  ASSERT_TRUE(s.vehicleKills.has_value());
  const auto vehicleKills = std::count_if(recorder.kills.begin(), recorder.kills.end(), IsVehicleKill);
  EXPECT_EQ(*s.vehicleKills, vehicleKills);
  EXPECT_GT(vehicleKills, 0) << "nobody was run over in ten minutes";
  int kills = 0, deaths = 0;
  std::map<std::string, int> teamKills;
  for (const ScoreLine& line : s.scoreboard) {
    kills += line.kills;
    deaths += line.deaths;
    teamKills[line.team] += line.kills;
  }
  ASSERT_TRUE(s.explosionDeaths.has_value());
  EXPECT_EQ(*s.explosionDeaths, std::count_if(recorder.kills.begin(), recorder.kills.end(), [](const KillLine& k) {
              return k.killer == "Vehicle" && !k.killed.empty();
            }));
  const int unshown = DeathsNotInTheFeed(recorder.kills, s);
  EXPECT_LE(unshown, 2) << "deaths missing from the feed";
  EXPECT_EQ(kills, deaths - s.suicides - *s.explosionDeaths - unshown);
  ASSERT_TRUE(s.team1Score && s.team2Score);
  EXPECT_EQ(*s.team1Score, teamKills["Delta"]);
  EXPECT_EQ(*s.team2Score, teamKills["Recon"]);
  ExpectResultAgreesWithScoreboard(s);
  ExpectResultAgreesWithKillFeed(recorder.kills, s, GameMode::TDM);
  ExpectWinnerAgreesWithScoreboard(recorder.roundEnds.at(0).winnerLine, s, GameMode::TDM);
}

// The summary counts vehicle kills only on maps with vehicles: without them (a map that has
// none, or --no-vehicles) the JSON summary is what it always was.
TEST(VehicleMatch, MapsWithoutVehiclesSummariseAsBefore) {
  for (const auto& [map, vehicles] : {std::pair{"Warehouses", true}, std::pair{"Base", false}, std::pair{"Base", true}}) {
    MatchOptions options = Short(map, GameMode::TDM);
    options.roundSeconds = 20;
    options.vehicles = vehicles;
    std::istringstream lines(JsonLines(options));
    std::string line, last;
    while (std::getline(lines, line)) last = line;
    const auto summary = nlohmann::json::parse(last);
    EXPECT_EQ(summary.contains("vehicle_kills"), std::string(map) == "Base" && vehicles) << map << " " << vehicles;
  }
}

TEST(MatchReport, JsonGivesTeamJoinsTheirOwnTypeAndKillsATrueHeadShotField) {
  // Matches of a few seeds, until head shots of bots and of players have both been seen.
  int headshots = 0, headshotsOfPlayers = 0;
  for (std::uint64_t seed = 7; seed < 30 && (headshots == 0 || headshotsOfPlayers == 0); ++seed) {
    MatchOptions options = Short("Warehouses", GameMode::TDM);
    options.humans = 3;
    options.seed = seed;
    std::istringstream lines(JsonLines(options));
    std::string line;
    std::map<std::string, int> teamJoins;
    while (std::getline(lines, line)) {
      const auto object = nlohmann::json::parse(line);
      if (object["type"] == "team_join") ++teamJoins[object["name"]];
      if (object["type"] != "kill") continue;
      EXPECT_NE(object["gun"], kNoticeGunId) << line;
      const bool headShotText = object["how"].get<std::string>().starts_with("HeadShot! [");
      EXPECT_EQ(object["headshot"].get<bool>(), headShotText) << line;
      headshots += headShotText;
      headshotsOfPlayers += headShotText && !object["killed"].get<std::string>().starts_with("BOT ");
    }
    EXPECT_EQ(teamJoins, (std::map<std::string, int>{{"Human1", 1}, {"Human2", 1}, {"Human3", 1}})) << seed;
  }
  EXPECT_GT(headshots, 0);
  EXPECT_GT(headshotsOfPlayers, 0);
}

TEST(MatchReport, RoundLineReadsWithSingleSpaces) {
  std::ostringstream out;
  {
    auto observer = MakeMatchReport(out, ReportOptions{});
    std::string error;
    ASSERT_EQ(RunMatch(Short("Rooftop", GameMode::TDM), *observer, error), 0) << error;
  }
  std::istringstream lines(out.str());
  std::string line;
  int rounds = 0;
  while (std::getline(lines, line)) {
    if (line.find("] round ") == std::string::npos) continue;
    ++rounds;
    EXPECT_EQ(line.find("  "), std::string::npos) << line;
    EXPECT_NE(line.find("WON THIS ROUND! Delta "), std::string::npos) << line;
  }
  EXPECT_EQ(rounds, 1);
}

TEST(MatchRunner, UnknownMapIsABadOptionThatListsTheMaps) {
  Recorder recorder;
  std::string error;
  MatchOptions options = Short("Atlantis", GameMode::TDM);
  EXPECT_EQ(RunMatch(options, recorder, error), kMatchBadOptions);
  EXPECT_EQ(error, "no map named \"Atlantis\" (maps: Warehouses, Rooftop, City, Base, Hangar, Factory)");
}

// Two humans without bots who pick their teams at the same moment both see equal counts; the
// match still starts and ends (seed 2 made both join Delta and wait for balance for ever).
TEST(MatchRunner, TwoHumansWithoutBotsEndUpOnBothTeams) {
  for (const std::uint64_t seed : {2, 4}) {
    MatchOptions options = Short("Warehouses", GameMode::TDM);
    options.bots = false;
    options.players = 2;
    options.roundSeconds = 20;
    options.maxKills = 0;
    options.seed = seed;
    Recorder recorder;
    std::string error;
    ASSERT_EQ(RunMatch(options, recorder, error), kMatchPlayed) << "seed " << seed << ": " << error;
    ASSERT_EQ(recorder.summary.scoreboard.size(), 2u);
    EXPECT_NE(recorder.summary.scoreboard[0].team, recorder.summary.scoreboard[1].team) << "seed " << seed;
  }
}

// Runs the vxfps program with `arguments`, its output to `output`; its exit status and standard error.
std::pair<int, std::string> Vxfps(const std::string& arguments, const std::string& to = "/dev/null") {
  const std::string command = std::string(VXFPS_BINARY_DIR) + "/bin/vxfps match " + arguments + " 2>&1 >" + to;
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[512];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  const int status = pipe ? pclose(pipe) : -1;
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(MatchCommandFlags, BadArgumentsExitWithTwoAndSayWhy) {
  struct Case {
    const char* arguments;
    const char* message;
  };
  for (const Case c : {Case{"--mode XYZ", "--mode must be one of TDM, FFA, CTF, DM"},
                       Case{"--humans 9 --players 8", "--humans (9) cannot exceed --players (8)"},
                       Case{"--server localhost", "--server must be HOST:PORT"},
                       Case{"--players 1", "--players"}, Case{"--frobnicate", "frobnicate"},
                       Case{"--players abc", "\"abc\" is not a whole number"},
                       Case{"--time 5", "5 is not from 10 to 3600"},
                       Case{"--seed -1", "--seed must be a whole number"},
                       Case{"--seed 18446744073709551616", "--seed must be a whole number"},
                       Case{"--map Atlantis", "no map named \"Atlantis\" (maps: Warehouses, Rooftop"},
                       Case{"--no-bots", "--no-bots needs --humans 2 or more"},
                       Case{"--log-level loud", "--log-level must be one of"}}) {
    const auto [status, output] = Vxfps(c.arguments);
    EXPECT_EQ(status, 2) << c.arguments;
    EXPECT_NE(output.find(c.message), std::string::npos) << c.arguments << ": " << output;
  }
}

TEST(MatchCommandFlags, HelpTellsTheExitStatuses) {
  const auto [status, output] = Vxfps("--help", "/dev/stderr");
  EXPECT_EQ(status, 0);
  for (const char* text : {"Exit status:", "2  bad options", "3  the match was played but the backend refused",
                           "Against a room server the match runs at real time"})
    EXPECT_NE(output.find(text), std::string::npos) << text << "\n" << output;
}

// Lower-case names are accepted; the default log level keeps engine warnings off standard error,
// --log-level shows them; a full disk is an error.
TEST(MatchCommandFlags, CaseLogLevelAndAFullDisk) {
  const std::string match = "--mode ffa --map rooftop --time 10 --kills 1 --humans 3 -q ";
  const auto [quiet, quietErrors] = Vxfps(match);
  EXPECT_EQ(quiet, 0) << quietErrors;
  EXPECT_EQ(quietErrors, "");
  const auto [verbose, verboseLog] = Vxfps(match + "--log-level info");
  EXPECT_EQ(verbose, 0);
  EXPECT_NE(verboseLog.find("[Human1]"), std::string::npos) << verboseLog;
  const auto [full, fullErrors] = Vxfps(match, "/dev/full");
  EXPECT_EQ(full, 1);
  EXPECT_NE(fullErrors.find("cannot write the output: No space left on device"), std::string::npos) << fullErrors;
}

TEST(ServerPrograms, TellTheirVersion) {
  for (const char* program : {"vxfps-room", "vxfps-backend"}) {
    const std::string command = std::string(VXFPS_BINARY_DIR) + "/bin/" + program + " --version";
    FILE* pipe = popen(command.c_str(), "r");
    char line[128] = {};
    const bool read = pipe && std::fgets(line, sizeof line, pipe);
    EXPECT_EQ(pipe ? pclose(pipe) : -1, 0) << program;
    EXPECT_TRUE(read && std::string(line).rfind(std::string(program) + " ", 0) == 0) << line;
  }
}

}  // namespace

// Autopilot humans ask for kick votes and vote: every vote the local window opens is printed
// as it announces it and ends in one outcome. This seed's third vote removes the local player,
// which ends his match with the scoreboard he saw last and no result screen.
TEST(MatchReport, PrintsEachKickVoteAndItsOutcome) {
  MatchOptions options;
  options.mode = GameMode::FFA;
  options.humans = 4;
  options.bots = false;
  options.roundSeconds = 90;
  options.seed = 2;
  std::istringstream lines(JsonLines(options));
  std::string line;
  std::vector<std::string> votes;
  nlohmann::json summary;
  while (std::getline(lines, line)) {
    const auto object = nlohmann::json::parse(line);
    if (object["type"] == "vote") votes.push_back(object["text"]);
    if (object["type"] == "summary") summary = object;
  }
  ASSERT_GE(votes.size(), 2u);
  ASSERT_EQ(votes.size() % 2, 0u);
  static const std::regex opened("VOTE BY: (Human[0-9]) KICK '(Human[0-9])'\\?");
  for (std::size_t i = 0; i < votes.size(); i += 2) {
    std::smatch names;
    ASSERT_TRUE(std::regex_match(votes[i], names, opened)) << votes[i];
    EXPECT_NE(names[1], names[2]);
    EXPECT_TRUE(votes[i + 1] == names[2].str() + " HAS BEEN KICKED!" || votes[i + 1] == names[2].str() + " HAS NOT BEEN KICKED!")
        << votes[i + 1];
  }
  EXPECT_EQ(votes.back(), "Human1 HAS BEEN KICKED!");
  EXPECT_EQ(summary.value("voted_out", false), true);
  EXPECT_EQ(summary["players"].size(), 4u);
  EXPECT_FALSE(summary.contains("result"));
}
