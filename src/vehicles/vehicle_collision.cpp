/*
 * Turns a vehicle's physics contacts into damage. Start gathers the colliders, the body and the
 * manager that the rest relies on, and FixedUpdate notes the speed that HurtWhatWasHit later
 * reads. OnCollisionEnter filters a contact, puts the root it hit into cols_, and offers the hit
 * to HurtWhatWasHit first; HurtSelf runs only when that returns false. The handler appends to
 * cols_ while the ClearHits coroutine drains it from the front.
 */
#include "vehicles/vehicle_collision.h"

#include <algorithm>

#include "combat/player_damage_manager.h"
#include "combat/weapon_links.h"
#include "match/find_interface.h"
#include "match/game_manager.h"
#include "match/player_properties.h"
#include "platform/engine/game_object.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "platform/net/network_client.h"
#include "platform/physics/collider.h"
#include "platform/physics/collision.h"
#include "platform/physics/rigidbody.h"
#include "vehicles/vehicle_manager.h"

namespace {

Team LocalTeam() {
  const net::Player* local = net::Client().localPlayer();
  return local ? PlayerProperties::GetPlayerTeam(*local) : Team::All;
}

}  // namespace

void vx_VehicleCollision::Start() {
  LocalColliders.clear();
  for (physics::Collider* collider : gameObject().GetComponentsInChildren<physics::Collider>(true))
    LocalColliders.emplace_back(collider);
  Vehicle = GetComponent<vx_VehicleManager>();
  rigidbody_ = GetComponent<physics::Rigidbody>();
  // Take wants a time strictly later than this one, so an impact at the very moment of Start does
  // not hurt the vehicle.
  selfDamage_.next = engine::Time::time();
  damageOnPlayer_ = (rigidbody_ ? rigidbody_->mass() : 0.0f) * vehicles::kPlayerDamageCoef;
}

void vx_VehicleCollision::FixedUpdate() {
  speedIntoStep_ = rigidbody_ ? rigidbody_->velocity().magnitude() : 0.0f;
}

vehicles::ImpactSettings vx_VehicleCollision::Settings() const {
  return {MaxCollisionDamage, MinCollisionForceToDamage, DeathlyImpactForce};
}

bool vx_VehicleCollision::IsOwnCollider(const physics::Collider* collider) const {
  return std::any_of(LocalColliders.begin(), LocalColliders.end(),
                     [&](const engine::Handle<physics::Collider>& own) { return own.get() == collider; });
}

bool vx_VehicleCollision::RecentlyHit(const engine::GameObject& root) const {
  return std::any_of(cols_.begin(), cols_.end(),
                     [&](const engine::Handle<engine::GameObject>& hit) { return hit.get() == &root; });
}

void vx_VehicleCollision::OnCollisionEnter(const physics::Collision& collision) {
  vx_VehicleManager* vehicle = Vehicle.get();
  if (!vehicle || stopDetect_ || !vehicle->isPlayerIn()) return;
  if (!collision.collider || !collision.transform) return;
  engine::GameObject& other = collision.collider->gameObject();
  engine::GameObject& root = collision.transform->root().gameObject();
  // Whatever hangs under the vehicle (the seated players too) is the vehicle's own.
  const bool own = IsOwnCollider(collision.collider) || &root == &transform().root().gameObject();
  // The tag is looked for on both the touched object and its root, so marking either one is enough
  // to exempt it.
  if (RecentlyHit(root) || own || other.CompareTag(kNonDamageTag) || root.CompareTag(kNonDamageTag)) return;

  const bool wasEmpty = cols_.empty();
  cols_.emplace_back(&root);
  // Only the hit that fills an empty queue starts the coroutine. One started for each hit would
  // empty the queue faster than one entry a second.
  if (wasEmpty) StartCoroutine(ClearHits());

  const float impactSpeed = collision.relativeVelocity.magnitude();
  const float impactDamage = vehicles::ImpactDamage(impactSpeed, Settings());
  // A body is hit wherever the vehicle touches it (a hit box too): its root carries its tag.
  if (HurtWhatWasHit(root, impactDamage)) return;
  HurtSelf(collision, impactSpeed);
}

bool vx_VehicleCollision::HurtWhatWasHit(engine::GameObject& other, float impactDamage) {
  if (!DamagePlayersByCollision || !rigidbody_) return false;
  const float speed = speedIntoStep_;
  const float damage = vehicles::RunOverDamage(impactDamage, speed, rigidbody_->mass());
  // Too slow to run anyone over: false sends even a player's contact on to HurtSelf, which judges
  // the closing speed instead.
  if (speed <= 1.0f) return false;
  if (other.CompareTag("Player") || other.CompareTag("Remote")) {
    if (vx_PlayerDamageManager* player = other.GetComponentInParent<vx_PlayerDamageManager>())
      player->GetFallDamage(damage);
    // True even when no damage manager was found, so running into a player at speed does not cost
    // the vehicle health. The bot branch below falls through to false, so a bot can hurt the
    // vehicle as well.
    return true;
  }
  if (other.CompareTag("AI")) {
    if (vx_BotHitReceiver* bot = GetInterfaceInParent<vx_BotHitReceiver>(other))
      bot->DoDamage(static_cast<int>(damage), kCarWeapon, transform().position(), vx_GameManager::m_view, false,
                    LocalTeam());
  }
  return false;
}

void vx_VehicleCollision::HurtSelf(const physics::Collision& collision, float impactSpeed) {
  // The normal of the first contact is read next, and front() on an empty list is undefined.
  if (collision.contacts.empty()) return;
  const float downDotNormal = engine::Vector3::Dot(-transform().up(), collision.contacts.front().normal);
  if (!vehicles::ImpactHurtsVehicle(impactSpeed, downDotNormal, Settings())) return;
  // Take moves the clock when it succeeds, so it comes after the threshold test; otherwise a weak
  // bump would use up the half second.
  if (!selfDamage_.Take(engine::Time::time())) return;
  const float k = vehicles::ImpactFactor(impactSpeed, Settings());
  if (CollisionAudio) engine::AudioSource::PlayClipAtPoint(CollisionAudio, transform().position(), k + 0.2f);
  if (vx_VehicleManager* vehicle = Vehicle.get())
    vehicle->OnDamage(vehicles::VehicleImpactDamage(vehicles::ImpactDamage(impactSpeed, Settings())));
}

engine::Routine vx_VehicleCollision::ClearHits() {
  // The wait comes before the removal: three roots hit at the same moment leave after about 1, 2
  // and 3 seconds.
  while (!cols_.empty()) {
    co_await engine::WaitForSeconds(1.0f);
    if (!cols_.empty()) cols_.pop_front();
  }
}
