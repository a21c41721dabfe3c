// An object that a player picks up by touching it. The touching player's own client asks
// every client (through a stored call, so late joiners replay it) to run the pick-up.
#pragma once

#include <cstdint>

#include "match/network_helper.h"
#include "platform/net/room_types.h"

namespace physics {
class Collider;
}

class vx_FlagCarrier;

class vx_FlagBase : public vx_NetworkHelper {
 public:
  void Awake() override;
  void OnTriggerEnter(physics::Collider& other) override;
  // A body touched the flag (its collider entered the flag's trigger).
  void Touch(engine::GameObject& toucher);

  virtual bool CanBePickedUpBy(const vx_FlagCarrier& player) const = 0;
  virtual void OnPickup(vx_FlagCarrier& player) = 0;

 protected:
  // After a pick-up ran on every client, on the client whose local player sent it.
  virtual void OnLocalPickup() {}

 private:
  // "OnPickup"(player, view id of the touching player's object).
  void RpcOnPickup(net::PlayerRef player, std::int32_t viewId);
};
