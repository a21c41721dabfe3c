/*
 * Runs several engine devices against one embedded room service, with time that moves only when a
 * test steps it. Connected creates a device and waits for the master server; InRoom builds on that
 * and brings the device into a shared room. Step advances the clock that the service reads and
 * then steps the devices, while Until and Settle repeat it through the device clock.
 */
#pragma once
// Several devices in one process on one simulated clock, served by the embedded room
// service.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/net/network_client.h"
#include "platform/net/network_view.h"
#include "room/embedded.h"
#include "support/device_clock.h"

namespace nettest {

class World {
 public:
  explicit World(net::LinkConditions link = {}) : service_([this] { return now_; }, Options(link)) {}

  // A device attached to the service, connected to the master server.
  engine::Device& Connected(const std::string& name) {
    engine::DeviceOptions options;
    options.name = name;
    // Held by pointer so that the references given to tests stay valid when the vector grows.
    devices_.push_back(std::make_unique<engine::Device>(options));
    engine::Device& device = *devices_.back();
    service_.Attach(device);
    engine::DeviceScope scope(device);
    net::Client().SetNickName(name);
    net::Client().ConnectToRegion("eu", "1.0", "user-" + name);
    Until([&] { return Client(device).state() == net::ClientState::ConnectedToMaster; });
    return device;
  }
  // A connected device in the room "r" (created by the first one to come).
  engine::Device& InRoom(const std::string& name) {
    engine::Device& device = Connected(name);
    // Connected has already added this device, so a size of 1 means that it is alone and has to
    // create the room.
    bool first = devices_.size() == 1;
    if (first) {
      net::RoomOptions options;
      options.maxPlayers = 8;
      Client(device).CreateRoom("r", options);
    } else {
      Client(device).JoinRoom("r");
    }
    Until([&] { return Client(device).inRoom(); });
    Settle();
    return device;
  }
  // Destroys the device, so references to it and to its objects must not be used afterwards.
  void Remove(engine::Device& device) {
    std::erase_if(devices_, [&](const auto& d) { return d.get() == &device; });
  }

  static net::RoomClient& Client(engine::Device& device) { return device.System<net::NetworkClient>().client(); }

  void Step(double dt = 0.01) {
    // Time moves first, so the devices and the service see the new time during this step.
    now_ += dt;
    for (auto& device : devices_) device->Step(static_cast<float>(dt));
  }
  bool Until(const std::function<bool()>& condition, int maxSteps = 3000) { return clock_.Until(condition, maxSteps); }
  void Settle(int steps = 20) { clock_.Ticks(steps); }
  double now() const { return now_; }
  room::EmbeddedRoomService& service() { return service_; }

 private:
  static room::EmbeddedOptions Options(net::LinkConditions link) {
    room::EmbeddedOptions options;
    options.link = link;
    return options;
  }

  double now_ = 0;
  testsupport::DeviceClock clock_{[this] { Step(); }, 3000};
  room::EmbeddedRoomService service_;  // outlives the devices
  std::vector<std::unique_ptr<engine::Device>> devices_;
};

}  // namespace nettest
