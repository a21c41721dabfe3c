// Movement speeds with weapon weights, the stick's run threshold and the states it selects,
// and the fall damage of landings.
#include <gtest/gtest.h>

#include "combat/movement_rules.h"

namespace {

TEST(MovementSpeed, WeaponWeightIsSubtractedWithinTwoAndTen) {
  struct Case {
    float base;
    int weight;
    float expected;
  };
  for (const Case& c : {Case{4.5f, 1, 3.5f}, Case{8, 1, 7}, Case{4.5f, 9, 2}, Case{8, 9, 2}, Case{14, 1, 10},
                        Case{0, 1, 2}, Case{3, 0, 3}}) {
    EXPECT_FLOAT_EQ(SpeedWithWeight(c.base, c.weight), c.expected) << c.base << " - " << c.weight;
  }
}

TEST(MovementState, StickBeyondEightTenthsRunsAndSidewaysIsIdle) {
  struct Case {
    PlayerState from;
    engine::Vector2 stick;
    bool grounded;
    PlayerState expected;
  };
  const Case cases[] = {
      {PlayerState::Idle, {0, 0.8f}, true, PlayerState::Walking},   // 0.8 × 1.25 = 1: not above the threshold
      {PlayerState::Idle, {0, 0.81f}, true, PlayerState::Running},
      {PlayerState::Idle, {0, -1}, true, PlayerState::Walking},     // backwards walks
      {PlayerState::Walking, {1, 0}, true, PlayerState::Idle},      // pure sideways
      {PlayerState::Jumping, {1, 0}, false, PlayerState::Jumping},
      {PlayerState::Running, {0, 0}, true, PlayerState::Idle},
      {PlayerState::Running, {0, 0}, false, PlayerState::Running},  // no input in the air keeps the state
      {PlayerState::Jumping, {0, 0}, true, PlayerState::Jumping},
      {PlayerState::Crouching, {0, 1}, true, PlayerState::Crouching},
      {PlayerState::Climbing, {0, 1}, true, PlayerState::Climbing},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StateFromInput(c.from, ReadStick(c.stick), c.grounded), c.expected)
        << static_cast<int>(c.from) << " stick " << c.stick.x << "," << c.stick.y;
  }
}

TEST(FallDamage, HeightsAndTheShortFallRule) {
  const FallSettings defaults;
  struct Case {
    float start, landing, airTime;
    std::optional<float> expected;
  };
  const Case cases[] = {
      {3, 0, 1, std::nullopt},   // the safe height itself never hurts
      {6, 0, 1, 40.0f},
      {7.5f, 0, 1, 50.0f},
      {15, 0, 2, 100.0f},
      {20, 0, 2, 20.0f / 15 * 100},
      {30, 0, 0.4f, std::nullopt},  // 0.4 s or less never hurts
      {30, 0, 0.41f, 200.0f},
      {0, 5, 1, std::nullopt},   // landing above the start
  };
  for (const Case& c : cases) {
    const auto damage = FallDamageOf(defaults, c.start, c.landing, c.airTime);
    ASSERT_EQ(damage.has_value(), c.expected.has_value()) << c.start << " over " << c.airTime << " s";
    if (damage) {
      EXPECT_FLOAT_EQ(*damage, *c.expected);
    }
  }
  FallSettings off;
  off.FallDamage = false;
  EXPECT_FALSE(FallDamageOf(off, 30, 0, 2));
}

TEST(FallTracker, AJumpIsMeasuredFromItsApexAndADropFromTheEdge) {
  FallTracker jump;
  jump.LeaveGround(1, 0);
  for (float h : {1.5f, 3.0f, 7.0f, 6.0f, 2.0f}) jump.Track(h);
  EXPECT_EQ(jump.JumpDirection, 1);
  EXPECT_FLOAT_EQ(jump.FallStart(), 7);
  EXPECT_FLOAT_EQ(jump.HigherPointOnJump, 7);

  FallTracker drop;
  drop.LeaveGround(10, 0);
  for (float h : {9.5f, 6.0f, 2.0f}) drop.Track(h);
  EXPECT_EQ(drop.JumpDirection, -1);
  EXPECT_FLOAT_EQ(drop.FallStart(), 10);

  // A jump onto a higher ledge, landed while still rising, is measured from this jump, not from
  // the apex of an earlier one.
  jump.Land();
  jump.LeaveGround(0, 5);
  jump.Track(0.8f);
  EXPECT_FLOAT_EQ(jump.FallStart(), 0.8f);
}

}  // namespace
