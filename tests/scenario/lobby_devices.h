// Devices in their lobbies' main menus over one embedded room service, stepped together on a
// clock of their own; the map scenes are empty stand-ins (joining a room loads one).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "accounts/login_pro_database.h"
#include "app/scenes/client_scenes.h"
#include "lobby/lobby.h"
#include "match/game_data.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui.h"
#include "platform/net/network_client.h"
#include "room/embedded.h"
#include "support/device_clock.h"

namespace scenario {

class LobbyDevices : public testing::Test {
 protected:
  static constexpr float kFrame = 0.02f;

  // `firstSeed`: the seed of the first device; each further one takes the next.
  explicit LobbyDevices(room::EmbeddedOptions options = {}, unsigned firstSeed = 1)
      : firstSeed_(firstSeed), service_([this] { return time_; }, std::move(options)) {}
  ~LobbyDevices() override { devices_.clear(); }

  template <class F>
  decltype(auto) On(engine::Device& device, F&& f) {
    engine::DeviceScope scope(device);
    return f();
  }
  static net::RoomClient& Client(engine::Device& device) { return device.System<net::NetworkClient>().client(); }
  vx_Lobby* Lobby(engine::Device& device) {
    return On(device, [] { return engine::FindObjectOfType<vx_Lobby>(true); });
  }

  // A device in the lobby's main menu, connected and in the service's lobby; `ticket`, when
  // given, signs it in to the room service.
  engine::Device& AddDevice(const std::string& name, const std::string& ticket = "") {
    engine::DeviceOptions options;
    options.name = name;
    options.seed = devices_.size() + firstSeed_;
    options.dataDir = VXFPS_DATA_DIR;
    devices_.push_back(std::make_unique<engine::Device>(options));
    engine::Device& device = *devices_.back();
    device.log().SetEchoLevel(engine::LogLevel::Off);
    engine::DeviceScope scope(device);
    service_.Attach(device);
    if (!ticket.empty()) Client(device).SetSignInTicket(ticket);
    if (vx_LoginProDataBase* settings = vx_LoginProDataBase::Instance()) settings->ForceLoginScene = false;
    device.scenes().RegisterScene("MainMenu", &BuildMainMenuScene);
    for (const SceneInfo& map : vx_GameData::LoadedOrDefaults().AllScenes)
      device.scenes().RegisterScene(map.RealSceneName, [](engine::Scene&) {});
    device.scenes().LoadScene("MainMenu");
    EnterLobby(device);
    return device;
  }
  void EnterLobby(engine::Device& device) {
    EXPECT_TRUE(Until([&] {
      return On(device, [&] { return Lobby(device) && Client(device).inLobby() && Lobby(device)->InMainMenu(); });
    }));
  }

  // Whether the device's screen shows the object.
  bool Shows(engine::Device& device, const engine::Handle<engine::GameObject>& object) {
    return On(device, [&] { return object && engine::IsVisible(*object); });
  }

  bool Until(const std::function<bool()>& condition, int maxFrames = 1500) { return clock_.Until(condition, maxFrames); }
  void Seconds(float seconds) { clock_.For(seconds, kFrame); }

  const unsigned firstSeed_;
  double time_ = 0;
  testsupport::DeviceClock clock_{[this] {
                                    time_ += kFrame;
                                    for (auto& device : devices_) {
                                      engine::DeviceScope scope(*device);
                                      device->Step(kFrame);
                                    }
                                  },
                                  1500};

  room::EmbeddedRoomService service_;
  std::vector<std::unique_ptr<engine::Device>> devices_;
};

}  // namespace scenario
