// The impact arithmetic of vehicles: impact damage, run-over damage with speed and mass, the
// self-damage thresholds and their spacing.
#include <gtest/gtest.h>

#include "vehicles/vehicle_collision_rules.h"

namespace {

using namespace vehicles;

TEST(VehicleImpact, DamageGrowsWithSpeedUpToTheDeathlyImpact) {
  const ImpactSettings defaults;
  struct Case {
    float speed, factor, damage;
  } cases[] = {{0, 0, 0}, {21, 0.35f, 31.5f}, {30, 0.5f, 45}, {44, 44.0f / 60, 66}, {60, 1, 90}, {200, 1, 90}};
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(ImpactFactor(c.speed, defaults), c.factor) << c.speed;
    EXPECT_FLOAT_EQ(ImpactDamage(c.speed, defaults), c.damage) << c.speed;
  }
}

TEST(VehicleImpact, RunOverDamageUsesTheMassFrom9MetresPerSecond) {
  const float a = ImpactDamage(30, {});
  struct Case {
    float vehicleSpeed, mass, damage;
  } cases[] = {
      {0.5f, 1500, 0},            // parked or creeping: nobody is hurt
      {1.0f, 1500, 0},
      {8, 1500, 45},              // below 9 m/s the mass plays no part
      {8.99f, 600, 45},
      {9, 1500, 45 * 2.25f},      // from 9 m/s: times mass × 0.0015
      {12, 1500, 101.25f},
      {12, 800, 45 * 1.2f},
      {12, 3000, 45 * 4.5f},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(RunOverDamage(a, c.vehicleSpeed, c.mass), c.damage) << c.vehicleSpeed << " m/s, " << c.mass << " kg";
}

TEST(VehicleImpact, SelfDamageThresholdIsHigherForContactsFromBelow) {
  const ImpactSettings defaults;
  // Head-on at 21: over 20, and the vehicle is asked to lose 31.5 / 15 → 2.
  EXPECT_TRUE(ImpactHurtsVehicle(21, 0.0f, defaults));
  EXPECT_EQ(VehicleImpactDamage(ImpactDamage(21, defaults)), 2);
  // Landing at 21 (the ground pushes up, against the vehicle's down): threshold 44.
  EXPECT_FALSE(ImpactHurtsVehicle(21, -1.0f, defaults));
  EXPECT_FALSE(ImpactHurtsVehicle(44, -1.0f, defaults));
  EXPECT_TRUE(ImpactHurtsVehicle(44.5f, -1.0f, defaults));
  EXPECT_EQ(VehicleImpactDamage(ImpactDamage(44.5f, defaults)), 4);
  // A slanted contact (−0.9 exactly) still counts as a side hit.
  EXPECT_TRUE(ImpactHurtsVehicle(21, -0.9f, defaults));
  // Exactly at the threshold is not over it.
  EXPECT_FALSE(ImpactHurtsVehicle(20, 0.0f, defaults));
  EXPECT_EQ(VehicleImpactDamage(ImpactDamage(60, defaults)), 6);
}

TEST(VehicleImpact, SelfDamageIsSpacedHalfASecond) {
  SelfDamageClock clock{10.0f};  // made at 10 s
  EXPECT_FALSE(clock.Take(10.0f));  // not after the creation time yet
  EXPECT_TRUE(clock.Take(10.1f));
  EXPECT_FALSE(clock.Take(10.4f));  // 0.3 s later: once only
  EXPECT_FALSE(clock.Take(10.6f));  // exactly 0.5 s later is not after it
  EXPECT_TRUE(clock.Take(10.61f));
}

}  // namespace
