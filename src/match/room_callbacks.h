// Relays the room service's room callbacks to any number of listeners as static events of
// the device, so that match components need not each subscribe to the room client.
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/device.h"
#include "platform/engine/event.h"
#include "platform/net/room_client.h"

class vx_RoomCallbacks : public engine::Behaviour, private net::RoomCallbacks {
 public:
  static inline engine::DeviceLocal<engine::Event<const net::Player&, const net::Table&>> PlayerPropertiesUpdate;
  static inline engine::DeviceLocal<engine::Event<const net::Player&>> PlayerLeftRoom;
  static inline engine::DeviceLocal<engine::Event<const net::Player&>> PlayerEnteredRoom;
  static inline engine::DeviceLocal<engine::Event<const net::Table&>> RoomPropertiesUpdate;
  static inline engine::DeviceLocal<engine::Event<>> LeftRoom;

  void OnEnable() override;
  void OnDisable() override;

 private:
  void OnPlayerPropertiesUpdate(const net::Player& player, const net::Table& changed) override;
  void OnPlayerLeftRoom(const net::Player& player) override;
  void OnPlayerEnteredRoom(const net::Player& player) override;
  void OnRoomPropertiesUpdate(const net::Table& changed) override;
  void OnLeftRoom() override;
};
