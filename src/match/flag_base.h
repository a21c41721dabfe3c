// An object that a player picks up by touching it. The client that runs the touching body (the
// player's own, or the master client for a bot) asks every client (through a stored call, so
// late joiners replay it) to run the pick-up.
#pragma once

#include <cstdint>

#include "match/network_helper.h"
#include "platform/net/room_types.h"
#include "platform/net/rpc.h"

namespace physics {
class Collider;
}

class vx_FlagCarrier;

class vx_FlagBase : public vx_NetworkHelper {
 public:
  static constexpr net::Rpc<net::PlayerRef, std::int32_t> kOnPickup{"OnPickup"};

  void Awake() override;
  void OnTriggerEnter(physics::Collider& other) override;
  // A body touched the flag (its collider entered the flag's trigger).
  void Touch(engine::GameObject& toucher);

  virtual bool CanBePickedUpBy(const vx_FlagCarrier& player) const = 0;
  virtual void OnPickup(vx_FlagCarrier& player) = 0;

  static constexpr const char* kPlayerTag = "Player";
  static constexpr const char* kBotTag = "AI";

 protected:
  // After a pick-up ran on every client, on the client that sent it; `player` took the object.
  virtual void OnLocalPickup(vx_FlagCarrier& player) { (void)player; }
  // Whether `player` holds the object already: a second touch of the same body (a bot's several
  // hit boxes entering at once) is no new pick-up.
  virtual bool isCarriedBy(const vx_FlagCarrier& player) const {
    (void)player;
    return false;
  }

 private:
  // Whether this client decides the touches of `body`: the local player's, or a live bot's on
  // the master client.
  static bool isOwnToucher(const engine::Component& body);
  // "OnPickup"(player, view id of the touching player's object).
  void RpcOnPickup(net::PlayerRef player, std::int32_t viewId);
};
