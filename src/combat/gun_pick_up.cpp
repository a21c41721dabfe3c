/*
 * Carries a dropped weapon from throw to collection. A throw goes out as an RPC that builds the
 * pick-up on each device under one shared name. When the local player's body enters its trigger,
 * the pick-up becomes the manager's last trigger and, in Raycast mode, registers with the camera
 * ray, which gives and takes focus. Pressing E sends a second RPC that finds the object by that
 * name, raises the pick-up event on the sender's device only and destroys the object on each
 * device.
 */
#include "combat/gun_pick_up.h"

#include <algorithm>
#include <cstdio>

#include "combat/combat_hud.h"
#include "combat/gun.h"
#include "combat/gun_manager.h"
#include "combat/on_pick_up_info.h"
#include "foundation/event_handler.h"
#include "match/find_interface.h"
#include "match/game_data.h"
#include "match/game_manager.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/resources.h"
#include "platform/engine/scene.h"
#include "platform/net/network_view.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigidbody.h"

namespace {

vx_CameraRay* LocalCameraRay() {
  const engine::GameObject* player = engine::GameObject::FindWithTag("Player");
  return player ? player->GetComponentInChildren<vx_CameraRay>() : nullptr;
}

bool MatchWaiting() {
  const vx_GameManager* manager = vx_GameManager::Instance();
  return manager && manager->GameMatchState == MatchState::Waiting;
}

net::NetworkView* FindView(int viewId) {
  for (net::NetworkView* view : engine::FindObjectsOfType<net::NetworkView>())
    if (view->viewId() == viewId) return view;
  return nullptr;
}

}  // namespace

// ---- vx_GunPickUp

void vx_GunPickUp::Awake() {
  // Offline, PUM stays empty, and both OnUpdate and Pickup stop on that, so the weapon cannot be
  // collected.
  if (!net::IsConnected()) return;
  PUM = engine::FindObjectOfType<vx_PickGunManager>();
  if (const vx_GameData* data = vx_GameData::Instance()) CacheGun = data->GetWeapon(GunID);
  // Key for this device's camera ray list only. The mask keeps the low eight bits, so a draw of
  // 300 becomes 44.
  uniqueLocal = static_cast<std::uint8_t>(engine::Random::Range(0, 9998) & 0xFF);
}

void vx_GunPickUp::Start() { StartCoroutine(Life()); }

engine::Routine vx_GunPickUp::Life() {
  // AutoDestroy is read once, here, so TrowGunRPC has to set it before Start runs. DestroyIn also
  // counts the seconds in which the weapon is not yet collectable.
  if (AutoDestroy) engine::Destroy(gameObject(), DestroyIn);
  PickupOnCollide = false;
  co_await engine::WaitForSeconds(vx_PickGunManager::kNotCollectableFor);
  PickupOnCollide = true;
}

void vx_GunPickUp::OnTriggerEnter(physics::Collider& other) {
  // A refused entry is not remembered: Into is left as it was, so E does nothing until a later
  // entry is accepted.
  if (MatchWaiting() || !PickupOnCollide) return;
  net::NetworkView* view = net::NetworkView::Get(other);
  if (!view || !view->isMine() || !other.CompareTag("Player")) return;
  Into = true;
  if (PUM) PUM->SetLastTrigger(this);
  localPlayerIn = view;
  Equiped = false;
  // A knife the player already has equipped is still reported to the HUD, but Equiped makes
  // OnUpdate refuse the key.
  if (CacheGun.Type == GunType::Knife)
    if (const auto* manager = view->gameObject().GetComponentInChildren<vx_GunManager>(true))
      for (const vx_Gun* gun : manager->PlayerEquip)
        if (gun && gun->GunID == GunID) Equiped = true;
  if (m_DetectMode == DetectMode::Trigger) {
    if (vx_CombatHud* hud = vx_CombatHud::Instance()) hud->SetPickUp(true, GunID, this, Equiped);
  } else if (vx_CameraRay* ray = LocalCameraRay()) {
    ray->SetActiver(true, uniqueLocal);
  }
}

void vx_GunPickUp::OnTriggerExit(physics::Collider& other) {
  if (other.CompareTag("Player") && Into) Leave();
}

void vx_GunPickUp::Leave() {
  Into = false;
  // With overlapping triggers the prompt may already belong to another pick-up, and leaving this
  // one must not clear it.
  if (vx_CombatHud* hud = vx_CombatHud::Instance(); hud && hud->CurrentPickUp == this) hud->SetPickUp(false, GunID, nullptr, false);
  if (m_DetectMode == DetectMode::Raycast)
    if (vx_CameraRay* ray = LocalCameraRay()) ray->SetActiver(false, uniqueLocal);
  localPlayerIn.reset();
}

void vx_GunPickUp::OnDestroy() {
  vx_DrivenBehaviour::OnDestroy();
  // If the weapon goes while the player stands in it, the exit work is done here; otherwise its
  // key would stay in the camera ray's list and keep the ray checking.
  if (Into) Leave();
}

void vx_GunPickUp::OnUpdate() {
  // Only the pick-up entered last answers, so one key press among overlapping weapons takes one of
  // them.
  if (!engine::Input::GetKeyDown("E") || !PUM || PUM->LastTrigger() != this) return;
  const bool ready = m_DetectMode == DetectMode::Raycast ? Into && isFocus && !Equiped : Into && !Equiped;
  if (ready) Pickup();
}

void vx_GunPickUp::Pickup() {
  // The object stays until the RPC comes back and destroys it, so this latch stops further key
  // presses from sending the request again.
  if (SentPickup || !PUM) return;
  SentPickup = true;
  PUM->SendPickUp(gameObject().name(), GunID, Info);
  if (vx_CombatHud* hud = vx_CombatHud::Instance()) hud->SetPickUp(false, GunID, nullptr, false);
}

void vx_GunPickUp::FocusThis(bool focus) {
  isFocus = focus;
  if (vx_CombatHud* hud = vx_CombatHud::Instance()) hud->SetPickUp(focus, GunID, this, Equiped);
}

// ---- vx_PickGunManager

void vx_PickGunManager::Awake() {
  if (net::NetworkView* view = net::NetworkView::Get(*this)) {
    view->RegisterRpc(kTrowGunRPC, *this, &vx_PickGunManager::TrowGunRPC);
    view->RegisterRpc(kPickUp, *this, &vx_PickGunManager::PickUp);
  }
}

void vx_PickGunManager::TrownGun(int id, engine::Vector3 point, const std::vector<int>& info, bool AutoDestroy) {
  net::NetworkView* view = net::NetworkView::Get(*this);
  const net::Player* local = net::LocalPlayer();
  if (!view || !local || info.size() < 2) return;
  // The thrower's view id travels as a third element, so that receivers can find the body the
  // weapon leaves.
  const std::vector<int> sent{info[0], info[1], vx_GameManager::m_view.get()};
  // The random part is drawn once by the thrower and sent along. Drawn by each receiver, the names
  // would differ and PickUp could not find the object.
  const std::string prefix = local->nickName + std::to_string(engine::Random::Range(0, 9999));
  view->RPC(kTrowGunRPC, net::RpcTarget::All, id, point, prefix, sent, AutoDestroy);
}

void vx_PickGunManager::TrowGunRPC(int id, engine::Vector3 point, const std::string& prefix,
                                   const std::vector<int>& info, bool AutoDestroy) {
  const vx_GameData* data = vx_GameData::Instance();
  if (!data || info.size() < 3) return;
  const vx_GunInfo& gun = data->GetWeapon(id);
  if (gun.PickUpPrefab.empty() || !engine::HasTemplate(gun.PickUpPrefab)) {
    char text[256];
    std::snprintf(text, sizeof text, "The weapon: '%s' not have a pick up prefab in Gun info", gun.Name.c_str());
    engine::Debug::Log(text);
    return;
  }
  net::NetworkView* thrower = FindView(info[2]);
  engine::GameObject* made = engine::Instantiate(gun.PickUpPrefab, point, engine::Quaternion::identity());
  if (!made) return;
  // When the thrower has no view on this device the weapon still appears, only without the
  // collision exemption and the push.
  if (thrower) {
    const std::vector<physics::Collider*> picks = made->GetComponentsInChildren<physics::Collider>(true);
    for (physics::Collider* own : thrower->gameObject().GetComponentsInChildren<physics::Collider>(true))
      for (physics::Collider* pick : picks) physics::Physics::Of(*this).IgnoreCollision(*own, *pick);
  }
  if (auto* body = made->GetComponent<physics::Rigidbody>(); body && thrower)
    body->AddForce(thrower->transform().forward() * ForceImpulse);
  if (auto* pickUp = made->GetComponent<vx_GunPickUp>()) {
    pickUp->Info = {info[0], info[1]};
    pickUp->AutoDestroy = AutoDestroy;
  }
  std::string name = made->name();
  // A made object "Rifle(Clone)" with prefix "Ann42" ends as "RifleAnn42", the name SendPickUp
  // later sends to all devices.
  if (const auto clone = name.find("(Clone)"); clone != std::string::npos) name.erase(clone, 7);
  made->SetName(name + prefix);
  made->transform().SetParent(&transform());
}

void vx_PickGunManager::SendPickUp(const std::string& n, int id, const GunPickUpInfo& gp) {
  if (net::NetworkView* view = net::NetworkView::Get(*this))
    view->RPC(kPickUp, net::RpcTarget::All, n, id, std::vector<int>{gp.Clips, gp.Bullets});
}

void vx_PickGunManager::PickUp(const std::string& mName, int id, const std::vector<int>& info,
                               const net::MessageInfo& message) {
  // A request that arrives after the weapon has gone finds nothing and gives nothing.
  engine::GameObject* object = engine::GameObject::Find(mName);
  if (!object) {
    engine::Debug::Log("This Gun does not exist in this scene");
    return;
  }
  const net::Player* local = net::LocalPlayer();
  // All devices run this, but only the sender's raises the event, so a single inventory receives
  // the weapon.
  if (local && message.senderActor == local->actorNumber && info.size() >= 2) {
    vx_OnPickUpInfo e;
    e.ID = id;
    e.ItemObject = object;
    e.Clips = info[0];
    e.Bullets = info[1];
    vx_EventHandler::ePickUpGun(e);
  }
  engine::Destroy(*object);
}

// ---- vx_CameraRay

void vx_CameraRay::SetActiver(bool add, std::uint8_t id) {
  const auto found = std::find(activers.begin(), activers.end(), id);
  if (add) {
    if (found == activers.end()) activers.push_back(id);
    checking_ = true;
  } else {
    if (found != activers.end()) activers.erase(found);
    checking_ = !activers.empty();
    // Check no longer runs once the list is empty, so focus must be released here or the prompt
    // would stay up.
    if (!checking_ && gunPickup) {
      gunPickup->FocusThis(false);
      gunPickup.reset();
    }
  }
}

void vx_CameraRay::Update() {
  // CheckFrameRate is a count of frames: at 5, four frames are skipped and the fifth casts the
  // ray.
  if (!checking_ || ++frames_ < CheckFrameRate) return;
  frames_ = 0;
  Check();
}

void vx_CameraRay::Check() {
  physics::RaycastHit hit;
  vx_GunPickUp* hitPickUp = nullptr;
  // Triggers are ignored, so the ray must meet a solid collider; the pick-up is then looked up
  // among that collider's parents.
  if (physics::Physics::Of(*this).Raycast(transform().position(), transform().forward(), hit, DistanceCheck,
                                          DetectLayers, physics::QueryTriggerInteraction::Ignore))
    hitPickUp = hit.collider ? hit.collider->GetComponentInParent<vx_GunPickUp>() : nullptr;
  if (hitPickUp) {
    // The old pick-up loses focus first, because its call hides the HUD prompt and would otherwise
    // wipe out the new one's.
    if (gunPickup && gunPickup != hitPickUp) gunPickup->FocusThis(false);
    hitPickUp->FocusThis(true);
    gunPickup = hitPickUp;
  } else if (gunPickup) {
    gunPickup->FocusThis(false);
    gunPickup.reset();
  }
}
