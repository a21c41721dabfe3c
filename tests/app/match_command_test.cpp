// Whole headless matches: every map in every mode ends by time or by limit with totals that
// agree; the same seed gives the same match line for line; bad flags are refused.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <tuple>

#include <nlohmann/json.hpp>

#include "app/match_report.h"
#include "app/match_runner.h"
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

MatchOptions Short(const std::string& map, GameMode mode) {
  MatchOptions options;
  options.map = map;
  options.mode = mode;
  options.roundSeconds = 45;  // long enough that both sides score whatever course the seed gives
  options.maxKills = mode == GameMode::CTF ? 3 : 10;
  options.players = 8;
  options.bots = true;
  options.humans = 2;
  options.seed = 7;
  return options;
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
  EXPECT_EQ(kills, deaths - s.suicides);
  // Kills on both sides: both teams score, or in free-for-all more than one player does.
  if (mode == GameMode::FFA) {
    int killers = 0;
    for (const ScoreLine& line : s.scoreboard) killers += line.kills > 0;
    EXPECT_GE(killers, 2);
  } else {
    EXPECT_GT(teamKills["Delta"], 0);
    EXPECT_GT(teamKills["Recon"], 0);
  }
  if (mode == GameMode::TDM) {
    ASSERT_TRUE(s.team1Score && s.team2Score);
    EXPECT_EQ(*s.team1Score, teamKills["Delta"]);
    EXPECT_EQ(*s.team2Score, teamKills["Recon"]);
  }
  EXPECT_TRUE(s.resultShown);
  EXPECT_EQ(s.resultPanel[0], "Human1");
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
