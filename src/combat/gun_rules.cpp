/*
 * Works out a weapon's firing, spread, ammunition and aim from the arguments alone and keeps no
 * state, so the caller copies its counts in and stores them back. A timed reload is a Begin and
 * Finish pair; a round-by-round one is a count, up to that many AddBullet calls and one finish.
 * The same mode must be passed throughout, as it decides which step charges the reserve.
 */
#include "combat/gun_rules.h"

#include <algorithm>

using engine::Mathf;
using engine::Quaternion;
using engine::Vector3;

void WakeFireSchedule(float& nextFireTime, float now, float deltaTime, float fireRate) {
  // With a fire rate of 0.1, now 5.0, frame time 0.02 and the schedule at 4.2, 4.9 exceeds 4.2, so
  // it moves to 4.98 and one shot is due.
  if (now - fireRate > nextFireTime) nextFireTime = now - deltaTime;
}

bool ShotDue(float nextFireTime, float now, int bulletsLeft) { return nextFireTime < now && bulletsLeft >= 1; }

float BaseSpreadOf(float baseSpread, bool crouching) { return crouching ? baseSpread * 0.5f : baseSpread; }

float StepSpread(float spread, bool firing, bool crouching, const SpreadSettings& s) {
  if (firing)
    spread += crouching ? s.spreadPerSecond * 0.5f : s.spreadPerSecond;
  else
    spread -= s.decreaseSpreadPerSec;
  // The lower bound follows the stance at once: a crouched spread of 0.5 with base 1 becomes 1 on
  // the first standing frame.
  return Mathf::Clamp(spread, BaseSpreadOf(s.baseSpread, crouching), s.maxSpread);
}

int InitialReserve(int numberOfClips, int bulletsPerClip, AmmunitionType mode) {
  return mode == AmmunitionType::Bullets ? numberOfClips * bulletsPerClip : numberOfClips;
}

void BeginTimedReload(GunAmmo& ammo, AmmunitionType mode, bool resuming) {
  if (mode == AmmunitionType::Clips && !resuming) ammo.numberOfClips -= 1;
}

void FinishTimedReload(GunAmmo& ammo, AmmunitionType mode, int bulletsPerClip) {
  if (mode == AmmunitionType::Clips) {
    ammo.bulletsLeft = bulletsPerClip;
    return;
  }
  // With a magazine of 30, 12 loaded and 10 in reserve, 18 are missing but 10 move, leaving 22 and
  // 0.
  const int moved = std::min(bulletsPerClip - ammo.bulletsLeft, ammo.numberOfClips);
  ammo.bulletsLeft += moved;
  ammo.numberOfClips -= moved;
}

int RoundByRoundCount(const GunAmmo& ammo, int bulletsPerClip) {
  // The zero floor covers a magazine holding more than bulletsPerClip, which would give a negative
  // count.
  return std::max(0, std::min(bulletsPerClip - ammo.bulletsLeft, ammo.numberOfClips));
}

void AddBullet(GunAmmo& ammo, AmmunitionType mode, int rounds) {
  if (mode == AmmunitionType::Bullets) ammo.numberOfClips -= rounds;
  ammo.bulletsLeft += rounds;
}

void FinishRoundByRound(GunAmmo& ammo, AmmunitionType mode) {
  if (mode == AmmunitionType::Clips) ammo.numberOfClips -= 1;
}

int PickUpAmmo(GunAmmo& ammo, AmmunitionType mode, GunType type, int bulletsPerClip, int maxNumberOfClips,
               int bullets, int clips, int projectiles) {
  if (type == GunType::Knife) return 0;
  if (mode == AmmunitionType::Clips) {
    if (ammo.numberOfClips >= maxNumberOfClips) return 0;
    const int before = ammo.numberOfClips;
    // With 4 magazines, a maximum of 5 and a kit of 3, the reserve becomes 5 and 1 is returned.
    ammo.numberOfClips = std::min(ammo.numberOfClips + clips, maxNumberOfClips);
    return ammo.numberOfClips - before;
  }
  const int added = type == GunType::Grenade ? projectiles : bulletsPerClip * clips + bullets;
  ammo.numberOfClips += added;
  return added;
}

int ReserveInClips(const GunAmmo& ammo, AmmunitionType mode, int bulletsPerClip) {
  // Loose rounds are dropped: 70 rounds at 30 per magazine count as 2. The size test avoids
  // dividing by zero.
  if (mode == AmmunitionType::Bullets) return bulletsPerClip > 0 ? ammo.numberOfClips / bulletsPerClip : 0;
  return ammo.numberOfClips;
}

std::optional<GunType> NextFireMode(GunType type, bool canAuto, bool canSemi, bool canSingle) {
  // The cycle runs Machinegun, Burst, Pistol and round again, passing over a mode that is not
  // allowed.
  switch (type) {
    case GunType::Machinegun:
      if (canSemi) return GunType::Burst;
      if (canSingle) return GunType::Pistol;
      return std::nullopt;
    case GunType::Burst:
      if (canSingle) return GunType::Pistol;
      if (canAuto) return GunType::Machinegun;
      return std::nullopt;
    case GunType::Pistol:
      if (canAuto) return GunType::Machinegun;
      if (canSemi) return GunType::Burst;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

PlayerFPState WeaponState(bool firing, bool reloading, bool aimed, bool running) {
  // Reloading wins over firing: both of the first tests require that no reload is running.
  if (firing && !reloading) return aimed ? PlayerFPState::FireAiming : PlayerFPState::Firing;
  if (aimed && !firing && !reloading) return PlayerFPState::Aiming;
  if (reloading) return PlayerFPState::Reloading;
  if (running && !firing) return aimed ? PlayerFPState::Idle : PlayerFPState::Running;
  return PlayerFPState::Idle;
}

AimSolution SolveAim(Vector3 cameraPosition, Vector3 cameraForward, Quaternion parentRotation, Vector3 muzzlePoint,
                     std::optional<Vector3> cameraHit) {
  // These values stand for a near hit as well, so aimPoint is then the point 100 units ahead and
  // not the hit itself.
  AimSolution aim{cameraPosition + cameraForward * 100.0f, cameraPosition, parentRotation};
  if (cameraHit && Vector3::Distance(*cameraHit, muzzlePoint) > kMuzzleAimDistance) {
    aim.aimPoint = *cameraHit;
    aim.position = muzzlePoint;
    aim.rotation = Quaternion::LookRotation(*cameraHit - muzzlePoint);
  }
  return aim;
}
