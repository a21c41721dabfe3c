// A bot body's animation parameters and footsteps, from the motion of the body on every device:
// "Speed" and the local "Vertical" and "Horizontal" components of the velocity, and a step
// sound at a walking or running pace while the body moves. The agent writes "Crouch" and
// "UpperState" itself.
#pragma once

#include <optional>
#include <vector>

#include "platform/engine/audio.h"
#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"

namespace engine {
class Animator;
class AudioSource;
}  // namespace engine

class vx_AIAnimation : public engine::Behaviour {
 public:
  // Upper body states: the weapon raised to fire, or lowered.
  static constexpr int kUpperAiming = 1;
  static constexpr int kUpperLowered = 4;
  // Slower than this makes no steps; faster than the run speed steps at the running pace.
  static constexpr float kStepSpeed = 1.0f;
  static constexpr float kRunSpeed = 5.0f;
  static constexpr float kWalkPace = 0.6f;
  static constexpr float kRunPace = 0.45f;

  void Awake() override;
  // The body's velocity of this frame (the navigation agent's on the master, the stream's elsewhere).
  void SetVelocity(engine::Vector3 velocity);
  void OnDeath();

  engine::Handle<engine::Animator> Animator;
  engine::Handle<engine::AudioSource> FootSteps;
  std::vector<engine::AudioClip> FootStepClips;

 private:
  void PlayFootSteps(float speed);

  // The parameters last written, and to which animator.
  struct Written {
    const engine::Animator* animator;
    float speed, vertical, horizontal;
  };
  std::optional<Written> written_;
  float stepTime_ = 0;
  std::size_t nextClip_ = 0;
};
