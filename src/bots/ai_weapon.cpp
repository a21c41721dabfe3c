/*
 * Turns a bot's wish to shoot into single shots, and each shot into bullets on every device. Fire
 * sets the rhythm from the fire rate, bursts and reloads, then hands a spread to Shoot, which
 * fixes the final direction, spawns the local bullet and sends origin and direction to the others.
 * RpcAIFire feeds those values into the same SpawnBullet, which reuses idle bullet objects.
 * Grenades take a separate path with their own timer and stock. The timers are moments on the
 * engine clock, compared with the current time, so nothing here needs a per-frame update.
 */
#include "bots/ai_weapon.h"

#include "bots/ai_shooter_agent.h"
#include "combat/bullet.h"
#include "combat/projectile.h"
#include "combat/shot_record.h"
#include "match/game_data.h"
#include "platform/engine/game_object.h"
#include "platform/engine/random.h"
#include "platform/engine/resources.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "platform/net/network_view.h"

using engine::Vector3;

namespace {
constexpr float kFiringShowTime = 0.3f;
constexpr float kGrenadeSpeed = 18.0f;
}  // namespace

// The cap comes after the crouch halving, so crouching can bring a capped spread back under it.
// With the defaults at 20 m, a moving bot gets 0.012 + 0.018 + 0.035 = 0.065, or 0.0325 crouched.
float AIShotSpread(const AISpread& s, float distance, bool moving, bool sideStep, bool crouching) {
  float spread = s.Base + s.PerMetre * distance;
  if (moving) spread += s.Moving;
  if (sideStep) spread += s.SideStep;
  if (crouching) spread *= 0.5f;
  return engine::Mathf::Min(spread, s.Max);
}

void vx_AIWeapon::Awake() {
  if (const vx_GameData* data = vx_GameData::Instance()) Info = data->GetWeapon(GunID);
  if (net::NetworkView* view = net::NetworkView::Get(*this)) view->RegisterRpc(kRpcAIFire, *this, &vx_AIWeapon::RpcAIFire);
}

void vx_AIWeapon::OnEnable() {
  Bullets = BulletsPerClip;
  burstLeft_ = engine::Random::Range(BurstMin, BurstMax + 1);
  // The first throw can come after half the minimum pause: 6 to 25 seconds with the defaults.
  nextGrenade_ = engine::Time::time() + engine::Random::Range(GrenadePauseMin * 0.5f, GrenadePauseMax);
}

vx_AIShooterAgent* vx_AIWeapon::Agent() const { return GetComponentInParent<vx_AIShooterAgent>(); }

bool vx_AIWeapon::isFiring() const { return wantsFire_ && engine::Time::time() - lastShot_ < kFiringShowTime; }

bool vx_AIWeapon::isReloading() const { return engine::Time::time() < reloadEnd_; }

Vector3 vx_AIWeapon::FirePosition() const { return FirePoint ? FirePoint->position() : transform().position(); }

void vx_AIWeapon::StartReload() {
  reloadEnd_ = engine::Time::time() + Info.ReloadTime;
  // The magazine is refilled at the start of the reload; it is reloadEnd_ that holds back the
  // shots until the reload is over.
  Bullets = BulletsPerClip;
}

void vx_AIWeapon::Fire(FireReason reason, Vector3 aimPoint, bool moving, bool crouching) {
  wantsFire_ = true;
  const float now = engine::Time::time();
  if (isReloading() || now < nextShot_) return;
  if (Bullets <= 0) {
    StartReload();
    return;
  }
  const float distance = Vector3::Distance(FirePosition(), aimPoint);
  Shoot(aimPoint, AIShotSpread(Spread, distance, moving, reason == FireReason::OnMove, crouching));
  // The floor of 0.05 s keeps a zero fire rate from allowing a shot on every call.
  nextShot_ = now + engine::Mathf::Max(Info.FireRate, 0.05f);
  if (--burstLeft_ <= 0) {
    // Holding the target down from cover keeps the pauses short.
    const float pause = engine::Random::Range(BurstPauseMin, BurstPauseMax);
    // The pause is added to the normal shot interval and does not replace it.
    nextShot_ += reason == FireReason::Forced ? pause * 0.5f : pause;
    burstLeft_ = engine::Random::Range(BurstMin, BurstMax + 1);
  }
}

void vx_AIWeapon::Shoot(Vector3 aimPoint, float spread) {
  const Vector3 origin = FirePosition();
  Vector3 forward = (aimPoint - origin).normalized();
  // An aim point at the muzzle itself gives no direction, so the weapon's own forward is used.
  if (forward == Vector3::zero()) forward = transform().forward();
  const Vector3 side = Vector3::Cross(Vector3::up(), forward).normalized();
  const Vector3 up = Vector3::Cross(forward, side);
  // The scatter is a sideways offset per metre: a spread of 0.065 puts a shot at most about 1.3 m
  // off at 20 m.
  const engine::Vector2 scatter = engine::Random::insideUnitCircle() * spread;
  const Vector3 direction = (forward + side * scatter.x + up * scatter.y).normalized();
  --Bullets;
  ++ShotsFired;
  vx_ShotRecord::Current().Fired(GunID);
  lastShot_ = engine::Time::time();
  SpawnBullet(origin, direction);
  // The direction sent already contains the scatter, so every copy flies the same line. This
  // device is left out because it has just spawned its own.
  if (net::NetworkView* view = net::NetworkView::Get(*this))
    view->RPC(kRpcAIFire, net::RpcTarget::Others, origin, direction);
}

void vx_AIWeapon::RpcAIFire(Vector3 origin, Vector3 direction) {
  lastShot_ = engine::Time::time();
  SpawnBullet(origin, direction);
}

void vx_AIWeapon::SpawnBullet(Vector3 origin, Vector3 direction) {
  const vx_AIShooterAgent* agent = Agent();
  const net::NetworkView* view = net::NetworkView::Get(*this);
  if (!agent || !view) return;
  engine::GameObject* shot = nullptr;
  // An inactive bullet object counts as free for reuse; handles to destroyed ones are dropped only
  // when none is free.
  for (const auto& b : bullets_)
    if (b && !b->activeSelf()) shot = b.get();
  if (!shot) {
    std::erase_if(bullets_, [](const auto& b) { return !b; });
    shot = &engine::GameObject::Create("AIBullet");
    // Kept inactive until it has been placed, so a new bullet takes the same activation step as a
    // reused one.
    shot->SetActive(false);
    shot->AddComponent<vx_Bullet>();
    bullets_.emplace_back(shot);
  }
  shot->transform().SetPositionAndRotation(origin, engine::Quaternion::LookRotation(direction));
  shot->SetActive(true);
  vx_Bullet* bullet = shot->GetComponent<vx_Bullet>();
  BulletData data;
  data.WeaponName = Info.Name;
  data.Damage = static_cast<float>(Info.Damage);
  // This is the body's position, not the muzzle's; the flight starts at origin, set on the
  // transform above.
  data.Position = agent->transform().position();
  data.Speed = BulletSpeed;
  data.WeaponID = GunID;
  data.LifeTime = static_cast<float>(Info.Range);
  bullet->SetUp(data);
  bullet->AISetUp(agent->AIName(), view->viewId(), agent->AITeam);
  bullet->HittableLayers = kBulletLayers;
}

bool vx_AIWeapon::TryThrowGrenade(Vector3 target) {
  const float now = engine::Time::time();
  const Vector3 origin = FirePosition();
  const float distance = Vector3::Distance(origin, target);
  if (Grenades <= 0 || now < nextGrenade_ || distance < GrenadeMinRange || distance > GrenadeMaxRange) return false;
  if (!engine::HasTemplate(GrenadeTemplate)) return false;
  // The pause starts before the remaining checks, so a throw that fails below also waits it out,
  // but uses up no grenade.
  nextGrenade_ = now + engine::Random::Range(GrenadePauseMin, GrenadePauseMax);
  const vx_AIShooterAgent* agent = Agent();
  const net::NetworkView* view = net::NetworkView::Get(*this);
  if (!agent || !view) return false;
  // A lob: up by half the flat direction so it clears low cover and lands near the target.
  Vector3 flat = target - origin;
  flat.y = 0;
  const Vector3 direction = (flat.normalized() + Vector3::up() * 0.5f).normalized();
  engine::GameObject* thrown =
      engine::Instantiate(GrenadeTemplate, origin + direction * 0.6f, engine::Quaternion::LookRotation(direction));
  vx_Projectile* projectile = thrown ? thrown->GetComponent<vx_Projectile>() : nullptr;
  if (!projectile) return false;
  const vx_GunInfo& grenade = vx_GameData::LoadedOrDefaults().GetWeapon(GrenadeID);
  BulletData setup;
  setup.WeaponName = grenade.Name;
  setup.Damage = static_cast<float>(grenade.Damage);
  setup.Position = agent->transform().position();
  // The speed grows with the root of the distance: about 9.9 at 10 m and 16.6 at 28 m. The cap of
  // 18 starts to matter only beyond about 33 m, outside the default reach.
  setup.Speed = engine::Mathf::Min(kGrenadeSpeed, engine::Mathf::Sqrt(distance * 9.81f));
  setup.WeaponID = GrenadeID;
  projectile->AISetUp(view->viewId(), agent->AITeam, agent->AIName());
  projectile->SetUp(setup);
  --Grenades;
  ++GrenadesThrown;
  return true;
}
