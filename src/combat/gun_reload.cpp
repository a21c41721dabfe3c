// vx_Gun: reloads (timed, and round by round with its cancel), ammunition kits.
#include "combat/gun.h"
#include "combat/gun_manager.h"
#include "platform/engine/audio.h"

void vx_Gun::SetAmmo(const GunAmmo& ammo) {
  bulletsLeft_ = ammo.bulletsLeft;
  numberOfClips = ammo.numberOfClips;
}

void vx_Gun::OnReload() {
  if (m_CanReload()) Reload(0);
}

void vx_Gun::Reload(float delay) {
  // reloadQueued_ covers the delay, when isReloading is still false, so a second call cannot start
  // a second routine.
  if (isReloading || reloadQueued_) return;
  reloadRoutine_ = StartCoroutine(ReloadRoutine(delay));
}

// Only the round-by-round loop reads this flag, between rounds, so a round being inserted is still
// added.
void vx_Gun::CancelReloading() { cancelReload_ = true; }

engine::Routine vx_Gun::ReloadRoutine(float delay) {
  reloadQueued_ = true;
  CanFire = false;
  isAimed = false;
  if (delay > 0) co_await engine::WaitForSeconds(delay);
  // A resumed reload may run with an empty reserve, since in Clips mode its magazine was already
  // spent when it first began.
  if (numberOfClips > 0 || inReloadMode) {
    isReloading = true;
    if (Info.Type == GunType::Shotgun || SplitReloadAnimation) {
      // Cleared so that a cancel left from earlier does not end this reload before its first
      // round.
      cancelReload_ = false;
      const int rounds = RoundByRoundCount(Ammo(), bulletsPerClip);
      if (const float start = PlayAnimation(vx_GunAnimations::ReloadStart); start > 0)
        co_await engine::WaitForSeconds(start);
      for (int round = 0; round < rounds && !cancelReload_; ++round) {
        if (gunManager_) gunManager_->HeadAnimation(3, 1);
        co_await engine::WaitForSeconds(PlayAnimation(vx_GunAnimations::ReloadInsert));
        AddBullet(1);
      }
      if (const float end = PlayAnimation(vx_GunAnimations::ReloadEnd); end > 0) co_await engine::WaitForSeconds(end);
      reloadQueued_ = false;
      FinishReload();
      co_return;
    }
    PlayAnimation(vx_GunAnimations::Reload);
    if (!SoundReloadByAnim && source_ && ReloadSound) source_->PlayOneShot(ReloadSound);
    GunAmmo ammo = Ammo();
    BeginTimedReload(ammo, AmmoType, inReloadMode);
    SetAmmo(ammo);
    co_await engine::WaitForSeconds(Info.ReloadTime);
    // The counts are read again after the wait, so that ammunition picked up meanwhile is not
    // overwritten by the older copy.
    ammo = Ammo();
    FinishTimedReload(ammo, AmmoType, bulletsPerClip);
    SetAmmo(ammo);
  }
  // An empty reserve also ends up here; without these resets the weapon would stay unable to fire
  // or to reload.
  UpdateUI();
  CanAim = true;
  isReloading = reloadQueued_ = false;
  CanFire = true;
  inReloadMode = false;
}

void vx_Gun::AddBullet(int n) {
  GunAmmo ammo = Ammo();
  ::AddBullet(ammo, AmmoType, n);
  SetAmmo(ammo);
  UpdateUI();
}

void vx_Gun::FinishReload() {
  GunAmmo ammo = Ammo();
  // This runs after a cancel too, so in Clips mode a reload cut short still costs its one
  // magazine.
  FinishRoundByRound(ammo, AmmoType);
  SetAmmo(ammo);
  CanAim = true;
  isReloading = false;
  CanFire = true;
  inReloadMode = false;
  UpdateUI();
}

void vx_Gun::OnPickUpAmmo(int bullets, int t_clips, int projectiles) {
  GunAmmo ammo = Ammo();
  const int added = PickUpAmmo(ammo, AmmoType, Info.Type, bulletsPerClip, maxNumberOfClips, bullets, t_clips, projectiles);
  SetAmmo(ammo);
  // In Bullets mode every weapon that takes ammunition says what the kit gave, also nothing.
  if (AmmoType == AmmunitionType::Bullets && Info.Type != GunType::Knife)
    Notice = "+" + std::to_string(added) + " " + Info.Name + (Info.Type == GunType::Grenade ? "" : " Bullets");
  UpdateUI();
}
