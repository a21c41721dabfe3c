// vx_Gun: the fire button, the fire schedule and every fire routine.
#include <algorithm>

#include "combat/body_part.h"
#include "combat/bullet.h"
#include "combat/gun.h"
#include "combat/gun_manager.h"
#include "combat/object_pooling.h"
#include "combat/recoil.h"
#include "combat/shot_record.h"
#include "combat/weapon_links.h"
#include "foundation/event_handler.h"
#include "match/find_interface.h"
#include "match/game_data.h"
#include "match/game_manager.h"
#include "match/player_properties.h"
#include "platform/engine/animator.h"
#include "platform/engine/audio.h"
#include "platform/engine/camera.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/resources.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigidbody.h"

using engine::Quaternion;
using engine::Time;
using engine::Vector3;

namespace {
// What the camera ray and the knife can hit: everything but the local body and triggers.
constexpr std::uint32_t kShotLayers =
    physics::kDefaultRaycastLayers & ~(1u << physics::kPlayerLayer) & ~(1u << physics::kTriggerLayer);
constexpr float kKnifeResetTime = 0.5f;
}  // namespace

// Handles the press of the fire button. Machineguns leave before FireByType, so a press gives them
// at most the dry click; the other types go on once m_CanFire agrees.
void vx_Gun::OnFire() {
  const GunType type = Info.Type;
  if (bulletsLeft_ <= 0 || isReloading) {
    // With a round still loaded, the outer test can only have passed because of isReloading, so
    // this press interrupts the reload of a sniper or shotgun.
    if ((type == GunType::Sniper || type == GunType::Shotgun) && bulletsLeft_ >= 1) CancelReloading();
    if (bulletsLeft_ <= 0 && type != GunType::Knife && !isReloading && source_ && DryFireSound)
      source_->PlayOneShot(DryFireSound);
  }
  if (!m_CanFire() || type == GunType::Machinegun) return;
  FireByType();
}

void vx_Gun::FireByType() {
  switch (Info.Type) {
    case GunType::Shotgun: FireOnSchedule([this] { ShotgunFire(); }); break;
    case GunType::Machinegun:
    case GunType::Pistol: FireOnSchedule([this] { AutoFire(); }); break;
    case GunType::Sniper: FireOnSchedule([this] { SniperFire(); }); break;
    // A burst, a throw and a knife swing run over several frames, so each has its own flag that
    // turns away a new start until the current one is done.
    case GunType::Burst:
      if (!isBursting) StartCoroutine(BurstRoutine());
      break;
    case GunType::Grenade:
      if (!grenadeFired) GrenadeFire(false);
      break;
    case GunType::Knife:
      if (!alreadyKnife) KnifeFire(false);
      break;
    default: engine::Debug::LogError("Unknown gun type");
  }
}

template <class Shot>
void vx_Gun::FireOnSchedule(Shot shot) {
  WakeFireSchedule(nextFireTime, Time::time(), Time::deltaTime(), Info.FireRate);
  while (ShotDue(nextFireTime, Time::time(), bulletsLeft_)) {
    shot();
    nextFireTime += Info.FireRate;
  }
}

void vx_Gun::AfterShot(const char* animation, bool aimedFlash) {
  (void)aimedFlash;  // the muzzle flash is not drawn headless
  PlayAnimation(animation);
  // One trigger pull costs one round, however many pellets left the barrel. The count drops before
  // UpdateUI so the display shows the new value.
  bulletsLeft_ -= 1;
  UpdateUI();
  Kick();
  Shake();
}

void vx_Gun::AutoFire() {
  FireOneShot();
  PlayFireSound();
  AfterShot(isAimed ? vx_GunAnimations::AimFire : vx_GunAnimations::Fire, !isAimed);
  // This test relies on AfterShot having already taken the round: the shot that empties the
  // magazine is the one that asks for the reload.
  if (bulletsLeft_ <= 0 && numberOfClips >= 1 && AutoReload) Reload(0.2f);
}

void vx_Gun::ShotgunFire() {
  // Each pellet is a full FireOneShot with its own bullet, sync message and count. With
  // pelletsPerShot at 8, ShotsFired rises by 8 while AfterShot takes 1 round.
  for (int i = 0; i < pelletsPerShot; ++i) FireOneShot();
  PlayFireSound();
  StartCoroutine(SecondFireSound());
  AfterShot(vx_GunAnimations::Fire, !isAimed);
  // The reload is given 0.3 more than the second sound's delay: a delay of 0.5 passes 0.8.
  if (bulletsLeft_ <= 0 && numberOfClips >= 1 && AutoReload) Reload(delayForSecondFireSound + 0.3f);
}

void vx_Gun::SniperFire() {
  FireOneShot();
  PlayFireSound();
  StartCoroutine(SecondFireSound());
  AfterShot(vx_GunAnimations::Fire, !isAimed);
  if (gunManager_ && gunManager_->HeadAnimator) gunManager_->HeadAnimator->Play("Sniper");
  if (bulletsLeft_ <= 0 && numberOfClips >= 1 && AutoReload) Reload(delayForSecondFireSound + 0.2f);
}

// The schedule is checked once for the whole burst, and lagBetweenShots spaces the rounds inside
// it. An emptying magazine cuts the burst short: 2 rounds left with roundsPerBurst at 3 fires 2.
engine::Routine vx_Gun::BurstRoutine() {
  WakeFireSchedule(nextFireTime, Time::time(), Time::deltaTime(), Info.FireRate);
  // Leaving here is harmless to later bursts because isBursting has not been set yet.
  if (!ShotDue(nextFireTime, Time::time(), bulletsLeft_)) co_return;
  for (int round = 0; round < roundsPerBurst && bulletsLeft_ > 0; ++round) {
    isBursting = true;
    FireOneShot();
    PlayFireSound();
    AfterShot(vx_GunAnimations::Fire, true);
    co_await engine::WaitForSeconds(lagBetweenShots);
  }
  // The whole burst moves the schedule by one FireRate, counted from its scheduled start and not
  // from its last round.
  nextFireTime += Info.FireRate;
  if (bulletsLeft_ <= 0 && numberOfClips >= 1 && AutoReload) Reload(0.2f);
  isBursting = false;
}

engine::Routine vx_Gun::SecondFireSound() {
  co_await engine::WaitForSeconds(delayForSecondFireSound);
  if (source_ && ReloadSound3) source_->PlayOneShot(ReloadSound3);
}

// Refilled before each shot, so changes to Info, spread or the player's position since the last
// one are picked up. Position is the player's root, or the gun itself without one; the spawn point
// travels separately in firePosition.
void vx_Gun::FillBulletSettings() {
  BulletSettings.Damage = static_cast<float>(Info.Damage);
  BulletSettings.ImpactForce = impactForce;
  BulletSettings.MaxSpread = maxSpread;
  BulletSettings.Spread = spread;
  BulletSettings.Speed = bulletSpeed;
  BulletSettings.WeaponName = Info.Name;
  BulletSettings.Position = playerRoot_ ? playerRoot_->position() : transform().position();
  BulletSettings.WeaponID = GunID;
  BulletSettings.isNetwork = false;
  // Info.Range serves as the bullet's lifetime here, while KnifeFire uses the same number as the
  // length of its ray.
  BulletSettings.LifeTime = static_cast<float>(Info.Range);
}

void vx_Gun::FireOneShot() {
  FillBulletSettings();
  // Must come before the spawn: the call writes firePosition and fireRotation through its
  // reference parameters and returns the aim point, which is what the sync sends.
  const Vector3 aimPoint = GetBulletPosition(firePosition, fireRotation);
  ++ShotsFired;
  vx_ShotRecord::Current().Fired(GunID);
  if (vx_ObjectPooling* pool = vx_ObjectPooling::Instance())
    if (engine::GameObject* shot = pool->Instantiate(BulletName, firePosition, fireRotation))
      if (vx_Bullet* bullet = shot->GetComponent<vx_Bullet>()) bullet->SetUp(BulletSettings);
  if (vx_WeaponSync* sync = Sync()) sync->Firing(Info.Type, aimPoint);
}

// Looks along the camera for a target, then lets SolveAim combine that with the muzzle and the
// parent's rotation. When the ray meets nothing, cameraHit stays empty and SolveAim works from the
// eye's position and direction. The gun's own transform stands in for a missing parent, muzzle
// point or camera.
Vector3 vx_Gun::GetBulletPosition(Vector3& position, Quaternion& rotation) const {
  const engine::Transform* parent = transform().parent();
  const Quaternion parentRotation = parent ? parent->rotation() : transform().rotation();
  const Vector3 muzzle = muzzlePoint ? muzzlePoint->position() : transform().position();
  const engine::Transform* eye = playerCamera_ ? &playerCamera_->transform() : &transform();
  std::optional<Vector3> cameraHit;
  physics::RaycastHit hit;
  if (physics::Physics::Of(*this).Raycast(eye->position(), eye->forward(), hit, engine::Mathf::Infinity, kShotLayers,
                                          physics::QueryTriggerInteraction::Ignore))
    cameraHit = hit.point;
  const AimSolution aim = SolveAim(eye->position(), eye->forward(), parentRotation, muzzle, cameraHit);
  position = aim.position;
  rotation = aim.rotation;
  return aim.aimPoint;
}

void vx_Gun::Kick() const {
  if (recoil_) recoil_->SetRecoil(RecoilAmount, RecoilSpeed);
}

void vx_Gun::Shake() const { vx_EventHandler::PlayerLocalShakeEvent(ShakeIntense, 0.25f, 0.03f, isAimed); }

void vx_Gun::PlayFireSound() const {
  if (!source_ || !FireSound) return;
  source_->panStereo = engine::Random::Range(1.0f, 1.5f);
  source_->pitch = engine::Random::Range(1.0f, 1.075f);
  source_->PlayOneShot(FireSound);
}

// ---------------------------------------------------------------- knife

float vx_Gun::KnifeFire(bool quickFire) {
  // Returns the swing animation's length, or 0 when no swing is due, which FastKnifeRoutine uses
  // to decide whether to wait. No round is taken anywhere in the swing, so the knife's
  // bulletsLeft_ stays as it was.
  WakeFireSchedule(nextFireTime, Time::time(), Time::deltaTime(), Info.FireRate);
  if (!ShotDue(nextFireTime, Time::time(), bulletsLeft_)) return 0.0f;
  isFiring = alreadyKnife = true;
  // alreadyKnife outlives this call and blocks a normal swing until the routine clears it after
  // half a second; isFiring is already cleared at the end of the swing.
  StartCoroutine(KnifeReset());
  const engine::Transform* eye = playerCamera_ ? &playerCamera_->transform() : &transform();
  physics::RaycastHit hit;
  if (physics::Physics::Of(*this).Raycast(eye->position(), eye->forward(), hit, static_cast<float>(Info.Range),
                                          kShotLayers, physics::QueryTriggerInteraction::Ignore)) {
    engine::GameObject* target = hit.gameObject();
    if (hit.tag() == "BodyPart") {
      if (vx_BodyPart* part = target->GetComponent<vx_BodyPart>())
        part->GetDamage(static_cast<float>(Info.Damage), LocalName(), DamageCause::Player, transform().position(), GunID);
    } else if (hit.tag() == "AI") {
      // Bots are looked up through the parents of the collider that was hit, and receive the
      // attacker's team, or Team::All when there is no local player.
      if (vx_BotHitReceiver* bot = GetInterfaceInParent<vx_BotHitReceiver>(*target)) {
        const net::Player* local = net::Client().localPlayer();
        bot->DoDamage(Info.Damage, Info.Name, transform().position(), vx_GameManager::m_view, false,
                      local ? PlayerProperties::GetPlayerTeam(*local) : Team::All);
      }
      if (vx_GameData::LoadedOrDefaults().ShowBlood && vx_ObjectPooling::Instance())
        vx_ObjectPooling::Instance()->Instantiate("blood", hit.point, Quaternion::FromToRotation(Vector3::up(), hit.normal));
    }
  }
  const float length = PlayAnimation(quickFire ? vx_GunAnimations::QuickKnife : vx_GunAnimations::Knife);
  // A swing has no aim point, so the sync gets a zero vector.
  if (vx_WeaponSync* sync = Sync()) sync->Firing(GunType::Knife, Vector3::zero());
  ++ShotsFired;
  PlayFireSound();
  nextFireTime += Info.FireRate;
  Kick();
  Shake();
  isFiring = false;
  return length;
}

engine::Routine vx_Gun::KnifeReset() {
  co_await engine::WaitForSeconds(kKnifeResetTime);
  isFiring = alreadyKnife = false;
}

engine::Routine vx_Gun::FastKnifeRoutine(std::function<void()> callback) {
  const float length = KnifeFire(true);
  if (length > 0) co_await engine::WaitForSeconds(length);
  if (callback) callback();
  gameObject().SetActive(false);
}

void vx_Gun::FastKnifeFire(std::function<void()> callback) { StartCoroutine(FastKnifeRoutine(std::move(callback))); }

// ---------------------------------------------------------------- grenade

void vx_Gun::GrenadeFire(bool fastFire) {
  if (grenadeFired) return;
  // ThrowRoutine puts nextFireTime one FireRate after the throw begins. With a FireRate of 1 and a
  // throw at 10 s it is 11, and this test passes once the time is beyond 12 s.
  if (Time::time() - nextFireTime <= Info.FireRate) return;
  // An empty hand with grenades in reserve reloads instead of throwing. A fast throw skips this
  // because QuickGrenade has already required a loaded grenade.
  if (!fastFire && bulletsLeft_ == 0 && numberOfClips > 0) {
    if (!isReloading) Reload(1.0f);
    return;
  }
  // Both flags go up before the routine's wait, so further presses are refused until release.
  // FireOneProjectile lowers grenadeFired and ReleaseGrenade lowers isFiring.
  isFiring = grenadeFired = true;
  StartCoroutine(ThrowRoutine(fastFire));
}

float vx_Gun::ReleaseDelay(bool fastFire) const {
  // With ThrowByAnimation the throw clip lets the grenade go at its release mark; otherwise the
  // hand lets go after DelayFire.
  const float release = ThrowByAnimation ? AnimationLength(vx_GunAnimations::ThrowRelease) : DelayFire;
  // A fast throw also has to draw the grenade first: DelayFire 0.5 with a 0.3 draw clip gives 0.8,
  // against 0.5 for a normal throw.
  return release + (fastFire ? AnimationLength(vx_GunAnimations::Draw) : 0.0f);
}

void vx_Gun::ReleaseGrenade() {
  // The spin is a random axis at a fixed speed of 10. It is drawn once and given to both the local
  // projectile and the sync, so the two spin alike.
  const Vector3 angular = engine::Random::onUnitSphere() * 10.0f;
  FireOneProjectile(angular);
  bulletsLeft_ -= 1;
  UpdateUI();
  Kick();
  if (vx_WeaponSync* sync = Sync()) {
    const engine::Transform* parent = transform().parent();
    sync->FiringGrenade(spread, muzzlePoint ? muzzlePoint->position() : transform().position(),
                        parent ? parent->rotation() : transform().rotation(), angular);
  }
  PlayFireSound();
  isFiring = false;
}

engine::Routine vx_Gun::ThrowRoutine(bool fastFire) {
  // The interval runs from the start of the throw, not from the moment the grenade leaves the
  // hand.
  nextFireTime = Time::time() + Info.FireRate;
  const float length = PlayAnimation(fastFire ? vx_GunAnimations::QuickThrow : vx_GunAnimations::Throw);
  const float release = ReleaseDelay(fastFire);
  if (release > 0) co_await engine::WaitForSeconds(release);
  ReleaseGrenade();
  // Only a normal throw that used the last loaded grenade goes on to reload; after a fast one,
  // FastGrenadeRoutine refills the hand itself.
  if (fastFire || bulletsLeft_ > 0 || numberOfClips <= 0 || !AutoReload) co_return;
  // Lets the rest of the clip play out first: length 1.2 and release 0.5 leave 0.7 to wait.
  if (length > release) co_await engine::WaitForSeconds(length - release);
  Reload(0);
}

void vx_Gun::FireOneProjectile(Vector3 angular) {
  FillBulletSettings();
  ++ShotsFired;
  // Cleared before the early returns below, so a gun without a projectile to spawn can still throw
  // again.
  grenadeFired = false;
  if (grenade.empty()) return;
  const engine::Transform* parent = transform().parent();
  engine::GameObject* thrown =
      engine::Instantiate(grenade, muzzlePoint ? muzzlePoint->position() : transform().position(),
                          parent ? parent->rotation() : transform().rotation());
  if (!thrown) return;
  if (auto* body = thrown->GetComponent<physics::Rigidbody>()) body->SetAngularVelocity(angular);
  if (auto* projectile = GetInterface<vx_ThrownProjectile>(*thrown)) projectile->SetUp(BulletSettings);
}

engine::Routine vx_Gun::FastGrenadeRoutine(std::function<void()> callback) {
  const float draw = AnimationLength(vx_GunAnimations::Draw);
  // Long enough for the throw to leave the hand.
  const float wait = std::max(AnimationLength(vx_GunAnimations::QuickThrow) + draw, ReleaseDelay(true) + 0.05f);
  GrenadeFire(true);
  co_await engine::WaitForSeconds(wait);
  // Refills the hand without a reload: 2 in reserve and 0 loaded become 1 and 1.
  if (numberOfClips > 0) {
    numberOfClips -= 1;
    bulletsLeft_ += 1;
    UpdateUI();
  }
  if (callback) callback();
  // Ends whatever the throw still has running on this gun before its object is switched off.
  StopAllCoroutines();
  gameObject().SetActive(false);
}

void vx_Gun::FastGrenadeFire(std::function<void()> callback) {
  StartCoroutine(FastGrenadeRoutine(std::move(callback)));
}
