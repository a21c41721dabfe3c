/*
 * Decides whether the weapon in hand should fire by itself. Fire picks a range from the gun's
 * type, OverEnemy casts a ray from the camera and applies the team rule, and time on target builds
 * up in waitTime until it reaches WaitToFireTime. Fire adds one frame's time per call, so it is
 * meant to be called once a frame. The gun's data arrives through the weapon-change event, which
 * is subscribed to only while the component is enabled.
 */
#include "combat/auto_weapon_fire.h"

#include <algorithm>

#include "combat/body_part.h"
#include "combat/player_damage_manager.h"
#include "combat/weapon_links.h"
#include "foundation/event_handler.h"
#include "match/find_interface.h"
#include "match/game_data.h"
#include "match/network_helper.h"
#include "match/player_properties.h"
#include "platform/engine/camera.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "platform/physics/physics.h"

namespace {
const engine::CachedFind<vx_AutoWeaponFire> cachedAutoFire;
constexpr float kKnifeRange = 3.0f;
// Off an enemy for longer than this, the progress starts again.
constexpr float kLoseTargetTime = 0.22f;

// Team::All is hostile even to itself, so players without separate teams can target one another.
bool Enemies(Team mine, Team theirs) { return theirs != mine || theirs == Team::All; }
}  // namespace

vx_AutoWeaponFire* vx_AutoWeaponFire::Instance() { return cachedAutoFire.get(); }

void vx_AutoWeaponFire::Start() {
  net::RoomClient& room = net::Client();
  bots = room.inRoom() && room.roomProperties().Get("withbots").AsBool();
}

void vx_AutoWeaponFire::OnEnable() {
  vx_DrivenBehaviour::OnEnable();
  vx_EventHandler::OnChangeWeapon->Subscribe(this, [this](int gunID) {
    const vx_GameData* data = vx_GameData::Instance();
    // An id outside the weapon list leaves the previous gun's data in place.
    if (data && gunID >= 0 && gunID < static_cast<int>(data->AllWeapons.size())) ActualGun = data->AllWeapons[gunID];
  });
}

void vx_AutoWeaponFire::OnDisable() {
  vx_EventHandler::OnChangeWeapon->Unsubscribe(this);
  vx_DrivenBehaviour::OnDisable();
}

bool vx_AutoWeaponFire::OverEnemy(float range) const {
  engine::Camera* camera = PlayerCamera ? PlayerCamera.get() : engine::Camera::main();
  if (!camera) return false;
  physics::RaycastHit hit;
  // Only what the ray reports as hit is judged, so an obstacle in the layer mask hides an enemy
  // behind it.
  if (!physics::Physics::Of(*this).Raycast(camera->transform().position(), camera->transform().forward(), hit, range,
                                           layerMask, physics::QueryTriggerInteraction::Ignore))
    return false;
  const engine::GameObject* target = hit.gameObject();
  const net::Player* local = net::Client().localPlayer();
  // Without a local player the team falls back to All, and Enemies is then true for every team.
  const Team mine = local ? PlayerProperties::GetPlayerTeam(*local) : Team::All;
  if (hit.tag() == "BodyPart") {
    const vx_BodyPart* part = target->GetComponent<vx_BodyPart>();
    const vx_PlayerDamageManager* player = part ? part->HealtScript.get() : nullptr;
    if (!player || player->gameObject().name().find("Remote") != std::string::npos) return false;
    const net::NetworkView* view = net::NetworkView::Get(*player);
    const net::Player* owner = view ? view->owner() : nullptr;
    return Enemies(mine, owner ? PlayerProperties::GetPlayerTeam(*owner) : Team::All);
  }
  // Bots are considered only if the room had its bot property set when Start ran.
  if (bots && hit.tag() == "AI") {
    const vx_BotHitReceiver* bot = GetInterfaceInParent<vx_BotHitReceiver>(*target);
    return bot && bot->isAlive() && Enemies(mine, bot->BotTeam());
  }
  return false;
}

bool vx_AutoWeaponFire::Fire() {
  // With the default values a knife reaches 3, a sniper rifle 50 × 3 = 150, and other firing
  // weapons 50.
  float range = ViewRange;
  if (ActualGun.Type == GunType::Knife) range = kKnifeRange;
  if (ActualGun.Type == GunType::Sniper) range *= SniperRangeMultiplier;
  if (ActualGun.Type == GunType::Grenade) return false;
  const float now = engine::Time::time();
  if (OverEnemy(range)) {
    LastOverTime = now;
    // With a wait of 1 s and frames of 0.25 s, three calls fill the bar to 0.75 and the fourth
    // returns true. The time then stays full, so later calls keep returning true while the enemy
    // is in view.
    if (waitTime < WaitToFireTime) {
      waitTime = std::min(waitTime + engine::Time::deltaTime(), WaitToFireTime);
      BarUI = true;
      BarImage = waitTime / WaitToFireTime;
      if (waitTime < WaitToFireTime) return false;
    }
    BarUI = false;
    return true;
  }
  // A short slip off the target keeps the progress: lost at 10.0 s and found again at 10.2 s, the
  // wait goes on, but still off it at 10.3 s, it is cleared.
  if (now - LastOverTime > kLoseTargetTime) {
    BarUI = false;
    BarImage = 0;
    waitTime = 0;
  }
  return false;
}
