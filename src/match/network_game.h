// Lives for the whole process: removes players from the room by custom event 101 and
// remembers why the local player last left a room (bad ping, inactivity) for the lobby.
#pragma once

#include "platform/engine/component.h"
#include "platform/net/room_client.h"

class vx_NetworkGame : public engine::Behaviour, private net::RoomCallbacks {
 public:
  // The device's instance, created (and kept across scene loads) on first use.
  static vx_NetworkGame& Instance();

  void OnEnable() override;
  void OnDisable() override;

  // Sends event 101 to that player alone; only the master client removes players.
  void KickPlayer(const net::Player& player);
  void OnPingKick() { hasPingKick = true; }
  void OnAFKKick() { hasAFKKick_ = true; }
  bool hasAFKKick() const { return hasAFKKick_; }
  void ClearKickFlags() { hasPingKick = false, hasAFKKick_ = false; }

  bool hasPingKick = false;

 private:
  void OnEvent(uint8_t code, const net::Value& content, int32_t senderActor) override;

  bool hasAFKKick_ = false;
};
