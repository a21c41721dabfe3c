#pragma once
// Devices that play a match together over the embedded room service, on one simulation clock.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/scenes/match_scene.h"
#include "match/game_manager.h"
#include "match/room_menu.h"
#include "match/room_settings.h"
#include "match/round_time.h"
#include "match/ui_references.h"
#include "match/properties_keys.h"
#include "platform/engine/device.h"
#include "platform/engine/scene.h"
#include "platform/map/map_loader.h"
#include "support/device_clock.h"
#include "platform/net/network_client.h"
#include "room/embedded.h"

namespace scenario {

// The test arena of data/maps as the file has it (with one Heavy vehicle parked on the open
// ground north of the obstacle at (-6, 14), facing east).
inline map::MapData ArenaWithItsVehicle() {
  map::Result<map::MapData> loaded = map::LoadMapFile(std::string(VXFPS_DATA_DIR) + "/maps/test_arena.json");
  if (!loaded) throw std::runtime_error(loaded.error().text());
  return *loaded;
}

// The test arena of data/maps, without vehicles: two spawn points per team around x = -15 (Delta) and x = 15
// (Recon) with a scatter of 2 m, a neutral one, two flags with their capture zones.
inline const map::MapData& Arena() {
  static const map::MapData arena = [] {
    map::MapData loaded = ArenaWithItsVehicle();
    loaded.vehicles.clear();  // vehicle tests park their own
    return loaded;
  }();
  return arena;
}

class MatchFixture : public ::testing::Test {
 protected:
  static constexpr float kFrame = 0.02f;
  static constexpr const char* kScene = "Arena";

  MatchFixture() : MatchFixture(room::EmbeddedOptions{}) {}
  explicit MatchFixture(room::EmbeddedOptions options) : service_([this] { return time_; }, std::move(options)) {}

  ~MatchFixture() override {
    devices_.clear();
  }

  engine::Device& AddDevice(const std::string& nick) {
    engine::DeviceOptions options;
    options.name = nick;
    options.seed = devices_.size() + 1;
    options.dataDir = VXFPS_DATA_DIR;
    devices_.push_back(std::make_unique<engine::Device>(options));
    engine::Device& device = *devices_.back();
    engine::DeviceScope scope(device);
    service_.Attach(device);
    RegisterMatchScene(device.scenes(), kScene, Arena());
    net::RoomClient& client = Client(device);
    client.SetNickName(nick);
    client.ConnectToRegion("eu", "1.0", "user-" + nick);
    Until([&] { return client.state() == net::ClientState::ConnectedToMaster; });
    return device;
  }

  static net::RoomClient& Client(engine::Device& device) { return device.System<net::NetworkClient>().client(); }

  // Holds the message queue back from the moment the room is joined, as the lobby does, so
  // that what the room replays reaches the match scene rather than the scene before it.
  struct HoldQueueOnJoin : net::RoomCallbacks {
    explicit HoldQueueOnJoin(net::RoomClient& c) : client(c) { client.AddCallbackTarget(this); }
    ~HoldQueueOnJoin() override { client.RemoveCallbackTarget(this); }
    void OnJoinedRoom() override { client.SetMessageQueueRunning(false); }
    net::RoomClient& client;
  };

  // Creates (first device) or joins the room, then loads the match scene.
  void Enter(engine::Device& device, const net::Table& roomProperties = {}) {
    net::RoomClient& client = Client(device);
    HoldQueueOnJoin hold(client);
    {
      engine::DeviceScope scope(device);
      if (devices_.front().get() == &device) {
        net::RoomOptions options;
        options.maxPlayers = 8;
        options.customRoomProperties = roomProperties;
        client.CreateRoom("match", options);
      } else {
        client.JoinRoom("match");
      }
    }
    Until([&] { return client.inRoom(); });
    engine::DeviceScope scope(device);
    device.scenes().LoadScene(kScene);
  }

  void Step(int frames = 1) { clock_.Ticks(frames); }
  void Seconds(float seconds) { Step(static_cast<int>(seconds / kFrame + 0.5f)); }
  bool Until(const std::function<bool()>& condition, int maxFrames = 3000) { return clock_.Until(condition, maxFrames); }

  template <class F>
  decltype(auto) On(engine::Device& device, F&& f) {
    engine::DeviceScope scope(device);
    return f();
  }
  template <class T>
  T* Find(engine::Device& device) {
    return On(device, [] { return engine::FindObjectOfType<T>(true); });
  }

  static net::Table TeamRoom(const char* mode, int seconds, int maxKills, int rounds = 0) {
    return {{PropertiesKeys::RoomGameMode, net::Value(mode)},     {PropertiesKeys::TimeRoom, net::Value(seconds)},
            {PropertiesKeys::RoomMaxKills, net::Value(maxKills)}, {PropertiesKeys::GamePerRounds, net::Value(rounds)},
            {PropertiesKeys::AutoTeam, net::Value(false)},        {PropertiesKeys::CustomSceneName, net::Value("Warehouses")}};
  }

  // The match components of a device's scene.
  vx_GameManager& Manager(engine::Device& d) { return *Find<vx_GameManager>(d); }
  vx_RoundTime& Clock(engine::Device& d) { return *Find<vx_RoundTime>(d); }
  vx_RoomSettings& Settings(engine::Device& d) { return *Find<vx_RoomSettings>(d); }
  vx_RoomMenu& Menu(engine::Device& d) { return *Find<vx_RoomMenu>(d); }
  vx_UIReferences& Hud(engine::Device& d) { return *Find<vx_UIReferences>(d); }
  // The team menu's button: 1 Delta, 2 Recon, 0 free-for-all.
  void JoinTeam(engine::Device& d, int id) {
    On(d, [&] { Hud(d).JoinTeam(id); });
  }
  // Both devices in the room, in their teams, the match playing and both spawned.
  void StartMatch(engine::Device& first, engine::Device& second, const net::Table& room, int firstTeam = 1,
                  int secondTeam = 2) {
    Enter(first, room);
    Step(5);
    Enter(second);
    Step(10);
    JoinTeam(first, firstTeam);
    JoinTeam(second, secondTeam);
    ASSERT_TRUE(Until([&] { return Manager(second).GameMatchState == MatchState::Playing; }));
    Seconds(3.5f);  // "RpcStartTime"(3) spawns both
    ASSERT_TRUE(Manager(first).OurPlayer && Manager(second).OurPlayer);
  }

  double time_ = 0;
  // One frame of every device.
  testsupport::DeviceClock clock_{[this] {
                                    time_ += kFrame;
                                    for (auto& device : devices_) device->Step(kFrame);
                                  },
                                  3000};
  room::EmbeddedRoomService service_;
  std::vector<std::unique_ptr<engine::Device>> devices_;
};

}  // namespace scenario
