/*
 * Carries out an explosion. Start deals damage and shakes the camera only on a copy not marked as
 * network, and every copy then schedules its own removal. DoDamage handles the room's players
 * through their bodies, then finds bots and vehicles with an overlap sphere; both paths end in the
 * same fall-off. The weapon id, the network mark and a bot's identity must be set before Start,
 * which already uses them.
 */
#include "combat/blast.h"

#include <set>

#include "combat/blast_rules.h"
#include "combat/combat_links.h"
#include "combat/weapon_links.h"
#include "combat/player_damage_manager.h"
#include "foundation/event_handler.h"
#include "match/find_interface.h"
#include "match/game_data.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"

// Matches a body to a player by the owner of its network view. It scans the scene's damage
// managers on each call, and a player without a body gives null, which callers have to handle.
vx_PlayerDamageManager* FindPlayerBody(const net::Player& player) {
  for (vx_PlayerDamageManager* body : engine::FindObjectsOfType<vx_PlayerDamageManager>()) {
    const net::NetworkView* view = net::NetworkView::Get(*body);
    if (view && view->ownerActorNr() == player.actorNumber) return body;
  }
  return nullptr;
}

void vx_Blast::Start() {
  if (!isNetwork_) {
    DoDamage();
    ApplyShake();
  }
  engine::Destroy(gameObject(), DisappearIn);
}

// Marks the blast as a bot's, so the team rules use the bot's team and the damage carries its name
// and view id. Without this call the local player counts as the thrower.
void vx_Blast::AISetUp(int viewID, Team team, const std::string& botName) {
  isFromBot = true;
  AIViewID = viewID;
  AITeam = team;
  BotName = botName;
}

BlastSource vx_Blast::Source() {
  BlastSource source;
  source.withTeams = !isOneTeamMode();
  source.fromBot = isFromBot;
  source.team = isFromBot ? AITeam : GetTeamEnum(net::LocalPlayer());
  source.selfDamage = vx_GameData::LoadedOrDefaults().SelfGrenadeDamage;
  return source;
}

std::vector<const net::Player*> vx_Blast::GetPlayersInRange() {
  std::vector<const net::Player*> inRange;
  const BlastSource source = Source();
  const net::Player* local = net::LocalPlayer();
  for (const net::Player* player : net::PlayerList()) {
    const vx_PlayerDamageManager* body = FindPlayerBody(*player);
    if (!body) continue;
    // Measured to the body's own position, the same point the damage is later worked out from. A
    // player exactly at the radius is still listed, though the fall-off there is 0.
    if (engine::Vector3::Distance(body->transform().position(), transform().position()) > explosionRadius) continue;
    // In a bot's blast the local player is no thrower and is judged by team like everyone else.
    const BlastTarget target{GetTeamEnum(player), !isFromBot && local && player->actorNumber == local->actorNumber};
    if (BlastReaches(source, target)) inRange.push_back(player);
  }
  return inRange;
}

int vx_Blast::CalculatePlayerDamage(const engine::Transform& target, const net::Player* player) {
  const float distance = engine::Vector3::Distance(target.position(), transform().position());
  // No team rule is applied to a bot or a vehicle here; a bot's receiver is handed the team along
  // with the damage.
  if (!player) return BlastFallOff(explosionDamage, explosionRadius, distance);
  const net::Player* local = net::LocalPlayer();
  const BlastTarget who{GetTeamEnum(player), !isFromBot && local && player->actorNumber == local->actorNumber};
  return BlastDamageTo(Source(), who, explosionDamage, explosionRadius, distance);
}

void vx_Blast::DoDamage() {
  // A shake-only blast hurts nobody, bots and vehicles included; Start calls the shake separately.
  if (m_Type == ExplosionType::Shake) return;
  // This switch covers only damage to players; bots and vehicles below are hit either way.
  if (vx_GameData::LoadedOrDefaults().ArriveKitsCauseDamage) {
    for (const net::Player* player : GetPlayersInRange()) {
      // The list holds players rather than bodies, so the body is looked up and checked again.
      vx_PlayerDamageManager* body = FindPlayerBody(*player);
      if (!body) {
        engine::Debug::Log("This Player " + player->nickName + " is not found");
        continue;
      }
      DamageData e;
      e.Damage = static_cast<float>(CalculatePlayerDamage(body->transform(), player));
      // Holds the blast's position, not a unit vector, so a receiver can work out where the hit
      // came from.
      e.Direction = transform().position();
      e.From = isFromBot ? BotName : LocalName();
      e.isHeadShot = false;
      e.Cause = isFromBot ? DamageCause::Bot : DamageCause::Explosion;
      e.GunID = weaponId_;
      // This is the local player's number even for a bot's blast; From and Cause are what tell the
      // two apart.
      if (const net::Player* local = net::LocalPlayer()) e.Actor = net::PlayerRef{local->actorNumber};
      body->GetDamage(e);
    }
  }
  DamageBotsAndVehicles();
}

void vx_Blast::DamageBotsAndVehicles() {
  std::set<std::string> handledRoots;
  const Team team = isFromBot ? AITeam : GetTeamEnum(net::LocalPlayer());
  // The weapon's name, as a player's death by the same blast names it.
  const std::string weapon = vx_GameData::LoadedOrDefaults().GetWeapon(weaponId_).Name;
  for (physics::Collider* collider :
       physics::Physics::Of(*this).OverlapSphere(transform().position(), explosionRadius)) {
    engine::Transform& root = collider->transform().root();
    const bool bot = collider->CompareTag("AI");
    const bool vehicle = collider->CompareTag("Vehicle");
    // A body can have several colliders in the sphere, so its root's name is recorded and it is
    // damaged once; roots therefore need distinct names. The tags are tested first, so that an
    // untagged collider does not use up the name before a tagged one is seen.
    if ((!bot && !vehicle) || !handledRoots.insert(root.gameObject().name()).second) continue;
    const int damage = CalculatePlayerDamage(root, nullptr);
    if (bot) {
      // The blast hurts the bot's body as a whole: its health at the root, not the hit box it
      // happened to find first (a head box would multiply the damage and mark a head shot).
      auto* receiver = GetInterface<vx_BotHitReceiver>(root.gameObject());
      // Falls back to the collider's parents when the root itself carries no receiver.
      if (!receiver) receiver = GetInterfaceInParent<vx_BotHitReceiver>(collider->gameObject());
      if (receiver)
        receiver->DoDamage(damage, weapon, transform().position(), AIViewID, isFromBot, team);
    } else if (auto* receiver = GetInterface<vx_VehicleDamageReceiver>(root.gameObject())) {
      receiver->OnDamage(damage);
    }
  }
}

bool vx_Blast::isMyInRange() const {
  // Looks for the object tagged Player; when there is none, no shake is sent.
  const engine::GameObject* local = engine::GameObject::FindWithTag("Player");
  return local && engine::Vector3::Distance(local->transform().position(), transform().position()) <= explosionRadius;
}

void vx_Blast::ApplyShake() {
  if (isMyInRange()) vx_EventHandler::PlayerLocalShakeEvent(0.3f, 1.0f, 0.25f, false);
}
