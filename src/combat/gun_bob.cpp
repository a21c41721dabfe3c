/*
 * Each physics step turns the controller's movement state into a phase step, advances the sway by
 * it, and plays and counts a footstep when the sine reaches the awaited foot's threshold.
 */
#include "combat/gun_bob.h"

#include "combat/first_person_controller.h"
#include "platform/engine/game_object.h"

namespace {
constexpr float kTwoPi = 2.0f * engine::Mathf::PI;
constexpr float kMovingSpeed = 0.1f;
}  // namespace

bool BobPhase::Advance(float bobSpeed, bool moving) {
  phase += bobSpeed;
  if (phase > kTwoPi) phase -= kTwoPi;
  if (!moving) return false;
  const float s = engine::Mathf::Sin(phase);
  // Flipping nextFoot makes a sine that stays past 0.97 for several ticks sound once.
  if ((nextFoot > 0 && s >= kStepPoint) || (nextFoot < 0 && s <= -kStepPoint)) {
    nextFoot = -nextFoot;
    return true;
  }
  return false;
}

void vx_GunBob::Awake() {
  if (!Controller) Controller = GetComponentInParent<vx_FirstPersonController>();
}

float vx_GunBob::BobSpeed() const {
  const vx_FirstPersonController* controller = Controller.get();
  if (!controller) return IdleSpeed;
  switch (controller->State) {
    case PlayerState::Walking: return controller->speed() * 0.06f * WalkMultiplier;
    case PlayerState::Running: return controller->speed() * 0.03f * RunMultiplier;
    default: return IdleSpeed;
  }
}

void vx_GunBob::OnFixedUpdate() {
  vx_FirstPersonController* controller = Controller.get();
  const bool moving = controller && !AnimationBob && controller->VelocityMagnitude > kMovingSpeed;
  if (Phase.Advance(BobSpeed(), moving)) {
    // controller cannot be null here: Advance returns true only when moving is true, which
    // requires a controller.
    ++Steps;
    controller->PlayFootStepAudio(true);
  }
}
