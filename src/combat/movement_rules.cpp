/*
 * Computes movement states, weighted speeds and fall damage from plain values. An airborne phase
 * runs through FallTracker as LeaveGround, Track each frame, then Land. FallDamageOf turns the
 * measured drop and air time into damage.
 */
#include "combat/movement_rules.h"

using engine::Mathf;
using engine::Vector2;

// A base of 5 with a weight of 4 gives 1, which is raised to 2.
float SpeedWithWeight(float baseSpeed, int weaponWeight) {
  return Mathf::Clamp(baseSpeed - static_cast<float>(weaponWeight), 2.0f, 10.0f);
}

Vector2 ReadStick(Vector2 stick) { return {stick.x, stick.y * 1.25f}; }

PlayerState StateFromInput(PlayerState state, Vector2 input, bool grounded) {
  if (state == PlayerState::Climbing || state == PlayerState::Crouching) return state;
  if (input.x == 0 && input.y == 0) {
    return grounded && state != PlayerState::Jumping ? PlayerState::Idle : state;
  }
  if (input.y > kRunThreshold) return PlayerState::Running;
  if (input.y == 0) return state == PlayerState::Jumping ? state : PlayerState::Idle;
  return PlayerState::Walking;
}

std::optional<float> FallDamageOf(const FallSettings& settings, float fallStart, float landingHeight, float airTime) {
  if (!settings.FallDamage || airTime <= kMinHurtingFallTime) return std::nullopt;
  const float height = Mathf::Max(fallStart - landingHeight, 0.0f);
  // Beyond the free distance the whole drop counts: with the default settings 3 m costs nothing, 6
  // m costs 40.
  if (height <= settings.SafeFallDistance) return std::nullopt;
  return height / settings.DeathFallDistance * 100.0f;
}

void FallTracker::LeaveGround(float height, float now) {
  isFalling = true;
  PostGroundVerticalPos = height;
  fallingTime = now;
}

// Only an upward start moves the reference height, up to the apex; after a downward start it stays
// where the ground was left until Land clears the direction.
void FallTracker::Track(float height) {
  if (!isFalling || height == PostGroundVerticalPos) return;
  if (JumpDirection == 0) {
    JumpDirection = height > PostGroundVerticalPos ? 1 : -1;
    if (JumpDirection == 1) PostGroundVerticalPos = height;
  } else if (JumpDirection == 1) {
    if (height >= PostGroundVerticalPos)
      PostGroundVerticalPos = height;
    else
      HigherPointOnJump = PostGroundVerticalPos;
  }
}

void FallTracker::Land() {
  isFalling = false;
  JumpDirection = 0;
}
