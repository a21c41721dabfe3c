// One third-person weapon model on a remote copy: it replays the owner's shots (decals and
// effects only, never damage), knife strikes and grenade throws.
#pragma once

#include <optional>
#include <string>

#include "combat/bullet_data.h"
#include "match/gun_info.h"
#include "platform/engine/audio.h"
#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"

// What the replay needs of the first-person weapon it mirrors.
struct vx_MirroredGun {
  std::string BulletName;  // pool name of the bullet a shot takes
  float bulletSpeed = 300;
  float maxSpread = 4;
  engine::AudioClip FireSound;
};

class vx_NetworkGun : public engine::Behaviour {
 public:
  void Fire(engine::Vector3 hitPoint);
  void KnifeFire();
  void FireGrenade(float spread, engine::Vector3 position, engine::Quaternion rotation, engine::Vector3 angular);

  int GetWeaponID() const { return WeaponID; }
  // The catalogue record of the weapon; null without a catalogue.
  const vx_GunInfo* Info() const;

  std::optional<vx_MirroredGun> LocalGun;
  // Template of the grenade thrown in a replay.
  std::string Bullet;
  engine::Handle<engine::Transform> MuzzleFlash;
  // The grenade model, shown only while a grenade is loaded.
  engine::Handle<engine::GameObject> DesactiveOnOffAmmo;
  engine::Handle<engine::Transform> LeftHandPosition;
  engine::Handle<engine::AudioSource> Source;
  int WeaponID = 0;
  // The attachment line the owner chose for this weapon.
  std::string Attachments;
  BulletData m_BulletData;
  engine::Vector3 bulletPosition;
  engine::Quaternion bulletRotation;
  // Replays shown on this copy: shots, knife strikes and grenades.
  int ShotsShown = 0;
  int MuzzleFlashes = 0;

 private:
  void PlayFireSound();
  void SetUpShot(engine::GameObject& made);
};
