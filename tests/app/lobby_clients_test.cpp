// `vxfps client` processes against the real vxfps-room program meet through their lobbies: four,
// two making rooms (one open, one private) and two joining the open one from the room list,
// where the other two vote one of them out: he is back in the lobby with the kick notice and
// the others play to the result screen and the lobby. A joiner of a private room (with its
// password) who leaves mid-match, and a joiner whose room's master client dies mid-match: the
// others play on to the result and the lobby. Each player is one row of a table, so that a
// further step is one more row or one more wait.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/room_server_process.h"
#include "support/child_process.h"

namespace {

// One client process and the JSON events it printed, read as they come.
class ClientProcess {
 public:
  ClientProcess(const std::string& name, std::vector<std::string> arguments, const std::filesystem::path& home)
      : name_(name) {
    arguments.insert(arguments.begin(), {std::string(VXFPS_BINARY_DIR) + "/bin/vxfps", "client", "--json",
                                         "--log-level", "off", "--data-dir", (home / name).string()});
    const testsupport::Child child = testsupport::StartChild(arguments, false, {{"XDG_DATA_HOME", (home / name).string()}});
    pid_ = child.pid;
    if (child.output < 0) return;
    reader_ = std::thread([this, output = fdopen(child.output, "r")] {
      char line[8192];
      while (output && std::fgets(line, sizeof line, output)) {
        auto event = nlohmann::json::parse(line, nullptr, false);
        std::lock_guard lock(mutex_);
        if (!event.is_discarded()) events_.push_back(std::move(event));
        changed_.notify_all();
      }
      if (output) std::fclose(output);
      std::lock_guard lock(mutex_);
      ended_ = true;
      changed_.notify_all();
    });
  }
  ~ClientProcess() {
    Kill();
    Wait();
  }
  // The player's phone dies: no goodbye to the room service.
  void Kill() {
    if (pid_ > 0 && status_ < 0) kill(pid_, SIGKILL);
  }

  // The first event of `kind` that `also` accepts, waited for at most `seconds`; null when none came.
  std::optional<nlohmann::json> WaitFor(const std::string& kind, double seconds,
                                        const std::function<bool(const nlohmann::json&)>& also = {}) {
    std::unique_lock lock(mutex_);
    std::optional<nlohmann::json> found;
    changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
      for (const nlohmann::json& e : events_)
        if (e.value("event", "") == kind && (!also || also(e))) {
          found = e;
          return true;
        }
      return ended_;
    });
    return found;
  }
  // The exit status once the process has ended.
  int Wait() {
    if (reader_.joinable()) reader_.join();
    if (pid_ > 0 && status_ < 0) {
      int status = 0;
      waitpid(pid_, &status, 0);
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    }
    return status_;
  }
  std::string Events() {
    std::lock_guard lock(mutex_);
    std::string all;
    for (const nlohmann::json& e : events_) all += e.dump() + "\n";
    return name_ + ":\n" + all;
  }

 private:
  std::string name_;
  pid_t pid_ = -1;
  int status_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<nlohmann::json> events_;
  bool ended_ = false;
};

struct Player {
  std::string name;
  std::vector<std::string> arguments;
  int host = -1;  // the row whose room this player joins from the list; -1: makes the room
  bool kicked = false;  // voted out of his room mid-match
};

// A fresh folder for the clients' devices, removed at the end.
struct Home {
  explicit Home(const std::string& what)
      : path(std::filesystem::temp_directory_path() / ("vxfps-" + what + "-" + std::to_string(std::random_device{}()))) {
    std::filesystem::create_directories(path);
  }
  ~Home() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
};

// ada makes an open TDM room that cy and dee join from the list; ada and cy vote dee out. bob
// makes a private room and plays it with bots. The kick room's round is long enough for the
// second joiner: a room leaves the list 30 seconds before the round's end.
TEST(LobbyClients, TwoMakeRoomsTwoJoinFromTheListOneIsVotedOutAndAllFourAreBackInTheLobby) {
  RoomServer server;
  ASSERT_FALSE(server.address().empty());
  const Home home("lobby-clients");
  const std::vector<std::string> common = {"--server", server.address()};
  const std::vector<std::string> kickRoom = {"--want", "mode=TDM,map=Rooftop", "--time", "40", "--no-bots"};
  const auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::vector<Player> players = {
      {"ada", with(kickRoom, {"--vote-kick", "dee"}), -1},
      {"bob", {"--want", "mode=FFA,map=Warehouses", "--room-password", "s3cret", "--time", "10"}, -1},
      {"cy", with(kickRoom, {"--vote-kick", "dee"}), 0},
      {"dee", kickRoom, 0, true},
  };
  std::vector<std::unique_ptr<ClientProcess>> clients(players.size());
  std::vector<nlohmann::json> rooms(players.size());
  const auto start = [&](std::size_t i) {
    std::vector<std::string> arguments = with(common, players[i].arguments);
    arguments.insert(arguments.end(), {"--seed", std::to_string(i + 1), "--nickname", players[i].name});
    clients[i] = std::make_unique<ClientProcess>(players[i].name, arguments, home.path);
  };
  // The makers first: their rooms are listed before the joiners look.
  for (std::size_t i = 0; i < players.size(); ++i)
    if (players[i].host < 0) start(i);
  for (std::size_t i = 0; i < players.size(); ++i) {
    if (players[i].host >= 0) continue;
    const auto room = clients[i]->WaitFor("room", 150);
    ASSERT_TRUE(room) << clients[i]->Events();
    EXPECT_TRUE((*room)["created"].get<bool>()) << clients[i]->Events();
    rooms[i] = *room;
  }
  for (std::size_t i = 0; i < players.size(); ++i)
    if (players[i].host >= 0) start(i);

  for (std::size_t i = 0; i < players.size(); ++i) {
    SCOPED_TRACE(players[i].name);
    ClientProcess& client = *clients[i];
    if (players[i].host >= 0) {
      const auto room = client.WaitFor("room", 150);
      ASSERT_TRUE(room) << client.Events();
      EXPECT_FALSE((*room)["created"].get<bool>());
      EXPECT_EQ((*room)["room"], rooms[players[i].host]["room"]) << client.Events();
      rooms[i] = *room;
    }
    if (players[i].kicked) {
      // Back in the lobby without a result, the lobby showing the kick notice.
      const auto removed = client.WaitFor("removed", 200);
      ASSERT_TRUE(removed) << client.Events();
      EXPECT_EQ((*removed)["notice"], "kick") << client.Events();
      EXPECT_FALSE(client.WaitFor("result", 0)) << client.Events();
    } else {
      EXPECT_TRUE(client.WaitFor("result", 200)) << client.Events();
      EXPECT_FALSE(client.WaitFor("removed", 0)) << client.Events();
    }
    EXPECT_TRUE(client.WaitFor("done", 60)) << client.Events();
    EXPECT_EQ(client.Wait(), 0) << client.Events();
  }
  EXPECT_EQ(rooms[0]["map"], "Rooftop");
  EXPECT_EQ(rooms[0]["mode"], "TDM");
  EXPECT_EQ(rooms[1]["map"], "Warehouses");
  EXPECT_EQ(rooms[1]["mode"], "FFA");
  EXPECT_TRUE(rooms[1]["private"].get<bool>());
}

// A guest's nickname is taken as given, but neither a staff name (behind its password in the
// lobby) nor a name with a staff mark.
TEST(LobbyClients, AGuestNicknameOfTheStaffOrWithItsMarksIsRefused) {
  const Home home("lobby-nickname");
  for (const std::string nickname : {"Kestrel", "[GM] ada", "{ada}"}) {
    SCOPED_TRACE(nickname);
    ClientProcess client("guest", {"--nickname", nickname}, home.path);
    EXPECT_EQ(client.Wait(), 2) << client.Events();
    EXPECT_FALSE(client.WaitFor("scene", 0)) << client.Events();
  }
}

// With bots the maker's match runs at once: the joiner comes in mid-match, then the master goes
// and the joiner's device takes over the match with the bots.
TEST(LobbyClients, AJoinerMidMatchPlaysOnWhenTheMasterClientDiesToTheResultAndTheLobby) {
  RoomServer server;
  ASSERT_FALSE(server.address().empty());
  const Home home("lobby-master");
  // The room is listed until 30 seconds before the round's end.
  const std::vector<std::string> room = {"--server", server.address(), "--time", "60", "--want", "map=Hangar"};
  std::vector<std::string> makerArguments = room, joinerArguments = room;
  makerArguments.insert(makerArguments.end(), {"--seed", "1"});
  joinerArguments.insert(joinerArguments.end(), {"--seed", "2"});
  ClientProcess maker("maker", makerArguments, home.path);
  ASSERT_TRUE(maker.WaitFor("room", 150)) << maker.Events();
  ClientProcess joiner("joiner", joinerArguments, home.path);
  const auto joined = joiner.WaitFor("room", 150);
  ASSERT_TRUE(joined) << joiner.Events();
  EXPECT_FALSE((*joined)["created"].get<bool>());
  // The match is under way on both: the master goes.
  ASSERT_TRUE(joiner.WaitFor("scene", 60, [](const nlohmann::json& e) { return e.value("scene", "") == "Hangar"; }));
  std::this_thread::sleep_for(std::chrono::seconds(3));
  maker.Kill();
  EXPECT_TRUE(joiner.WaitFor("result", 200)) << joiner.Events();
  EXPECT_TRUE(joiner.WaitFor("done", 60)) << joiner.Events();
  EXPECT_EQ(joiner.Wait(), 0) << joiner.Events();
}

// A joiner comes into a private room's match with its password and leaves it on purpose: he is
// back in the lobby at once, and the maker plays on with the bots to the result and the lobby.
TEST(LobbyClients, AJoinerLeavesAPrivateRoomMidMatchAndTheMakerPlaysOnToTheResult) {
  RoomServer server;
  ASSERT_FALSE(server.address().empty());
  const Home home("lobby-leave");
  // The room is listed until 30 seconds before the round's end.
  const std::vector<std::string> room = {"--server",        server.address(), "--time", "40", "--want",
                                         "map=Warehouses", "--room-password", "s3cret"};
  std::vector<std::string> makerArguments = room, leaverArguments = room;
  makerArguments.insert(makerArguments.end(), {"--seed", "1"});
  leaverArguments.insert(leaverArguments.end(), {"--seed", "2", "--leave-after", "5"});
  ClientProcess maker("maker", makerArguments, home.path);
  ASSERT_TRUE(maker.WaitFor("room", 150)) << maker.Events();
  ClientProcess leaver("leaver", leaverArguments, home.path);
  const auto chosen = leaver.WaitFor("room_list", 150, [](const nlohmann::json& e) { return e.contains("room"); });
  ASSERT_TRUE(chosen) << leaver.Events();
  EXPECT_TRUE((*chosen)["private"].get<bool>()) << leaver.Events();
  const auto joined = leaver.WaitFor("room", 150);
  ASSERT_TRUE(joined) << leaver.Events();
  EXPECT_FALSE((*joined)["created"].get<bool>());

  ASSERT_TRUE(leaver.WaitFor("leave", 60)) << leaver.Events();
  const auto back = leaver.WaitFor("lobby", 30);
  ASSERT_TRUE(back) << leaver.Events();
  EXPECT_TRUE(back->value("left", false)) << leaver.Events();
  EXPECT_TRUE(leaver.WaitFor("done", 30)) << leaver.Events();
  EXPECT_EQ(leaver.Wait(), 0) << leaver.Events();
  EXPECT_FALSE(leaver.WaitFor("result", 0)) << leaver.Events();
  EXPECT_FALSE(leaver.WaitFor("removed", 0)) << leaver.Events();

  EXPECT_TRUE(maker.WaitFor("result", 200)) << maker.Events();
  EXPECT_TRUE(maker.WaitFor("done", 60)) << maker.Events();
  EXPECT_EQ(maker.Wait(), 0) << maker.Events();
}

}  // namespace
