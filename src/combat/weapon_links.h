// What the weapons reach in other parts of the player and the scene through small interfaces:
// the weapon sync of the player object, the thrown projectile, the pick-up manager that drops
// weapons, the hit handlers of bots and vehicles, and the movement controller's state. The
// components that own these behaviours implement the interfaces; the weapons find them on the
// objects they touch and do nothing where none is present.
#pragma once

#include <cstdint>
#include <string>

#include "combat/bullet_data.h"
#include "match/match_types.h"
#include "platform/engine/math.h"

enum class GunType : std::int32_t;

// Reports the local weapon's actions for display on other devices.
class vx_WeaponSync {
 public:
  virtual ~vx_WeaponSync() = default;
  virtual void Firing(GunType type, engine::Vector3 aimPoint) = 0;
  virtual void FiringGrenade(float spread, engine::Vector3 position, engine::Quaternion rotation,
                             engine::Vector3 angular) = 0;
  virtual void SyncOffAmmoGrenade(bool active) = 0;
  // The player's weapons are blocked (waiting for players) or released.
  virtual void SetWeaponsBlocked(bool blocked) = 0;
};

// The projectile component of a thrown grenade's template.
class vx_ThrownProjectile {
 public:
  virtual ~vx_ThrownProjectile() = default;
  virtual void SetUp(const BulletData& data) = 0;
};

// Ammunition a dropped weapon carries: reserve and magazine.
struct ThrownAmmo {
  int reserve = 3;
  int magazine = 30;
};

// The scene's weapon pick-up manager: drops a weapon as a pick-up.
class vx_GunThrower {
 public:
  virtual ~vx_GunThrower() = default;
  virtual void TrownGun(int gunID, engine::Vector3 position, ThrownAmmo ammo, bool autoDestroy) = 0;
};

// A bot's health or hit box.
class vx_BotHitReceiver {
 public:
  virtual ~vx_BotHitReceiver() = default;
  virtual bool isAlive() const = 0;
  virtual Team BotTeam() const = 0;
  virtual void DoDamage(int damage, const std::string& weapon, engine::Vector3 from, int viewID, bool fromBot,
                        Team fromTeam) = 0;
};

// A vehicle's damage entry.
class vx_VehicleHitReceiver {
 public:
  virtual ~vx_VehicleHitReceiver() = default;
  virtual void CarDamage(int damage) = 0;
};

// The movement controller's state the weapons read.
class vx_MovementState {
 public:
  virtual ~vx_MovementState() = default;
  virtual bool isRunning() const = 0;
  virtual bool isCrouching() const = 0;
  // Added to the camera's field of view (running, sliding).
  virtual float FieldOfViewOffset() const = 0;
};
