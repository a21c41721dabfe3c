/*
 * Launches a thrown object and replaces it with its explosion object when a fuse runs out or a
 * collision triggers it. SetUp copies the weapon's values and, unless OnHit is set, starts the
 * countdown. Counter and OnCollisionEnter are the two triggers; both end in Detonate, which acts
 * once per projectile. AISetUp has to run before detonation for a bot's identity to reach the
 * explosion.
 */
#include "combat/projectile.h"

#include "combat/blast.h"
#include "combat/damage_area.h"
#include "match/game_manager.h"
#include "match/network_helper.h"
#include "platform/engine/game_object.h"
#include "platform/engine/resources.h"
#include "platform/engine/scene.h"
#include "platform/physics/collision.h"
#include "platform/physics/rigidbody.h"

namespace {
constexpr float kSpinTorque = 12.0f;

std::string LocalNickname() {
  const net::Player* local = net::LocalPlayer();
  return local ? local->nickName : std::string("None");
}
}  // namespace

void vx_Projectile::SetUp(const BulletData& s) {
  damage = s.Damage;
  impactForce = s.ImpactForce;
  speed = s.Speed;
  id_ = s.WeaponID;
  name_ = s.WeaponName;
  isNetwork = s.isNetwork;
  direction = transform().forward();
  velocity = direction * speed;
  // The body gets one extra unit of speed along its direction: with speed 75 it starts at 76,
  // while the velocity field holds 75.
  if (auto* body = GetComponent<physics::Rigidbody>()) body->SetVelocity(velocity + direction);
  // OnHit and TimeToExploit must be set before this: the first tick comes after one second, so a
  // value of 10 detonates on the tenth tick.
  if (!OnHit) InvokeRepeating("Counter", [this] { Counter(); }, 1.0f, 1.0f);
}

void vx_Projectile::AISetUp(int viewID, Team team, const std::string& botName) {
  aiFrom_ = true;
  aiViewId_ = viewID;
  AITeam = team;
  BotName = botName;
}

void vx_Projectile::FixedUpdate() {
  if (auto* body = GetComponent<physics::Rigidbody>()) body->AddTorque(engine::Vector3::up() * kSpinTorque);
}

void vx_Projectile::Counter() {
  TimeToExploit -= 1;
  if (TimeToExploit > 0) return;
  CancelInvoke("Counter");
  Detonate(transform().position(), engine::Quaternion::identity());
}

void vx_Projectile::OnCollisionEnter(const physics::Collision& collision) {
  if (!OnHit || detonated_) return;
  // Touching another projectile does not set this one off.
  if (collision.gameObject && collision.gameObject->CompareTag(kTag)) return;
  const engine::Vector3 point = collision.contactCount() > 0 ? collision.GetContact(0).point : transform().position();
  const engine::Vector3 normal = collision.contactCount() > 0 ? collision.GetContact(0).normal : engine::Vector3::up();
  Detonate(point, engine::Quaternion::FromToRotation(engine::Vector3::forward(), normal));
  if (collision.rigidbody) collision.rigidbody->AddForce(transform().forward() * impactForce, physics::ForceMode::Impulse);
}

void vx_Projectile::Detonate(engine::Vector3 position, engine::Quaternion rotation) {
  if (detonated_) return;
  // Set before anything is created, so a later tick or collision cannot produce a second
  // explosion.
  detonated_ = true;
  engine::Destroy(gameObject());
  engine::GameObject* made = explosion.empty() ? nullptr : engine::Instantiate(explosion, position, rotation);
  if (!made) return;
  // Smoke matches neither branch: its object is created and needs no values from here.
  if (m_Type == ProjectileType::Grenade) {
    if (auto* blast = made->GetComponent<vx_Blast>()) {
      blast->SetNetwork(isNetwork);
      blast->SetWeaponID(id_);
      blast->explosionDamage = damage;
      blast->AIViewID = vx_GameManager::m_view;
      if (aiFrom_) blast->AISetUp(aiViewId_, AITeam, BotName);
    }
  } else if (m_Type == ProjectileType::Molotov) {
    if (auto* area = made->GetComponentInChildren<vx_DamageArea>()) area->SetInfo(aiFrom_ ? BotName : LocalNickname(), isNetwork);
  }
}
