// Watches the round-trip time against the room's "MaxPing": every 5 seconds; at or above the
// limit a warning shows and the player is removed 11 seconds later unless the ping recovers.
#pragma once

#include "platform/engine/component.h"

class vx_PingCheck : public engine::Behaviour {
 public:
  void Start() override;

  static constexpr float CheckInterval = 5.0f;
  static constexpr float RemovalDelay = 11.0f;

 private:
  void Check();
  void RemoveForPing();
};
