/*
 * Passes weapon events on to the player's sync component, unchanged and without keeping state.
 * Awake finds that component among the parents unless one is already assigned; while there is
 * none, each event is dropped silently.
 */
#include "combat/sync_weapon.h"

#include "combat/player_sync.h"
#include "platform/engine/game_object.h"

void vx_SyncWeapon::Awake() {
  if (!PlayerSync) PlayerSync = GetComponentInParent<vx_PlayerSync>();
}

void vx_SyncWeapon::Firing(GunType m_type, engine::Vector3 hitPosition) {
  if (PlayerSync) PlayerSync->IsFire(m_type, hitPosition);
}

void vx_SyncWeapon::FiringGrenade(float m_spread, engine::Vector3 position, engine::Quaternion rotation,
                                  engine::Vector3 angular) {
  if (PlayerSync) PlayerSync->IsFireGrenade(m_spread, position, rotation, angular);
}

void vx_SyncWeapon::SyncOffAmmoGrenade(bool active) {
  if (PlayerSync) PlayerSync->SetActiveGrenade(active);
}

void vx_SyncWeapon::SetBlockWeapon(bool isBlock) {
  if (PlayerSync) PlayerSync->SetWeaponBlocked(isBlock);
}
