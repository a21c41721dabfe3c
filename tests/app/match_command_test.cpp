// Whole headless matches: every map in every mode ends by time or by limit with totals that
// agree; the same seed gives the same match line for line; bad flags are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <tuple>

#include <nlohmann/json.hpp>

#include "app/match_report.h"
#include "app/match_runner.h"
#include "match/game_texts.h"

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
  EXPECT_GT(*s.team1Score + *s.team2Score, 0);
  std::map<std::string, std::string> teamOf;
  for (const ScoreLine& line : s.scoreboard) teamOf[line.name] = line.team;
  std::map<std::string, int> captures;
  for (const KillLine& line : recorder.kills)
    if (line.how == vx_GameTexts::CaptureTheFlag) ++captures[teamOf[line.killer]];
  EXPECT_EQ(captures["Delta"], *s.team1Score);
  EXPECT_EQ(captures["Recon"], *s.team2Score);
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
  ExpectFlagPlay(mode, recorder);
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

TEST(MatchRunner, UnknownMapIsAnError) {
  Recorder recorder;
  std::string error;
  MatchOptions options = Short("Atlantis", GameMode::TDM);
  EXPECT_EQ(RunMatch(options, recorder, error), 1);
  EXPECT_EQ(error, "no map named \"Atlantis\"");
}

// Runs the vxfps program with `arguments`; its exit status and standard error.
std::pair<int, std::string> Vxfps(const std::string& arguments) {
  const std::string command = std::string(VXFPS_BINARY_DIR) + "/bin/vxfps match " + arguments + " 2>&1 >/dev/null";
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
                       Case{"--players 1", "--players"}, Case{"--frobnicate", "frobnicate"}}) {
    const auto [status, output] = Vxfps(c.arguments);
    EXPECT_EQ(status, 2) << c.arguments;
    EXPECT_NE(output.find(c.message), std::string::npos) << c.arguments << ": " << output;
  }
}

}  // namespace
