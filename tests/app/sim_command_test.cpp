// Tuning runs: the same `vxfps sim` gives the same figures at any number of jobs; a what-if
// setting that doubles a weapon's damage shows in its figures beyond their intervals; bad
// settings are clear errors; a match's lines are read into kills with the right weapon.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "app/sim_statistics.h"

namespace {

// Runs the vxfps program with `arguments`, its output to `to`; its exit status and standard error.
std::pair<int, std::string> Vxfps(const std::string& arguments, const std::string& to = "/dev/null") {
  // The order of the redirections matters: standard error is first joined to the pipe, then
  // standard output alone is sent to the file. The other way round both would end in the file and
  // the returned text would be empty.
  const std::string command = std::string(VXFPS_BINARY_DIR) + "/bin/vxfps " + arguments + " 2>&1 >" + to;
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[512];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  const int status = pipe ? pclose(pipe) : -1;
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// A file that cannot be opened gives an empty string, on which the JSON parse in the tests then
// throws.
std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + "/sim_" + std::to_string(getpid()) + "_" + name;
}

TEST(SimCommand, TheSameRunGivesIdenticalFiguresAtAnyNumberOfJobs) {
  const std::string run = "sim --matches 6 --time 30 --maps Warehouses,Rooftop --modes TDM,FFA --seed 7 ";
  const std::string a = TempPath("a.json"), b = TempPath("b.json");
  ASSERT_EQ(Vxfps(run + "--jobs 3 --json " + a).first, 0);
  ASSERT_EQ(Vxfps(run + "--jobs 1 --json " + b).first, 0);
  const std::string first = Read(a);
  // The raw text is compared, so the order of the matches and keys must agree too, not just the
  // values.
  EXPECT_EQ(first, Read(b));
  const auto figures = nlohmann::json::parse(first);
  EXPECT_EQ(figures["matches"], 6);
  ASSERT_EQ(figures["per_match"].size(), 6u);
  // Counting from 0, match 1 already has the second map and match 2 the second mode. Seeds count
  // up from 7, so match 5 has 7 + 5 = 12.
  EXPECT_EQ(figures["per_match"][1]["map"], "Rooftop");
  EXPECT_EQ(figures["per_match"][2]["mode"], "FFA");
  EXPECT_EQ(figures["per_match"][5]["seed"], 12);
  EXPECT_GT(figures["kills"].get<int>(), 0);
}

TEST(SimCommand, DoublingAWeaponsDamageRaisesItsKillsBeyondTheInterval) {
  const std::string run = "sim --matches 12 --time 90 --jobs 4 ";
  const std::string before = TempPath("before.json"), after = TempPath("after.json");
  ASSERT_EQ(Vxfps(run + "--json " + before).first, 0);
  ASSERT_EQ(Vxfps(run + "--set M4A1.Damage=48 --json " + after).first, 0);
  // Gives the weapon's kills_per_match array, or null when the weapon is not listed, which the
  // is_array check below catches before any indexing.
  const auto kills = [](const std::string& path) {
    const auto figures = nlohmann::json::parse(Read(path));
    for (const auto& weapon : figures["weapons"])
      if (weapon["name"] == "M4A1") return weapon["kills_per_match"];
    return nlohmann::json();
  };
  const auto was = kills(before), is = kills(after);
  ASSERT_TRUE(was.is_array() && is.is_array());
  // The low end afterwards must lie above the high end before: 1.0 to 1.6 against 1.8 to 2.5 would
  // pass, against 1.5 to 2.2 would not.
  EXPECT_GT(is[1].get<double>(), was[2].get<double>()) << "before " << was << ", after " << is;
  const std::string printed = TempPath("changes.txt");
  // Comparing gives status 1 here, where a figure has changed.
  EXPECT_EQ(Vxfps("sim --compare " + before + " " + after, printed).first, 1);
  const std::string changes = Read(printed);
  EXPECT_NE(changes.find("weapon M4A1 kills per match"), std::string::npos) << changes;
}

TEST(SimCommand, BadSettingsAreClearErrors) {
  struct Case {
    const char* setting;
    const char* message;
  };
  for (const Case c :
       {Case{"AK-48.Damage=30", "no weapon named \"AK-48\" (weapons: M4A1, AK-47"},
        Case{"AK-47.Dmg=30", "weapon AK-47 has no field \"Dmg\" (fields: Accuracy, Damage"},
        Case{"AK-47.Damage=lots", "AK-47.Damage is a whole number (got \"lots\")"},
        Case{"AK-47.FireRate=fast", "AK-47.FireRate is a number"}, Case{"AK-47.Name=Gun", "has no field \"Name\""},
        Case{"AK-47=30", "is not WEAPON.FIELD=VALUE"}}) {
    // Both commands take --set and must refuse a bad one with the same words and status 2.
    for (const char* command : {"sim --matches 1", "match"}) {
      // The quotes keep the shell from splitting or expanding the setting.
      const auto [status, output] = Vxfps(std::string(command) + " --set '" + c.setting + "'");
      EXPECT_EQ(status, 2) << command << " " << c.setting;
      EXPECT_NE(output.find(c.message), std::string::npos) << command << " " << c.setting << ": " << output;
    }
  }
}

// A bot's kill of a player names its weapon in the text only; suicides are not kills of
// another; the killer's side comes from the scoreboard.
TEST(SimStatistics, KillsAreReadWithTheirWeaponAndSide) {
  // A gun number is an index into this list, so gun 0 is M4A1 and gun 5 is M1014.
  const std::vector<std::string> weapons = {"M4A1", "AK-47", "FAMAS", "MP5", "UMP-45", "M1014"};
  // The first kill gives gun 5 but AK-47 in its text, and the text must win. The third has no
  // victim and must be dropped, which leaves two kills.
  const std::string lines =
      R"({"type":"room","map":"Rooftop","mode":"TDM"})"
      "\n"
      R"({"type":"kill","killer":"BOT A","killed":"Human1","how":"AK-47","gun":5,"headshot":false,"killer_bot":true,"distance":12.5,"time_to_kill":0.4,"x":1,"z":2})"
      "\n"
      R"({"type":"kill","killer":"Human1","killed":"BOT A","how":"HeadShot! [M4A1]","gun":0,"headshot":true,"killer_bot":false,"killer_class":"Assault","distance":null})"
      "\n"
      R"({"type":"kill","killer":"Human1","killed":"","how":"Has committed suicide","gun":5})"
      "\n"
      R"({"type":"summary","players":[{"name":"Human1","team":"Delta"},{"name":"BOT A","team":"Recon"}],"team_scores":{"Delta":3,"Recon":1},"weapons":[{"gun":0,"shots":10,"hits":4}]})"
      "\n";
  auto match = ReadSimMatch(lines, weapons);
  ASSERT_TRUE(match) << match.error();
  ASSERT_EQ(match->kills.size(), 2u);
  EXPECT_EQ(match->kills[0].weapon, "AK-47");
  // No killer_class is given in this kill's line; killer_bot being true makes it bot.
  EXPECT_EQ(match->kills[0].killerClass, "bot");
  EXPECT_EQ(match->kills[0].killerTeam, "Recon");
  EXPECT_EQ(match->kills[1].weapon, "M4A1");
  EXPECT_EQ(match->kills[1].killerClass, "Assault");
  EXPECT_FALSE(match->kills[1].distance);
  EXPECT_EQ(match->shots["M4A1"], std::make_pair(10, 4));

  // The same match twice: 2 x 2 = 4 kills, 2 kills per weapon over 2 matches = 1.0, and 8 hits of
  // 20 shots = 0.4 for the M4A1. Delta leads 3 to 1 both times, hence a win share of 1.0.
  const SimFigures figures = Summarize({*match, *match});
  EXPECT_EQ(figures.kills, 4);
  ASSERT_EQ(figures.maps.size(), 1u);
  EXPECT_DOUBLE_EQ(figures.maps[0].deltaWins.value, 1.0);
  EXPECT_LT(figures.maps[0].deltaWins.low, 1.0);  // two matches prove little
  for (const KillFigures& weapon : figures.weapons) {
    EXPECT_DOUBLE_EQ(weapon.killsPerMatch.value, 1.0) << weapon.name;
    if (weapon.name == "M4A1") EXPECT_DOUBLE_EQ(weapon.accuracy.value, 0.4);
  }
  EXPECT_FALSE(ReadSimMatch(R"({"type":"room"})", weapons)) << "a match without its summary";
}

}  // namespace
