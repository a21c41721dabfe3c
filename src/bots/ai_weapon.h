// A bot's weapon. The master client decides every shot: bursts of a few rounds with pauses,
// a reload when the magazine is empty, and a spread that widens with the distance to the
// target, while the bot moves or side-steps, and narrows while it crouches. Each shot is sent
// to every device, which flies its own copy of the bullet: that copy hurts its own local player,
// and the master client's copy hurts bots. Now and then the bot throws a grenade.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "match/gun_info.h"
#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/physics/layers.h"
#include "platform/net/rpc.h"

class vx_AIShooterAgent;
class vx_Bullet;
enum class FireReason : std::int32_t;
namespace engine {
class Transform;
class GameObject;
}  // namespace engine

// How wide a bot's shots scatter (the sideways offset per metre of flight).
struct AISpread {
  float Base = 0.012f;
  float PerMetre = 0.0009f;
  float Moving = 0.035f;
  float SideStep = 0.02f;
  float Max = 0.15f;
};
float AIShotSpread(const AISpread& settings, float distance, bool moving, bool sideStep, bool crouching);

class vx_AIWeapon : public engine::Behaviour {
 public:
  static constexpr net::Rpc<engine::Vector3, engine::Vector3> kRpcAIFire{"RpcAIFire"};

  // What a bot's bullet may hit: the world, the local player's body, bots and vehicles; never
  // hit boxes of players (those are hit on their owner's device), remote copies or zones.
  static constexpr std::uint32_t kBulletLayers =
      physics::kDefaultRaycastLayers & ~(1u << physics::kBodyPartLayer) & ~(1u << physics::kRemoteLayer) &
      ~(1u << physics::kTriggerLayer) & ~(1u << physics::kProjectileLayer);

  void Awake() override;
  void OnEnable() override;

  // Wants to shoot at `aimPoint`; the weapon keeps its own rhythm (rate, bursts, reload).
  void Fire(FireReason reason, engine::Vector3 aimPoint, bool moving, bool crouching);
  void StopFire() { wantsFire_ = false; }
  bool isFiring() const;
  bool isReloading() const;
  // Throws a grenade at `target` when one is left, its pause is over and the target is in reach.
  bool TryThrowGrenade(engine::Vector3 target);
  engine::Vector3 FirePosition() const;

  // ---- network call
  void RpcAIFire(engine::Vector3 origin, engine::Vector3 direction);

  int GunID = 0;
  vx_GunInfo Info;
  int BulletsPerClip = 30;
  int Bullets = 30;
  int BurstMin = 3;
  int BurstMax = 7;
  float BurstPauseMin = 0.35f;
  float BurstPauseMax = 0.9f;
  AISpread Spread;
  float BulletSpeed = 200;
  int Grenades = 2;
  int GrenadeID = 12;
  std::string GrenadeTemplate = "FragGrenade";
  float GrenadePauseMin = 12;
  float GrenadePauseMax = 25;
  float GrenadeMinRange = 8;
  float GrenadeMaxRange = 28;
  engine::Handle<engine::Transform> FirePoint;
  // Shots and grenades of this life (for tests and the statistics of a match).
  int ShotsFired = 0;
  int GrenadesThrown = 0;

 private:
  vx_AIShooterAgent* Agent() const;
  void Shoot(engine::Vector3 aimPoint, float spread);
  void SpawnBullet(engine::Vector3 origin, engine::Vector3 direction);
  void StartReload();

  std::vector<engine::Handle<engine::GameObject>> bullets_;
  bool wantsFire_ = false;
  float nextShot_ = 0;
  float lastShot_ = -10;
  float reloadEnd_ = 0;
  int burstLeft_ = 0;
  float nextGrenade_ = 0;
};
