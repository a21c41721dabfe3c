// A kick vote between three devices of this process over UDP through the real vxfps-room
// program: the room server relays the request and the ballots, refuses a removal that does not
// come from the master client, and the voted-out player leaves the room.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/room_server_process.h"
#include "app/scenes/match_scene.h"
#include "match/kick_votation.h"
#include "match/kick_votation_ui.h"
#include "match/properties_keys.h"
#include "platform/engine/device.h"
#include "platform/engine/input.h"
#include "platform/engine/prefs.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui.h"
#include "platform/map/map_loader.h"
#include "platform/net/network_client.h"

namespace {

// Drives three engine devices and one room server process from a single test thread, so a device
// moves on only while Until or Settle steps it. AddDevice connects a device to the server, and
// Enter takes it into the shared room and loads its match scene. The votes then go through the
// same window button and keys a player would use. Calls that find the current device by scope are
// wrapped in On, which makes that device current for one lambda. Results are read from each
// device's own objects and preferences, so one vote is seen from three sides.
constexpr float kFrame = 0.02f;

net::RoomClient& Client(engine::Device& device) { return device.System<net::NetworkClient>().client(); }

class KickVoteOnARoomServer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(server_.address().empty()) << "vxfps-room did not start";
    // Splits at the last colon: "host:5055" gives "host" and port 5055.
    const auto colon = server_.address().rfind(':');
    host_ = server_.address().substr(0, colon);
    port_ = static_cast<std::uint16_t>(std::stoi(server_.address().substr(colon + 1)));
  }

  // The returned reference stays good when more devices are added, since the vector holds pointers
  // and its growth moves only those. The server address and the nickname are both set before the
  // connection starts.
  engine::Device& AddDevice(const std::string& nick) {
    engine::DeviceOptions options;
    options.name = nick;
    // Taken before the push, so the devices get seeds 1, 2 and 3 in the order they are added.
    options.seed = devices_.size() + 1;
    options.dataDir = VXFPS_DATA_DIR;
    devices_.push_back(std::make_unique<engine::Device>(options));
    engine::Device& device = *devices_.back();
    engine::DeviceScope scope(device);
    if (!arena_) {
      map::Result<map::MapData> arena = map::LoadMapFile(std::string(VXFPS_DATA_DIR) + "/maps/test_arena.json");
      // Throws because ASSERT_TRUE needs a function that returns void.
      if (!arena) throw std::runtime_error(arena.error().text());
      arena_ = std::move(*arena);
    }
    device.System<net::NetworkClient>().UseServer(host_, port_);
    RegisterMatchScene(device.scenes(), "Arena", *arena_);
    Client(device).SetNickName(nick);
    Client(device).ConnectToRegion("eu", "1.0", "user-" + nick);
    return device;
  }

  // Steps every device, a frame at a time with a breath for the sockets, until `done` or 10 s.
  bool Until(const std::function<bool()>& done) {
    // The limit is wall time, while each pass moves the devices on by 0.02 s and sleeps at least 1
    // ms. Ten seconds therefore hold at most about 10,000 passes, or 200 s of game time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      for (auto& device : devices_) device->Step(kFrame);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // Steps every device for `seconds` of wall time.
  void Settle(float seconds) {
    // 0.5 becomes 500 ms. Until's own limit also holds here, so a wait above 10 s would be cut
    // short.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    Until([&] { return std::chrono::steady_clock::now() > end; });
  }

  template <class F>
  decltype(auto) On(engine::Device& device, F&& f) {
    engine::DeviceScope scope(device);
    return f();
  }

  // Creates (the first device) or joins the room and loads the match scene.
  void Enter(engine::Device& device) {
    net::RoomClient& client = Client(device);
    ASSERT_TRUE(Until([&] { return client.state() == net::ClientState::ConnectedToMaster; }));
    On(device, [&] {
      // The first device added has to enter first, because the others join by a name that exists
      // only once it has made the room.
      if (devices_.front().get() == &device) {
        net::RoomOptions options;
        options.maxPlayers = 8;
        options.customRoomProperties = {{PropertiesKeys::RoomGameMode, net::Value("TDM")},
                                        {PropertiesKeys::TimeRoom, net::Value(600)}};
        client.CreateRoom("kick", options);
      } else {
        client.JoinRoom("kick");
      }
    });
    ASSERT_TRUE(Until([&] { return client.inRoom(); }));
    On(device, [&] { device.scenes().LoadScene("Arena"); });
  }

  vx_KickVotation& Vote(engine::Device& d) {
    return *On(d, [] { return engine::FindObjectOfType<vx_KickVotation>(true); });
  }
  vx_KickVotationUI& Window(engine::Device& d) {
    return *On(d, [] { return engine::FindObjectOfType<vx_KickVotationUI>(true); });
  }
  static int KickNotice(engine::Device& d) {
    engine::DeviceScope scope(d);
    return engine::PlayerPrefs::GetInt(PropertiesKeys::KickKey);
  }

  RoomServer server_;
  std::string host_;
  std::uint16_t port_ = 0;
  std::optional<map::MapData> arena_;
  // Declared last and so destroyed first: the devices go before the arena and the server they use.
  std::vector<std::unique_ptr<engine::Device>> devices_;
};

TEST_F(KickVoteOnARoomServer, TheVotedOutPlayerLeavesAndOnlyTheMasterClientRemoves) {
  engine::Device& mia = AddDevice("Mia");
  engine::Device& ann = AddDevice("Ann");
  engine::Device& tom = AddDevice("Tom");
  for (engine::Device* d : {&mia, &ann, &tom}) ASSERT_NO_FATAL_FAILURE(Enter(*d));
  ASSERT_TRUE(Until([&] { return Client(mia).players().size() == 3 && Client(tom).players().size() == 3; }));
  const int tomActor = Client(tom).localActorNumber();

  // Event 101 from a player who is not the master client: the server refuses it.
  On(ann, [&] { Client(ann).RaiseEvent(PropertiesKeys::KickPlayerEvent, net::Value(), {tomActor}); });
  // A refusal changes nothing that could be waited for, and Until would return at once as Tom is
  // already in the room. A fixed time gives a wrongly relayed event the chance to arrive.
  Settle(0.5f);
  ASSERT_TRUE(Client(tom).inRoom());

  On(ann, [&] {
    Window(ann).ShowPlayerPopup(tomActor);
    Window(ann).KickVoteButton->Click();
  });
  ASSERT_TRUE(Until([&] { return Vote(mia).IsOpen && Vote(ann).IsOpen && Vote(tom).IsOpen; }));
  EXPECT_EQ(Window(mia).VotingText->text, "KICK 'Tom'?");
  EXPECT_EQ(Window(tom).TitleText->text, "VOTE BY: Ann");
  On(ann, [] { engine::Input::TapKey("F1"); });
  // Ann's ballot has to reach Mia's window before Mia votes. One yes among three players leaves
  // Tom in, and the second carries the vote.
  ASSERT_TRUE(Until([&] { return Window(mia).YesText->text == "1"; }));
  EXPECT_EQ(KickNotice(tom), 0);
  On(mia, [] { engine::Input::TapKey("F1"); });
  // The three effects reach three devices separately, so all are awaited before the notice and the
  // texts are read.
  ASSERT_TRUE(Until([&] { return !Client(tom).inRoom() && Client(mia).players().size() == 2 && !Vote(ann).IsOpen; }));
  EXPECT_EQ(KickNotice(tom), 1);
  EXPECT_EQ(Window(ann).VotingText->text, "Tom HAS BEEN KICKED!");
  EXPECT_EQ(Window(mia).VotingText->text, "Tom HAS BEEN KICKED!");
}

}  // namespace
