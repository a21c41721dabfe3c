// The vehicle's collisions, evaluated on the driver's client only: players and bots that are
// hit take damage that grows with the impact speed (and, from 9 m/s, with the vehicle's mass);
// hard impacts hurt the vehicle itself, at most once in half a second. Objects tagged
// "NonDamage" and the vehicle's own colliders are passed over, and an object hit counts once
// until it leaves the queue of recent hits (one leaves every second). The vehicle's own speed in
// the run-over damage is the speed it hit with, from before the physics step of the contact.
#pragma once

#include <deque>
#include <vector>

#include "platform/engine/audio.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "vehicles/collision_pause.h"
#include "vehicles/vehicle_collision_rules.h"

namespace physics {
class Collider;
class Rigidbody;
struct Collision;
}  // namespace physics
class vx_VehicleManager;

class vx_VehicleCollision final : public engine::Behaviour, public vx_CollisionPause {
 public:
  static constexpr const char* kNonDamageTag = "NonDamage";
  // The weapon name a bot's hit box is told for a vehicle's hit.
  static constexpr const char* kCarWeapon = "[Car]";

  float MaxCollisionDamage = 90.0f;
  float MinCollisionForceToDamage = 20.0f;
  float DeathlyImpactForce = 60.0f;
  bool DamagePlayersByCollision = true;
  engine::AudioClip CollisionAudio;
  std::vector<engine::Handle<physics::Collider>> LocalColliders;
  engine::Handle<vx_VehicleManager> Vehicle;
  // Earliest time of the next self-damage.
  float LastTime() const { return selfDamage_.next; }
  bool StopDetect() const { return stopDetect_; }
  void SetStopDetect(bool stop) override { stopDetect_ = stop; }
  // Mass × kPlayerDamageCoef.
  float damageOnPlayer() const { return damageOnPlayer_; }
  // Root objects hit recently.
  const std::deque<engine::Handle<engine::GameObject>>& cols() const { return cols_; }

  void Start() override;
  void FixedUpdate() override;
  void OnCollisionEnter(const physics::Collision& collision) override;

 private:
  vehicles::ImpactSettings Settings() const;
  bool IsOwnCollider(const physics::Collider* collider) const;
  bool RecentlyHit(const engine::GameObject& root) const;
  // Hurts a player or bot that was hit; true when the evaluation ends there (a player).
  bool HurtWhatWasHit(engine::GameObject& other, float impactDamage);
  void HurtSelf(const physics::Collision& collision, float impactSpeed);
  engine::Routine ClearHits();

  engine::Handle<physics::Rigidbody> rigidbody_;
  vehicles::SelfDamageClock selfDamage_;
  float damageOnPlayer_ = 0.0f;
  // The vehicle's speed going into the current physics step: its contacts are reported after the
  // solver, which has already slowed (or stopped) it against what it hit.
  float speedIntoStep_ = 0.0f;
  bool stopDetect_ = false;
  std::deque<engine::Handle<engine::GameObject>> cols_;
};
