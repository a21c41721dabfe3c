/*
 * Replays another player's shots on this device from the values passed in. Each replay refills
 * m_BulletData and hands it to the spawned object through SetUpShot, then plays the sound. Bullets
 * come from the shared pool, while grenades are instantiated afresh from their template.
 */
#include "combat/network_gun.h"

#include "combat/bullet.h"
#include "combat/object_pooling.h"
#include "combat/weapon_links.h"
#include "match/find_interface.h"
#include "match/game_data.h"
#include "platform/engine/game_object.h"
#include "platform/engine/random.h"
#include "platform/engine/resources.h"
#include "platform/physics/rigidbody.h"

const vx_GunInfo* vx_NetworkGun::Info() const {
  const vx_GameData* data = vx_GameData::Instance();
  return data ? &data->GetWeapon(WeaponID) : nullptr;
}

void vx_NetworkGun::PlayFireSound() {
  engine::AudioSource* source = Source.get();
  if (!source || !LocalGun || !LocalGun->FireSound) return;
  source->panStereo = engine::Random::Range(1.0f, 1.5f);
  source->PlayOneShot(LocalGun->FireSound);
}

// The object may carry a bullet, a thrown projectile or neither; whichever is present receives the
// same data.
void vx_NetworkGun::SetUpShot(engine::GameObject& made) {
  if (auto* bullet = made.GetComponent<vx_Bullet>()) bullet->SetUp(m_BulletData);
  if (auto* projectile = GetInterface<vx_ThrownProjectile>(made)) projectile->SetUp(m_BulletData);
}

void vx_NetworkGun::Fire(engine::Vector3 hitPoint) {
  if (!LocalGun) return;
  ++ShotsShown;
  bulletPosition = transform().position();
  // Without a muzzle flash the shot starts at the weapon's own position.
  if (engine::Transform* flash = MuzzleFlash.get()) {
    ++MuzzleFlashes;
    bulletPosition = flash->position();
  }
  bulletRotation = engine::Quaternion::LookRotation(hitPoint - bulletPosition);
  // Starting from a fresh record keeps the spread of an earlier grenade out of this shot.
  m_BulletData = BulletData{};
  m_BulletData.Speed = LocalGun->bulletSpeed;
  // The recorded position is that of the root object, not the muzzle the bullet leaves from.
  m_BulletData.Position = transform().root().position();
  m_BulletData.isNetwork = true;
  m_BulletData.WeaponID = WeaponID;
  // The bullet comes from the scene's pool, as the owner's does.
  if (vx_ObjectPooling* pool = vx_ObjectPooling::Instance(); pool && !LocalGun->BulletName.empty())
    if (engine::GameObject* bullet = pool->Instantiate(LocalGun->BulletName, bulletPosition, bulletRotation))
      SetUpShot(*bullet);
  PlayFireSound();
}

void vx_NetworkGun::KnifeFire() {
  ++ShotsShown;
  PlayFireSound();
}

void vx_NetworkGun::FireGrenade(float spread, engine::Vector3 position, engine::Quaternion rotation,
                                engine::Vector3 angular) {
  // Both the mirrored gun and a template are required; otherwise the throw is neither shown nor
  // counted.
  if (!LocalGun || Bullet.empty()) return;
  ++ShotsShown;
  engine::GameObject* grenade = engine::Instantiate(Bullet, position, rotation);
  if (!grenade) return;
  m_BulletData = BulletData{};
  m_BulletData.MaxSpread = LocalGun->maxSpread;
  m_BulletData.Spread = spread;
  m_BulletData.Speed = LocalGun->bulletSpeed;
  m_BulletData.Position = transform().root().position();
  m_BulletData.WeaponID = WeaponID;
  m_BulletData.isNetwork = true;
  // The spin is passed in rather than computed here, so the replay tumbles with the caller's
  // value.
  if (auto* body = grenade->GetComponent<physics::Rigidbody>()) body->SetAngularVelocity(angular);
  SetUpShot(*grenade);
  PlayFireSound();
}
