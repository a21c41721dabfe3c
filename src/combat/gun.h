// One weapon in the local player's hands: fire modes and their routines (machine gun, pistol,
// shotgun, sniper, burst, knife, grenade and the quick knife and grenade), the fire schedule,
// spread, recoil kick, aiming, reloads in both ammunition modes, ammunition kits, the
// fire-mode switch and the weapon state. The weapon manager enables one at a time.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "combat/bullet_data.h"
#include "combat/gun_base.h"
#include "combat/gun_rules.h"
#include "platform/engine/audio.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"

namespace engine {
class Animator;
class AudioSource;
class Camera;
class GameObject;
class Transform;
}  // namespace engine

class vx_GunManager;
class vx_Recoil;
class vx_WeaponSync;
class vx_MovementState;

// Names of the weapon animation states; their lengths come from the weapon template's data.
struct vx_GunAnimations {
  static constexpr const char* Draw = "Draw";
  static constexpr const char* Hide = "Hide";
  static constexpr const char* Fire = "Fire";
  static constexpr const char* AimFire = "AimFire";
  static constexpr const char* Reload = "Reload";
  static constexpr const char* ReloadStart = "ReloadStart";
  static constexpr const char* ReloadInsert = "Insert";
  static constexpr const char* ReloadEnd = "ReloadEnd";
  static constexpr const char* Knife = "Knife";
  static constexpr const char* QuickKnife = "QuickKnife";
  static constexpr const char* Throw = "Throw";
  static constexpr const char* QuickThrow = "QuickThrow";
  // Not a state: the time into the throw clips at which the hand lets the grenade go.
  static constexpr const char* ThrowRelease = "ThrowRelease";
};

class vx_Gun : public vx_GunBase {
 public:
  void OnEnable() override;
  void OnDisable() override;
  void OnUpdate() override;

  // First-time set-up (once) and full set-up (magazine full, reserve counted in the ammunition
  // mode); the weapon manager runs both before the weapon is first drawn.
  void Initialize();
  void FullSetUp();

  void OnFire();
  void OnReload();
  void Reload(float delay);
  void CancelReloading();
  void DisableWeapon(bool isFastKill);
  void FastKnifeFire(std::function<void()> callback);
  void FastGrenadeFire(std::function<void()> callback);
  void OnPickUpAmmo(int bullets, int t_clips, int projectiles);
  void OnRoundEnd();
  void AddBullet(int n);
  void FinishReload();
  // The aim point; `position` and `rotation` receive the shot's start pose.
  engine::Vector3 GetBulletPosition(engine::Vector3& position, engine::Quaternion& rotation) const;
  void SwitchFireMode();

  float BaseSpread() const;
  bool m_CanFire() const;
  bool m_CanReload() const;
  bool m_CamAim() const;
  bool FireWhileRun() const;
  bool FireRatePassed() const;
  bool BlockAimFoV() const { return blockAimFoV_; }
  void SetBlockAimFoV(bool block) { blockAimFoV_ = block; }
  int CrosshairStyle() const;
  std::string FireModeLabel() const;

  // ---- settings
  float CrossHairScale = 8;
  std::string BulletName = "bullet";
  std::string grenade;  // projectile template thrown by a grenade
  engine::Handle<engine::Transform> muzzlePoint;
  engine::Vector3 AimPosition;
  bool CanAim = true;
  bool useSmooth = true;
  float AimSmooth = 10;
  float ShakeIntense = 0.03f;
  float AimFog = 50;
  bool CanAuto = true, CanSemi = true, CanSingle = true;
  int pelletsPerShot = 10;
  float delayForSecondFireSound = 0.45f;
  int roundsPerBurst = 3;
  float lagBetweenShots = 0.5f;
  std::vector<engine::Handle<engine::GameObject>> OnAmmoLauncher;
  bool ThrowByAnimation = false;
  float impactForce = 50;
  float bulletSpeed = 200;
  bool AutoReload = true;
  bool SplitReloadAnimation = false;
  int bulletsPerClip = 50;
  int numberOfClips = 5;
  int maxNumberOfClips = 10;
  float DelayFire = 0.85f;
  float baseSpread = 1, maxSpread = 4;
  float spreadPerSecond = 0.2f;
  float decreaseSpreadPerSec = 0.5f;
  float AimSwayAmount = 0.01f;
  float RecoilAmount = 5, RecoilSpeed = 2;
  bool SoundReloadByAnim = false;
  engine::AudioClip TakeSound, FireSound, DryFireSound, ReloadSound, ReloadSound2, ReloadSound3;

  // ---- state
  float spread = 1;
  float DefaultSpreat = 1, DefaultMaxSpread = 4;
  engine::Vector3 DefaultPos;
  float DefaultFog = 60;
  float CurrentFog = 60;
  engine::Vector3 CurrentPos;
  float nextFireTime = 0;
  bool isReloading = false;
  bool inReloadMode = false;
  bool CanFire = false;
  bool isBursting = false;
  bool grenadeFired = false;
  bool alreadyKnife = false;
  bool activeGrenade = true;
  bool m_enable = true;
  AmmunitionType AmmoType = AmmunitionType::Bullets;
  PlayerFPState FPState = PlayerFPState::Idle;
  BulletData BulletSettings;
  engine::Vector3 firePosition;
  engine::Quaternion fireRotation = engine::Quaternion::identity();
  // What the HUD shows for this weapon.
  std::string AmmoText;
  std::string Notice;
  // Shots fired by this weapon (bullets, pellets, strikes and throws), for the HUD and tests.
  int ShotsFired = 0;

 private:
  friend class vx_GunManager;

  GunAmmo Ammo() const { return {bulletsLeft_, numberOfClips}; }
  void SetAmmo(const GunAmmo& ammo);
  void FindPlayerParts();
  void UpdateUI();
  void InputUpdate();
  void AimUpdate();
  void SpreadUpdate();
  void GrenadeLauncherUpdate();
  bool Crouching() const;
  bool Running() const;
  void FireByType();
  template <class Shot>
  void FireOnSchedule(Shot shot);

  void AutoFire();
  void ShotgunFire();
  void SniperFire();
  // What every bullet or projectile of this weapon carries.
  void FillBulletSettings();
  void FireOneShot();
  void AfterShot(const char* animation, bool aimedFlash);
  float KnifeFire(bool quickFire);
  void GrenadeFire(bool fastFire);
  void FireOneProjectile(engine::Vector3 angular);
  void Kick() const;
  void Shake() const;
  void PlayFireSound() const;
  float PlayAnimation(const char* state) const;
  float AnimationLength(const char* state) const;
  // A reload cut short by holstering resumes at the next draw.
  void InterruptReload();

  engine::Routine DrawRoutine();
  engine::Routine ReloadRoutine(float delay);
  engine::Routine BurstRoutine();
  engine::Routine KnifeReset();
  engine::Routine ThrowRoutine(bool fastFire);
  // Seconds from the start of a throw to the grenade leaving the hand.
  float ReleaseDelay(bool fastFire) const;
  // The grenade leaves the hand: one projectile, one round less, the report to other devices.
  void ReleaseGrenade();
  engine::Routine FastKnifeRoutine(std::function<void()> callback);
  engine::Routine FastGrenadeRoutine(std::function<void()> callback);
  engine::Routine SecondFireSound();

  bool initialized_ = false;
  bool blockAimFoV_ = false;
  bool cancelReload_ = false;
  bool reloadQueued_ = false;
  engine::Coroutine reloadRoutine_;
  engine::Handle<engine::Transform> playerRoot_;
  engine::Handle<engine::Camera> playerCamera_;
  engine::Handle<vx_GunManager> gunManager_;
  engine::Handle<vx_Recoil> recoil_;
  engine::Handle<engine::Animator> animator_;
  engine::Handle<engine::AudioSource> source_;
  // A component of the player that implements an interface, with the interface's pointer found
  // once (a cross cast costs more than the frame's use of it); null once the component is gone.
  template <class T>
  struct InterfaceHandle {
    engine::Handle<engine::Component> component;
    T* as = nullptr;
    T* get() const { return component ? as : nullptr; }
  };
  // The components of the player that implement the weapon sync and the movement state.
  InterfaceHandle<vx_WeaponSync> sync_;
  InterfaceHandle<const vx_MovementState> movement_;
  vx_WeaponSync* Sync() const;
  const vx_MovementState* Movement() const;
};
