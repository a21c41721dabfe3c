// Playing a match at a terminal: the view from above (the player in the middle turned with his
// view, walls, team mates and enemies where they are), the key map and its held keys, the fire
// key killing a bot in front of the player, and the whole client under a real terminal (tmux):
// the map view, a key that moves, the scoreboard key and leaving cleanly.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include "app/room_server_process.h"
#include "app/terminal_keys.h"
#include "app/terminal_match_view.h"
#include "bots/ai_mananger.h"
#include "bots/ai_shooter_agent.h"
#include "bots/ai_weapon.h"
#include "platform/engine/camera.h"
#include "platform/engine/input.h"
#include "platform/engine/prefs.h"
#include "platform/nav/nav_mesh_agent.h"
#include "scenario/match_fixture.h"
#include "support/child_process.h"

namespace {

using engine::Vector3;

// A map of one wall: 10 m long, 0.4 m thick, 3 m tall, centred at `at`, turned by `yaw`.
map::MapData OneWall(Vector3 at, float yaw) {
  map::MapData map;
  map::Box wall;
  wall.pose.position = at;
  wall.pose.rotation = {0, yaw, 0};
  wall.size = {10, 3, 0.4f};
  map.boxes.push_back(wall);
  map::Box floor;  // under the player: never drawn
  floor.size = {100, 1, 100};
  floor.pose.position = {0, -0.5f, 0};
  map.boxes.push_back(floor);
  return map;
}

TEST(TerminalMatchView, ThePlayerIsInTheMiddleAndWhatHeFacesIsUp) {
  struct Case {
    float yaw;       // where the player looks
    Vector3 wallAt;  // 10 m ahead of him, across his view
    float wallYaw;
    Vector3 mateAt;  // 4 m to his right
  };
  for (const Case c : {Case{0, {0, 1.5f, 10}, 0, {4, 0, 0}}, Case{90, {10, 1.5f, 0}, 90, {0, 0, -4}},
                       Case{180, {0, 1.5f, -10}, 0, {-4, 0, 0}}}) {
    SCOPED_TRACE(c.yaw);
    const map::MapData map = OneWall(c.wallAt, c.wallYaw);
    MatchViewState view;
    view.playing = true;
    view.yaw = c.yaw;
    view.team = Team::Delta;
    view.map = &map;
    view.actors.push_back({"Bob", c.mateAt, Team::Delta, false, true});
    view.health = "87";
    view.weapon = "AK-47";
    view.ammo = "24/3";
    view.time = "04:12";
    view.feed = {"Ann [Killed [M4A1]] Bob"};
    TerminalGrid grid(80, 24);
    DrawMatchView(view, grid);
    // 23 rows of map: the player on row 11, column 40; a row is 2 m, a column 1 m.
    EXPECT_EQ(grid.At(40, 11).glyph, '@');
    EXPECT_EQ(grid.At(40, 11 - 5).glyph, '#') << grid.Row(6);
    EXPECT_EQ(grid.At(36, 6).glyph, '#') << grid.Row(6);
    EXPECT_EQ(grid.At(40, 7).glyph, ' ') << "the wall is one cell deep";
    EXPECT_EQ(grid.At(44, 11).glyph, 'o') << grid.Row(11);
    EXPECT_EQ(grid.At(44, 11).colour, CellColour::Delta);
    EXPECT_NE(grid.Row(23).find("HP 87 | AK-47 24/3 | 04:12"), std::string::npos) << grid.Row(23);
    EXPECT_EQ(grid.Row(0).substr(80 - 23), "Ann [Killed [M4A1]] Bob");
  }
}

TEST(TerminalMatchView, EnemiesAndTheScoreboard) {
  MatchViewState view;
  view.playing = true;
  view.team = Team::Delta;
  view.actors.push_back({"BOT Vera", {0, 0, 8}, Team::Recon, true, true});
  view.actors.push_back({"BOT Zeno", {-3, 0, 0}, Team::Recon, true, false});
  view.marks.push_back({ViewMark::Kind::Grenade, {2, 0, 2}, Team::None});
  TerminalGrid grid(80, 24);
  DrawMatchView(view, grid);
  EXPECT_EQ(grid.At(40, 7).glyph, 'X');
  EXPECT_EQ(grid.At(40, 7).colour, CellColour::Recon);
  EXPECT_EQ(grid.At(37, 11).glyph, '%') << "a dead body";
  EXPECT_EQ(grid.At(42, 10).glyph, '*');
  view.scoreboard = true;
  view.rows = {{"Ann", "Delta", 3, 1, 150, false}, {"BOT Vera", "Recon", 1, 3, 50, true}};
  DrawMatchView(view, grid);
  std::string screen;
  for (int y = 0; y < grid.height(); ++y) screen += grid.Row(y) + "\n";
  EXPECT_TRUE(std::regex_search(screen, std::regex("NAME +TEAM +KILLS +DEATHS +SCORE")));
  EXPECT_TRUE(std::regex_search(screen, std::regex("Ann +Delta +3 +1 +150")));
  // Any size from 80x24 up, and smaller ones do not break.
  for (auto [w, h] : {std::pair{200, 60}, std::pair{20, 5}, std::pair{1, 1}}) {
    TerminalGrid sized(w, h);
    DrawMatchView(view, sized);
  }
}

TEST(TerminalKeys, AKeyMapIsReadWrittenAndStored) {
  auto changed = KeyMap::Parse("fire=space,jump=x");
  ASSERT_TRUE(changed) << changed.error();
  EXPECT_EQ(changed->ActionOf("space"), KeyAction::Fire);
  EXPECT_EQ(changed->ActionOf("x"), KeyAction::Jump);
  EXPECT_EQ(changed->ActionOf("w"), KeyAction::Forward);
  auto again = KeyMap::Parse(changed->Format());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Format(), changed->Format());
  struct Bad {
    const char* text;
    const char* says;
  };
  for (const Bad b : {Bad{"shoot=f", "no action named \"shoot\""}, Bad{"fire", "is not ACTION=KEY"},
                      Bad{"fire=ctrl", "\"ctrl\" is not a key"}, Bad{"fire=w", "given to both"}}) {
    auto parsed = KeyMap::Parse(b.text);
    ASSERT_FALSE(parsed) << b.text;
    EXPECT_NE(parsed.error().find(b.says), std::string::npos) << parsed.error();
  }
  engine::Device device;
  engine::DeviceScope scope(device);
  EXPECT_EQ(KeyMap::Stored().Format(), KeyMap::Defaults().Format());
  changed->Store();
  EXPECT_EQ(KeyMap::Stored().ActionOf("space"), KeyAction::Fire);
  engine::PlayerPrefs::SetString(KeyMap::kPreferenceKey, "fire=nonsense");
  EXPECT_EQ(KeyMap::Stored().Format(), KeyMap::Defaults().Format()) << "an unreadable map falls back";
}

// Terminals send presses and repeats only: a first press holds past the wait before repeats, a
// repeat holds briefly, and a let-go key stops soon after its last repeat.
TEST(TerminalKeys, HeldKeysOutlastTheirLastRepeatBriefly) {
  engine::Device device;
  engine::DeviceScope scope(device);
  KeyFeeder keys;
  keys.Press(KeyAction::Forward, 0.0);
  EXPECT_TRUE(keys.Held(KeyAction::Forward, 0.5)) << "the terminal waits ~0.5 s before repeating";
  EXPECT_FALSE(keys.Held(KeyAction::Forward, 0.61));
  for (double t = 0.5; t < 2.0; t += 0.033) keys.Press(KeyAction::Forward, t);  // repeating
  EXPECT_TRUE(keys.Held(KeyAction::Forward, 2.1));
  EXPECT_FALSE(keys.Held(KeyAction::Forward, 2.2)) << "stops within a fifth of a second of the last repeat";
  EXPECT_EQ(keys.Press(KeyAction::Scoreboard, 3.0), KeyAction::Scoreboard) << "not input: the caller's";
  EXPECT_EQ(keys.Press(KeyAction::Jump, 3.0), std::nullopt);
  keys.Press(KeyAction::Forward, 4.0);
  keys.Press(KeyAction::StrafeRight, 4.0);
  keys.Apply(4.1, 0.02f);
  device.Step(0.02f);
  EXPECT_EQ(engine::Input::stick(), (engine::Vector2{1, 1}));
}

// The arena's open south strip: the player at one end, a bot of the other team at the other.
class TerminalPlay : public scenario::MatchFixture {
 protected:
  const Vector3 kShooterSpot{-3, 0, -17};
  const Vector3 kTargetSpot{4, 0, -17};
};

TEST_F(TerminalPlay, TheViewShowsABotInFrontAndTheFireKeyKillsIt) {
  engine::Device& ann = AddDevice("Ann");
  engine::Device& bob = AddDevice("Bob");
  net::Table room = TeamRoom("TDM", 600, 0);
  room.Set(PropertiesKeys::WithBots, net::Value(true));
  StartMatch(ann, bob, room);
  std::string target;
  On(ann, [&] {
    for (const BotsStats& line : vx_AIMananger::Instance()->BotsStatistics)
      if (line.Team == Team::Recon && target.empty()) target = line.Name;
  });
  ASSERT_FALSE(target.empty());
  const auto freeze = [&] {
    for (auto& device : devices_) {
      float parked = -15;
      On(*device, [&] {
        for (vx_AIShooterAgent* bot : engine::FindObjectsOfType<vx_AIShooterAgent>()) {
          bot->SetEnabled(false);
          if (bot->Agent) bot->Agent->SetEnabled(false);
          if (bot->AIWeapon) bot->AIWeapon->SetEnabled(false);
          bot->transform().SetPosition(bot->AIName() == target ? kTargetSpot : Vector3{parked += 4, 0, 15});
        }
      });
    }
  };
  freeze();
  Seconds(3.5f);
  freeze();
  On(ann, [&] { Manager(ann).OurPlayer->transform().SetPosition(kShooterSpot); });
  Step(10);
  // The view turned onto the bot's chest, as the look drag of the touch controls does.
  KeyFeeder keys;
  const auto view = [&] {
    return On(ann, [&] {
      TerminalGrid grid(80, 24);
      DrawMatchView(ReadMatchView(&scenario::Arena(), false), grid);
      return grid;
    });
  };
  for (int frame = 0; frame < 10; ++frame) {
    On(ann, [&] {
      const engine::Transform& eye = Manager(ann).OurPlayer->GetComponentInChildren<engine::Camera>()->transform();
      const Vector3 to = kTargetSpot + Vector3::up() * 1.2f - eye.position();
      const auto yawOf = [](Vector3 v) { return engine::Mathf::Atan2(v.x, v.z) * engine::Mathf::Rad2Deg; };
      const auto pitchOf = [](Vector3 v) {
        return engine::Mathf::Atan2(v.y, engine::Mathf::Sqrt(v.x * v.x + v.z * v.z)) * engine::Mathf::Rad2Deg;
      };
      engine::Input::AddLookDelta(
          {engine::Mathf::DeltaAngle(yawOf(eye.forward()), yawOf(to)), pitchOf(to) - pitchOf(eye.forward())});
    });
    Step();
  }
  double now = 0;
  const TerminalGrid seen = view();
  EXPECT_EQ(seen.At(40, 11).glyph, '@');
  ASSERT_EQ(seen.At(40, 8).glyph, 'X') << "the bot 7 m ahead, in sight, in Recon's colour:\n" << seen.Row(8);
  EXPECT_EQ(seen.At(40, 8).colour, CellColour::Recon);
  // The fire key, held by the terminal's repeats, until the master's copy of the bot dies.
  const auto deaths = [&] {
    const BotsStats* line = Find<vx_AIMananger>(ann)->FindStat(target);
    return line ? line->Deaths : -1;
  };
  bool died = false;
  for (int frame = 0; frame < 300 && !died; ++frame, now += kFrame) {
    On(ann, [&] {
      if (frame % 2 == 0) keys.Press(KeyAction::Fire, now);
      keys.Apply(now, kFrame);
    });
    Step();
    died = deaths() == 1;
  }
  EXPECT_TRUE(died);
}

// ---- the client under a real terminal

std::string Shell(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[4096];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  if (pipe) pclose(pipe);
  return output;
}

class TerminalClient : public testing::Test {
 protected:
  void SetUp() override {
    if (Shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed (scripts/packages-test.txt)";
    const std::string id = std::to_string(getpid()) + "-" + std::to_string(std::random_device{}());
    home_ = std::filesystem::temp_directory_path() / ("vxfps-terminal-" + id);
    std::filesystem::create_directories(home_);
    session_ = "vxfps-" + id;
    socket_ = (home_ / "tmux.sock").string();
  }
  void TearDown() override {
    if (!session_.empty()) Tmux("kill-server");
    std::filesystem::remove_all(home_);
  }
  std::string Tmux(const std::string& arguments) { return Shell("tmux -S " + socket_ + " " + arguments + " 2>&1"); }
  std::string Screen() { return Tmux("capture-pane -p -t " + session_); }
  // Waits until the screen matches; the screen then.
  std::string WaitFor(const std::string& pattern, double seconds = 40) {
    const std::regex wanted(pattern);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::string screen;
    while (std::chrono::steady_clock::now() < deadline) {
      screen = Screen();
      if (std::regex_search(screen, wanted)) return screen;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "no \"" << pattern << "\" on the terminal; it shows:\n" << screen;
    return {};
  }
  // The number of the widget line matching `pattern` ("  N. <pattern>").
  std::string Number(const std::string& screen, const std::string& pattern) {
    std::smatch found;
    const std::regex line(R"((\d+)\. )" + pattern);
    return std::regex_search(screen, found, line) ? found[1].str() : std::string();
  }
  void Keys(const std::string& keys) { Tmux("send-keys -t " + session_ + " " + keys); }
  // What the session's command wrote into `file` when it ended (its exit status), waiting a while.
  static std::string ExitStatus(const std::string& file) {
    std::string status;
    for (int i = 0; i < 100 && status.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      std::ifstream in(file);
      std::getline(in, status);
    }
    return status;
  }

  std::filesystem::path home_;
  std::string session_, socket_;
};

TEST_F(TerminalClient, APersonPlaysTheMatchFromTheKeysAndLeavesCleanly) {
  const std::string binary = std::string(VXFPS_BINARY_DIR) + "/bin/vxfps";
  const std::string status = (home_ / "status").string();
  Tmux("new-session -d -s " + session_ + " -x 80 -y 24 \"XDG_DATA_HOME=" + home_.string() + " " + binary +
       " client --interactive --seed 3 --log-level off; echo \\$? > " + status + "; sleep 30\"");
  std::string screen = WaitFor(R"(\[Button\] PanelPrivacy/Accept)");
  Keys(Number(screen, R"(\[Button\] PanelPrivacy/Accept)") + " Enter");
  screen = WaitFor(R"(\[Button\] SignIn/GuestButton\n)");
  Keys(Number(screen, R"(\[Button\] SignIn/GuestButton\n)") + " Enter");
  screen = WaitFor(R"(\[Button\] MainMenu/QuickMatchButton)");
  Keys(Number(screen, R"(\[Button\] MainMenu/QuickMatchButton)") + " Enter");
  screen = WaitFor(R"(\[Button\] TeamMenu/Delta)");
  Keys(Number(screen, R"(\[Button\] TeamMenu/Delta)") + " Enter");
  // The map view: the player in the middle, the HUD at the bottom, walls around.
  screen = WaitFor(R"(HP 100 \| M4A1)");
  std::vector<std::string> rows;
  std::istringstream lines(screen);
  for (std::string row; std::getline(lines, row);) rows.push_back(row);
  ASSERT_GE(rows.size(), 12u);
  EXPECT_EQ(rows[11].size() > 40 ? rows[11][40] : ' ', '@') << screen;
  EXPECT_NE(screen.find('#'), std::string::npos) << screen;
  // Held forward: the world moves past the player, who stays in the middle.
  for (int i = 0; i < 30; ++i) {
    Keys("w");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string moved = Screen();
  EXPECT_NE(moved, screen) << "nothing moved:\n" << moved;
  // The scoreboard key, and again to close it.
  Keys("Tab");
  WaitFor("NAME +TEAM +KILLS +DEATHS +SCORE");
  Keys("Tab");
  // The leave key goes back to the screen's lines, where q and Enter quits.
  Keys("q");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Keys("q Enter");
  EXPECT_EQ(ExitStatus(status), "0");
}

// A person at a terminal and two autopilot clients on a real room server: the autopilots make
// and join a room, the person joins it from the lobby's room list and plays in it with them.
TEST_F(TerminalClient, APersonPlaysWithTwoAutopilotClientsOnARealRoomServer) {
  RoomServer server;
  ASSERT_FALSE(server.address().empty());
  const std::string binary = std::string(VXFPS_BINARY_DIR) + "/bin/vxfps";
  std::vector<testsupport::Child> autopilots;
  for (int i = 0; i < 2; ++i) {
    autopilots.push_back(
        testsupport::StartChild({binary, "client", "--server", server.address(), "--room", "Mixed", "--time", "60",
                                 "--seed", std::to_string(10 + i), "--log-level", "off"}));
    ASSERT_GE(autopilots.back().pid, 0);
  }
  const std::string status = (home_ / "status").string();
  Tmux("new-session -d -s " + session_ + " -x 100 -y 30 \"XDG_DATA_HOME=" + home_.string() + " " + binary +
       " client --interactive --server " + server.address() + " --log-level off; echo \\$? > " + status +
       "; sleep 30\"");
  std::string screen = WaitFor(R"(\[Button\] PanelPrivacy/Accept)");
  Keys(Number(screen, R"(\[Button\] PanelPrivacy/Accept)") + " Enter");
  screen = WaitFor(R"(\[Button\] SignIn/GuestButton\n)");
  Keys(Number(screen, R"(\[Button\] SignIn/GuestButton\n)") + " Enter");
  // The autopilots' room in the list, with its join button.
  screen = WaitFor(R"(Mixed 1[^\n]*\n(.*\n)*?.*\[Button\] [^\n]*Join)", 60);
  const std::string join = Number(screen, R"(\[Button\] [^\n]*Join)");
  ASSERT_FALSE(join.empty()) << screen;
  Keys(join + " Enter");
  screen = WaitFor(R"(\[Button\] TeamMenu/Delta)");
  Keys(Number(screen, R"(\[Button\] TeamMenu/Delta)") + " Enter");
  WaitFor(R"(HP 100)");
  Keys("Tab");
  const std::string scores = WaitFor("NAME +TEAM +KILLS +DEATHS +SCORE");
  std::smatch found;
  int guests = 0;
  for (std::string rest = scores; std::regex_search(rest, found, std::regex(R"(Guest \d+)")); rest = found.suffix())
    ++guests;
  EXPECT_GE(guests, 3) << "the person and both autopilots in one room:\n" << scores;
  Keys("Tab");
  Keys("q");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Keys("q Enter");
  EXPECT_EQ(ExitStatus(status), "0");
  for (const testsupport::Child& child : autopilots) {
    kill(child.pid, SIGKILL);
    waitpid(child.pid, nullptr, 0);
    close(child.output);
  }
}

}  // namespace
