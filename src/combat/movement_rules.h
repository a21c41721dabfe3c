// The arithmetic of the movement controller, apart from its component: speeds with the weight
// of the weapon in hand, the stick's run threshold and the state it selects, and the fall
// damage of a landing. vx_FirstPersonController applies these; tests check them directly.
#pragma once

#include <optional>

#include "combat/player_state.h"
#include "platform/engine/math.h"

// The stored speed: the base speed less the weapon's weight, kept within 2 … 10 m/s.
float SpeedWithWeight(float baseSpeed, int weaponWeight);

// The stick as the controller reads it: the forward travel is scaled by 1.25, so a push
// beyond 0.8 of the travel reads above 1, the run threshold.
engine::Vector2 ReadStick(engine::Vector2 stick);
inline constexpr float kRunThreshold = 1.0f;

// The state the stick selects. Climbing and Crouching are never changed here; with no input
// only a grounded player that is not jumping becomes Idle; pure sideways movement is Idle
// unless jumping.
PlayerState StateFromInput(PlayerState state, engine::Vector2 input, bool grounded);

struct FallSettings {
  bool FallDamage = true;
  float SafeFallDistance = 3;
  float DeathFallDistance = 15;
};

// Airborne phases no longer than this never hurt, whatever their height.
inline constexpr float kMinHurtingFallTime = 0.4f;

// The damage a landing asks for, or none. `fallStart` is the height the fall is measured from
// (the apex of a jump, or where the ground was left for a fall that went down first);
// `airTime` is the time since the ground was left.
std::optional<float> FallDamageOf(const FallSettings& settings, float fallStart, float landingHeight, float airTime);

// How the airborne phase is tracked from frame to frame: which way the player went first and
// the height a landing is measured from.
struct FallTracker {
  bool isFalling = false;
  // The height the ground was left at; during an upward jump the highest height so far.
  float PostGroundVerticalPos = 0;
  // 0 not yet known, 1 went up first, -1 went down first.
  int JumpDirection = 0;
  // The apex of the last upward jump.
  float HigherPointOnJump = 0;
  float fallingTime = 0;

  void LeaveGround(float height, float now);
  void Track(float height);
  // The height the landing is measured from.
  float FallStart() const { return PostGroundVerticalPos; }
  void Land();
};
