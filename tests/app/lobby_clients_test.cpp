// Four `vxfps client` processes against the real vxfps-room program meet through their lobbies:
// two make rooms (one open, one private), two find them in the room list and join (the private
// one with its password), and all four play to the result screen and are back in the lobby; and
// a joiner whose room's master client dies mid-match plays on to the result and the lobby.
// Each player is one row of a table, so that a further step (a vote, a leave) is one more row
// or one more wait.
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
};

TEST(LobbyClients, TwoMakeRoomsTwoJoinThemFromTheListAndAllFourPlayAndReturn) {
  RoomServer server;
  ASSERT_FALSE(server.address().empty());
  const std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("vxfps-lobby-clients-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(home);
  // No bots: each room's round starts once its second player is in.
  const std::vector<std::string> common = {"--server", server.address(), "--no-bots", "--time", "10"};
  const std::vector<Player> players = {
      {"ada", {"--want", "mode=TDM,map=Rooftop"}, -1},
      {"bob", {"--want", "mode=FFA,map=Warehouses", "--room-password", "s3cret"}, -1},
      {"cy", {"--want", "mode=TDM,map=Rooftop"}, 0},
      {"dee", {"--want", "mode=FFA,map=Warehouses", "--room-password", "s3cret"}, 1},
  };
  std::vector<std::unique_ptr<ClientProcess>> clients(players.size());
  std::vector<nlohmann::json> rooms(players.size());
  const auto start = [&](std::size_t i) {
    std::vector<std::string> arguments = common;
    arguments.insert(arguments.end(), players[i].arguments.begin(), players[i].arguments.end());
    arguments.insert(arguments.end(), {"--seed", std::to_string(i + 1)});
    clients[i] = std::make_unique<ClientProcess>(players[i].name, arguments, home);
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
    EXPECT_TRUE(client.WaitFor("result", 200)) << client.Events();
    EXPECT_TRUE(client.WaitFor("done", 60)) << client.Events();
    EXPECT_EQ(client.Wait(), 0) << client.Events();
  }
  EXPECT_EQ(rooms[0]["map"], "Rooftop");
  EXPECT_EQ(rooms[0]["mode"], "TDM");
  EXPECT_EQ(rooms[1]["map"], "Warehouses");
  EXPECT_EQ(rooms[1]["mode"], "FFA");
  EXPECT_TRUE(rooms[1]["private"].get<bool>());
  EXPECT_TRUE(clients[3]->WaitFor("room_list", 0, [](const nlohmann::json& e) { return e.value("private", false); }));
  std::filesystem::remove_all(home);
}

// With bots the maker's match runs at once: the joiner comes in mid-match, then the master goes
// and the joiner's device takes over the match with the bots.
TEST(LobbyClients, AJoinerMidMatchPlaysOnWhenTheMasterClientDiesToTheResultAndTheLobby) {
  RoomServer server;
  ASSERT_FALSE(server.address().empty());
  const std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("vxfps-lobby-master-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(home);
  // The room is listed until 30 seconds before the round's end.
  const std::vector<std::string> room = {"--server", server.address(), "--time", "60", "--want", "map=Hangar"};
  std::vector<std::string> makerArguments = room, joinerArguments = room;
  makerArguments.insert(makerArguments.end(), {"--seed", "1"});
  joinerArguments.insert(joinerArguments.end(), {"--seed", "2"});
  ClientProcess maker("maker", makerArguments, home);
  ASSERT_TRUE(maker.WaitFor("room", 150)) << maker.Events();
  ClientProcess joiner("joiner", joinerArguments, home);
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
  std::filesystem::remove_all(home);
}

}  // namespace
