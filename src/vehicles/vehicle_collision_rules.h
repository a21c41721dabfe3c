// The arithmetic of a vehicle's impacts, apart from its component: how hard an impact is, what
// a player or bot that is run over takes, and when the vehicle hurts itself.
#pragma once

namespace vehicles {

struct ImpactSettings {
  float maxCollisionDamage = 90.0f;         // damage of an impact at or above deathlyImpactForce
  float minCollisionForceToDamage = 20.0f;  // impact speed the vehicle must exceed to hurt itself
  float deathlyImpactForce = 60.0f;         // impact speed of full damage
};

// The vehicle's mass times this is the run-over factor above 9 m/s.
inline constexpr float kPlayerDamageCoef = 0.0015f;
// Self-damage comes at most once in this many seconds.
inline constexpr float kSelfDamageSpacing = 0.5f;

// clamp(impactSpeed / deathlyImpactForce, 0, 1).
float ImpactFactor(float impactSpeed, const ImpactSettings& settings);
// The factor times maxCollisionDamage.
float ImpactDamage(float impactSpeed, const ImpactSettings& settings);

// What a player or bot hit by the vehicle takes: nothing while the vehicle goes 1 m/s or less,
// the impact damage below 9 m/s, the impact damage times mass × kPlayerDamageCoef from 9 m/s.
float RunOverDamage(float impactDamage, float vehicleSpeed, float vehicleMass);

// Whether an impact hurts the vehicle: its speed must exceed the threshold, 2.2 times higher for
// a contact from below (the dot product of the vehicle's down and the contact normal below −0.9).
bool ImpactHurtsVehicle(float impactSpeed, float downDotNormal, const ImpactSettings& settings);
// The health the vehicle is asked to lose for a hurting impact: the impact damage / 15, cut.
int VehicleImpactDamage(float impactDamage);

// The self-damage clock: an impact at `now` may hurt the vehicle when now > next; then the next
// one waits kSelfDamageSpacing.
struct SelfDamageClock {
  float next = 0.0f;
  bool Take(float now);
};

}  // namespace vehicles
