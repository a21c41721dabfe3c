// The arithmetic of one weapon, apart from its component: the fire schedule, spread, both
// ammunition modes' reloads and pick-ups, the fire-mode switch, the weapon state and the aim
// point. vx_Gun applies these to its own fields; tests check them directly.
#pragma once

#include <optional>

#include "match/gun_info.h"
#include "platform/engine/math.h"

// The weapon state sent to other devices.
enum class PlayerFPState : int { Idle = 0, Firing = 1, Reloading = 2, Aiming = 3, Running = 4, FireAiming = 9 };

// Fire schedule, shared by every weapon type: a weapon idle for longer than its fire rate starts
// one frame back, so the first frame after a pause fires one shot; then every slot of the
// schedule that has passed fires while rounds are loaded, so a long frame fires several.
void WakeFireSchedule(float& nextFireTime, float now, float deltaTime, float fireRate);
bool ShotDue(float nextFireTime, float now, int bulletsLeft);

struct SpreadSettings {
  float baseSpread = 1;
  float maxSpread = 4;
  float spreadPerSecond = 0.2f;
  float decreaseSpreadPerSec = 0.5f;
};
// The lower spread bound: the base, halved while crouching.
float BaseSpreadOf(float baseSpread, bool crouching);
// One frame of spread (the steps are per frame, not scaled by frame time).
float StepSpread(float spread, bool firing, bool crouching, const SpreadSettings& settings);

// Rounds in the magazine and the reserve (whole magazines in Clips mode, rounds in Bullets mode).
struct GunAmmo {
  int bulletsLeft = 0;
  int numberOfClips = 0;
};

// The reserve at set-up: numberOfClips magazines, counted in rounds in Bullets mode.
int InitialReserve(int numberOfClips, int bulletsPerClip, AmmunitionType mode);
// A timed reload: Clips mode spends a magazine when it starts (not when an interrupted reload
// resumes) and refills the magazine when it ends; Bullets mode moves only the missing rounds.
void BeginTimedReload(GunAmmo& ammo, AmmunitionType mode, bool resuming);
void FinishTimedReload(GunAmmo& ammo, AmmunitionType mode, int bulletsPerClip);
// The round-by-round reload: how many rounds it inserts, one insert, and its end.
int RoundByRoundCount(const GunAmmo& ammo, int bulletsPerClip);
void AddBullet(GunAmmo& ammo, AmmunitionType mode, int rounds);
void FinishRoundByRound(GunAmmo& ammo, AmmunitionType mode);

// An ammunition kit; returns what the notice reports as added (0: nothing to report).
int PickUpAmmo(GunAmmo& ammo, AmmunitionType mode, GunType type, int bulletsPerClip, int maxNumberOfClips,
               int bullets, int clips, int projectiles);
// The reserve of a thrown weapon in whole magazines.
int ReserveInClips(const GunAmmo& ammo, AmmunitionType mode, int bulletsPerClip);

// The fire-mode switch of Machinegun, Burst and Pistol; none when no other allowed mode exists
// or the type has no modes.
std::optional<GunType> NextFireMode(GunType type, bool canAuto, bool canSemi, bool canSingle);

PlayerFPState WeaponState(bool firing, bool reloading, bool aimed, bool running);

// Where a shot starts and what it aims at. A camera ray hit more than 5 m from the muzzle is
// shot from the muzzle towards the hit point; anything closer (or no hit) from the camera.
struct AimSolution {
  engine::Vector3 aimPoint;
  engine::Vector3 position;
  engine::Quaternion rotation;
};
inline constexpr float kMuzzleAimDistance = 5.0f;
AimSolution SolveAim(engine::Vector3 cameraPosition, engine::Vector3 cameraForward, engine::Quaternion parentRotation,
                     engine::Vector3 muzzlePoint, std::optional<engine::Vector3> cameraHit);
