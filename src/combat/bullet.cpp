/*
 * Carries one shot from setup to its end. SetUp resets the reused object and aims it; for a bot's
 * shot AISetUp must follow, because SetUp clears the shooter fields that AISetUp fills. OnUpdate
 * then moves the bullet step by step and gives the first collider on its way to OnHit, which picks
 * damage and marks by tag. Two fields steer every branch there: an empty AIFrom stands for a
 * player's shot, and isNetwork holds back force and damage. A hit or the flight timer ends in
 * Retire, which deactivates the object.
 */
#include "combat/bullet.h"

#include "combat/body_part.h"
#include "combat/object_pooling.h"
#include "combat/player_damage_manager.h"
#include "combat/shot_record.h"
#include "combat/weapon_links.h"
#include "match/find_interface.h"
#include "match/game_data.h"
#include "match/game_manager.h"
#include "match/network_helper.h"
#include "match/player_properties.h"
#include "platform/engine/game_object.h"
#include "platform/engine/random.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "platform/net/network_view.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigidbody.h"

using engine::Quaternion;
using engine::Vector3;

namespace {

// Decal pool per surface tag; tags without their own decal use "decal".
const char* DecalFor(const std::string& tag) {
  if (tag == "Wood") return "decalw";
  if (tag == "Concrete") return "decalc";
  if (tag == "Metal") return "decalm";
  if (tag == "Dirt") return "decals";
  if (tag == "Water") return "decalwt";
  return "decal";
}

bool ShowBlood() {
  return vx_GameData::LoadedOrDefaults().ShowBlood;
}

// Team::All stands in when there is no local player.
Team LocalTeam() {
  const net::Player* local = net::Client().localPlayer();
  return local ? PlayerProperties::GetPlayerTeam(*local) : Team::All;
}

std::string LocalNickName() {
  const net::Player* local = net::Client().localPlayer();
  return local ? local->nickName : "None";
}

}  // namespace

void vx_Bullet::SetUp(const BulletData& info) {
  hasHit = false;
  AIFrom.clear();
  // Stays in place for a player's shot; OnHit passes it to a bot that is hit, unless AISetUp
  // replaces it.
  AIViewID = vx_GameManager::m_view;
  AITeam = Team::All;
  damage = info.Damage;
  impactForce = info.ImpactForce;
  maxInaccuracy = info.MaxSpread;
  variableInaccuracy = info.Spread;
  speed = info.Speed;
  DirectionFrom = info.Position;
  GunName = info.WeaponName;
  OwnGunID = info.WeaponID;
  isNetwork = info.isNetwork;
  const float r1 = engine::Random::Range(-maxInaccuracy, maxInaccuracy);
  const float r2 = engine::Random::Range(-maxInaccuracy, maxInaccuracy);
  // The spread is a velocity added to the main one, not an angle. With MaxSpread 2 and Spread 0.5
  // each sideways part lies between -1 and 1 units per second, which at speed 200 is a drift of
  // about 0.3 degrees.
  direction = transform().TransformDirection({r1 * variableInaccuracy, r2 * variableInaccuracy, 1});
  newPos = oldPos = transform().position();
  velocity = transform().forward() * speed;
  Trail = vx_GameData::LoadedOrDefaults().BulletTracer;
  // If the object is set up again while an earlier flight is still running, the old timer would
  // cut the new flight short.
  CancelInvoke("Retire");
  Invoke("Retire", [this] { Retire(); }, kMaxFlightTime);
}

// The name must not be empty, or OnHit treats the bullet as a player's.
void vx_Bullet::AISetUp(const std::string& AIname, int viewID, Team aiTeam) {
  AIFrom = AIname;
  AIViewID = viewID;
  AITeam = aiTeam;
}

void vx_Bullet::Retire() {
  CancelInvoke("Retire");
  gameObject().SetActive(false);
}

void vx_Bullet::OnUpdate() {
  if (hasHit) return;
  // At speed 200 without spread, a frame of 0.02 s covers (200 + 1) * 0.02 = 4.02 units, and the
  // ray below gets just that length.
  newPos += (velocity + direction) * engine::Time::deltaTime();
  const Vector3 travel = newPos - oldPos;
  physics::RaycastHit hit;
  if (physics::Physics::Of(*this).Raycast(oldPos, travel, hit, travel.magnitude(), HittableLayers,
                                          physics::QueryTriggerInteraction::Ignore)) {
    newPos = hit.point;
    OnHit(hit);
    hasHit = true;
    Retire();
    return;
  }
  // The next ray starts where this one ended, so the segments join without a gap.
  oldPos = newPos;
  transform().SetPosition(newPos);
}

std::string vx_Bullet::VictimName(const physics::RaycastHit& hit) {
  return hit.root() ? hit.root()->gameObject().name() : std::string();
}

void vx_Bullet::RecordHit(const std::string& victim) const {
  vx_ShotRecord::Current().Hit(OwnGunID, AIFrom.empty() ? LocalNickName() : AIFrom, victim, engine::Time::time());
}

void vx_Bullet::SpawnEffect(const char* pool, const physics::RaycastHit& hit, bool fromWorldUp) const {
  vx_ObjectPooling* pooling = vx_ObjectPooling::Instance();
  if (!pooling) return;
  // The two rotations suit effects built along different axes: the first turns the effect's up
  // axis onto the surface normal, the second its forward axis. On a level floor the first leaves
  // the effect unturned.
  const Quaternion facing = fromWorldUp ? Quaternion::FromToRotation(Vector3::up(), hit.normal)
                                        : Quaternion::LookRotation(hit.normal);
  engine::GameObject* effect = pooling->Instantiate(pool, hit.point, facing);
  // As a child of what was hit, the mark moves along with it.
  if (effect && hit.transform()) effect->transform().SetParent(hit.transform(), true);
}

void vx_Bullet::OnHit(const physics::RaycastHit& hit) {
  engine::GameObject* target = hit.gameObject();
  if (!target) return;
  // The force acts for one physics step, so it is scaled to give the same push at any step length:
  // at 0.02 s the factor is 1, at 0.01 s it is 2.
  if (physics::Rigidbody* body = hit.rigidbody(); body && !isNetwork && !body->isKinematic())
    body->AddForceAtPosition(transform().forward() * impactForce * (0.02f / engine::Time::fixedDeltaTime()), hit.point);

  const std::string& tag = hit.tag();
  if (tag == "BodyPart") {
    if (!isNetwork)
      if (vx_BodyPart* part = target->GetComponent<vx_BodyPart>()) {
        const std::string victim = VictimName(hit);
        part->GetDamage(damage, LocalNickName(), DamageCause::Player, DirectionFrom, OwnGunID);
        RecordHit(victim);
      }
    if (ShowBlood()) SpawnEffect("blood", hit, true);
  } else if (tag == "Player") {
    // Only a bot's live bullet goes on from here; a replay or a player's shot ends without damage
    // or mark.
    if (isNetwork || AIFrom.empty()) return;
    vx_PlayerDamageManager* player = target->GetComponentInParent<vx_PlayerDamageManager>();
    if (!player) return;
    const bool teams = player->GetGameMode() != GameMode::FFA;
    // In team modes a bot's bullet spares its own side; in FFA the teams are not compared.
    if (teams && LocalTeam() == AITeam) return;
    DamageData info;
    info.Damage = damage;
    info.Direction = DirectionFrom;
    info.From = AIFrom;
    info.Cause = DamageCause::Bot;
    info.GunID = OwnGunID;
    const std::string victim = VictimName(hit);
    player->GetDamage(info);
    RecordHit(victim);
  } else if (tag == "AI") {
    // A bot's bullet ignores the bot that fired it, blood included. This works only while the
    // bot's root object carries the name given to AISetUp.
    if (!AIFrom.empty() && hit.root() && hit.root()->gameObject().name() == AIFrom) return;
    if (!isNetwork)
      if (vx_BotHitReceiver* bot = GetInterfaceInParent<vx_BotHitReceiver>(*target)) {
        const std::string victim = VictimName(hit);
        // The cast drops the fraction, so 24.9 becomes 24. The flag after the view id tells the
        // bot whether another bot fired.
        bot->DoDamage(static_cast<int>(damage), GunName, DirectionFrom, AIViewID, !AIFrom.empty(),
                      AIFrom.empty() ? LocalTeam() : AITeam);
        // A bot's bullet flies on every device; its hit on a bot counts where it was fired.
        if (AIFrom.empty() || net::IsMasterClient()) RecordHit(victim);
      }
    if (ShowBlood()) SpawnEffect("blood", hit, true);
  } else if (tag == "Vehicle") {
    if (!isNetwork && hit.root())
      if (vx_VehicleHitReceiver* vehicle = GetInterface<vx_VehicleHitReceiver>(hit.root()->gameObject()))
        vehicle->CarDamage(static_cast<int>(damage));
    SpawnEffect("decal", hit, false);
  } else if (tag != "Projectile") {
    // Other tags get a surface decal; a hit on a "Projectile" leaves no mark, though the bullet
    // still retires.
    SpawnEffect(DecalFor(tag), hit, false);
  }
}
