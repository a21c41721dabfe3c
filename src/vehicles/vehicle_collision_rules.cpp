/*
 * Plain functions of their arguments plus one small clock. ImpactFactor maps a speed to 0..1,
 * ImpactDamage scales it, and the results feed the run-over and self-damage rules; only
 * SelfDamageClock::Take changes state.
 */
#include "vehicles/vehicle_collision_rules.h"

#include <algorithm>

namespace vehicles {

float ImpactFactor(float impactSpeed, const ImpactSettings& settings) {
  // Without a positive full-damage speed there is nothing to divide by, so any movement counts as
  // a full impact.
  if (settings.deathlyImpactForce <= 0.0f) return impactSpeed > 0.0f ? 1.0f : 0.0f;
  return std::clamp(impactSpeed / settings.deathlyImpactForce, 0.0f, 1.0f);
}

float ImpactDamage(float impactSpeed, const ImpactSettings& settings) {
  return ImpactFactor(impactSpeed, settings) * settings.maxCollisionDamage;
}

float RunOverDamage(float impactDamage, float vehicleSpeed, float vehicleMass) {
  if (vehicleSpeed <= 1.0f) return 0.0f;
  if (vehicleSpeed * vehicleSpeed < 81.0f) return impactDamage;
  return impactDamage * vehicleMass * kPlayerDamageCoef;
}

bool ImpactHurtsVehicle(float impactSpeed, float downDotNormal, const ImpactSettings& settings) {
  float threshold = settings.minCollisionForceToDamage;
  // With the default threshold of 20, such a contact must exceed 44.
  if (downDotNormal < -0.9f) threshold *= 2.2f;
  return impactSpeed > threshold;
}

int VehicleImpactDamage(float impactDamage) { return static_cast<int>(impactDamage / 15.0f); }

bool SelfDamageClock::Take(float now) {
  if (!(now > next)) return false;
  next = now + kSelfDamageSpacing;
  return true;
}

}  // namespace vehicles
