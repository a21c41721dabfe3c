// A bot body's animation parameters, from the motion of the body on every device: "Speed" and
// the local "Vertical" and "Horizontal" components of the velocity. The agent writes "Crouch"
// and "UpperState" itself.
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"

namespace engine {
class Animator;
}

class vx_AIAnimation : public engine::Behaviour {
 public:
  // Upper body states: the weapon raised to fire, or lowered.
  static constexpr int kUpperAiming = 1;
  static constexpr int kUpperLowered = 4;

  void Awake() override;
  // The body's velocity of this frame (the navigation agent's on the master, the stream's elsewhere).
  void SetVelocity(engine::Vector3 velocity);
  void OnDeath();

  engine::Handle<engine::Animator> Animator;
};
