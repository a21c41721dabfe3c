// The relay between the owner's weapons and the player's state stream and calls: on the
// weapon manager's object, it forwards every shot, throw, grenade visibility and weapon block
// to vx_PlayerSync.
#pragma once

#include "match/gun_info.h"
#include "combat/weapon_links.h"
#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"

class vx_PlayerSync;

class vx_SyncWeapon : public engine::Behaviour, public vx_WeaponSync {
 public:
  void Awake() override;

  void Firing(GunType m_type, engine::Vector3 hitPosition) override;
  void FiringGrenade(float m_spread, engine::Vector3 position, engine::Quaternion rotation,
                     engine::Vector3 angular) override;
  void SyncOffAmmoGrenade(bool active) override;
  void SetBlockWeapon(bool isBlock);
  void SetWeaponsBlocked(bool blocked) override { SetBlockWeapon(blocked); }

  engine::Handle<vx_PlayerSync> PlayerSync;
};
