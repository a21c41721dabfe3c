/*
 * Streams the owner's pose, head, movement and weapon id, and replays them on the remote copies.
 * OnSerializeView fills the stream on the writing side and stores it in Received and the transform
 * view on the reading side; OnUpdate then turns the stored values into pose, animation, team rule
 * and weapon model each frame. One-off events such as shots, weapon blocking, attachments and
 * skins arrive as RPCs instead, and Awake has to register them before they can be handled. The
 * weapon code shares gunsShownFor_, which is cleared wherever the models may have been switched
 * outside ShowCurrentGun.
 */
#include "combat/player_sync.h"

#include "combat/body_part.h"
#include "combat/custom_skin.h"
#include "combat/customizer_weapon.h"
#include "combat/gun_manager.h"
#include "combat/first_person_controller.h"
#include "combat/network_gun.h"
#include "combat/player_animations.h"
#include "combat/player_damage_manager.h"
#include "match/find_interface.h"
#include "match/game_data.h"
#include "match/player_properties.h"
#include "match/properties_keys.h"
#include "match/room_callbacks.h"
#include "match/room_menu.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/physics.h"

namespace {

bool ModeWithTeams() {
  // Asked by every remote copy every frame; the room's mode is read once per frame of the device.
  struct Cached {
    // No frame has the number -1, so the first call reads the room's mode.
    int frame = -1;
    bool teams = false;
  };
  static engine::DeviceLocal<Cached> cache;
  Cached& cached = cache.get();
  if (cached.frame == engine::Time::frameCount()) return cached.teams;
  const net::Value& mode = net::RoomProperties().Get(PropertiesKeys::RoomGameMode);
  const auto parsed = mode.is(net::ValueType::String) ? GameModeFromName(mode.AsString()) : std::nullopt;
  // A missing, non-text or unknown mode falls back to FFA, which means no teams.
  cached = {engine::Time::frameCount(), parsed.value_or(GameMode::FFA) != GameMode::FFA};
  return cached.teams;
}

Team LocalTeam() {
  const net::Player* local = net::LocalPlayer();
  return local ? PlayerProperties::GetPlayerTeam(*local) : Team::None;
}

bool SpectatorMode() {
  static const engine::CachedFind<vx_RoomMenu> roomMenu;
  const vx_RoomMenu* menu = roomMenu.get();
  return menu && menu->SpectatorMode;
}

}  // namespace

// True just for another player's copy while the client is connected and in a room. OnUpdate is
// gated by it, so the owner's own object is never moved by streamed data.
bool vx_PlayerSync::InRoomCopy() const {
  if (owner_) return false;
  // The bound view's client is the device's; it spares finding the device's network system.
  const net::NetworkObject* object = view() ? view()->networkObject() : nullptr;
  const net::RoomClient& client = object ? object->client() : net::Client();
  return client.isConnected() && client.inRoom();
}

void vx_PlayerSync::Awake() {
  view_ = net::NetworkView::Get(*this);
  // Without a connection or a view there is nothing to synchronise, so the component removes
  // itself and leaves the rest of the object in place.
  if (!net::IsConnected() || !view()) {
    engine::Destroy(this);
    return;
  }
  owner_ = view()->isMine();
  // Outside a room the set-up stops here: the view does not observe this component and none of the
  // RPCs below are registered.
  if (!net::InRoom()) return;
  if (!owner_ && HeatTarget) HeatTarget->gameObject().SetActive(true);
  transformView_.SetSettings(PositionModel);
  if (!Controller) Controller = GetComponentInChildren<vx_FirstPersonController>(true);
  if (!PDM) PDM = GetComponentInParent<vx_PlayerDamageManager>();
  if (!m_PlayerAnimation) m_PlayerAnimation = GetComponentInChildren<vx_PlayerAnimations>(true);
  // When no parent was assigned, the parent of the first weapon model is taken; OnDisable and
  // NetGunsRoot work on it.
  if (!NetGunsParent && !NetworkGuns.empty() && NetworkGuns.front()) NetGunsParent = NetworkGuns.front()->transform().parent();
  const net::Value& friendlyFire = net::RoomProperties().Get(PropertiesKeys::RoomFrienlyFire);
  // Friendly fire stays off unless the room property is present and is a true Bool.
  FrienlyFire = friendlyFire.is(net::ValueType::Bool) && friendlyFire.AsBool();
  if (owner_) MiniMapEnabled = false;
  view()->AddObserved(*this);
  view()->RegisterRpc(kFireSync, *this, &vx_PlayerSync::FireSync);
  view()->RegisterRpc(kFireGrenadeRpc, *this, &vx_PlayerSync::FireGrenadeRpc);
  view()->RegisterRpc(kSyncOffAmmoGrenade, *this, &vx_PlayerSync::SyncOffAmmoGrenade);
  view()->RegisterRpc(kRPCSetWBlocked, *this, &vx_PlayerSync::RPCSetWBlocked);
  view()->RegisterRpc(kSyncCustomizer, *this, &vx_PlayerSync::SyncCustomizer);
  view()->RegisterRpc(kSyncSkin, *this, &vx_PlayerSync::SyncSkin);
}

// Runs at once and then every second, so a changed nickname or team shows on the copy up to about
// a second late.
void vx_PlayerSync::Start() { InvokeRepeating("SlowLoop", [this] { SlowLoop(); }, 0.0f, 1.0f); }

void vx_PlayerSync::OnEnable() {
  vx_DrivenBehaviour::OnEnable();
  gunsShownFor_.reset();
  vx_RoomCallbacks::PlayerEnteredRoom->Subscribe(this, [this](const net::Player& p) { OnPlayerEntered(p); });
}

void vx_PlayerSync::OnDisable() {
  vx_DrivenBehaviour::OnDisable();
  gunsShownFor_.reset();
  // With guns dropped on death, the whole group of held models is hidden by its parent, whichever
  // of them was active.
  if (vx_GameData::LoadedOrDefaults().DropGunOnDeath && NetGunsParent) NetGunsParent->gameObject().SetActive(false);
  vx_RoomCallbacks::PlayerEnteredRoom->Unsubscribe(this);
}

void vx_PlayerSync::OnPlayerEntered(const net::Player& /*player*/) {
  // The newcomer learns at once whether weapons are blocked.
  if (owner_ && view()) view()->RPC(kRPCSetWBlocked, net::RpcTarget::Others, isWeaponBlocked);
}

int vx_PlayerSync::CurrentGunID() const {
  // The search includes inactive children and is repeated on later calls until a manager is found.
  if (!gunManager_) gunManager_ = GetComponentInChildren<vx_GunManager>(true);
  const vx_GunManager* manager = gunManager_.get();
  return manager ? manager->GetCurrentGunID() : -1;
}

// Both directions must keep the same order: the transform blocks first, then the record. Changing
// one side alone would make the reader take pose data for record fields.
void vx_PlayerSync::OnSerializeView(net::Stream& stream, const net::MessageInfo& info) {
  if (stream.isWriting()) {
    const vx_FirstPersonController* controller = Controller.get();
    const engine::Vector3 velocity = controller ? controller->Velocity : engine::Vector3::zero();
    net::TransformView::Write(stream, transform().localPosition(), transform().localRotation(), velocity);
    PlayerSyncRecord record;
    // Without a head target the record keeps its default head pose, so the layout of the stream
    // does not change.
    if (const engine::Transform* head = HeatTarget.get()) {
      record.HeadPos = head->position();
      record.HeadRot = head->rotation();
    }
    record.m_state = controller ? controller->State : PlayerState::Idle;
    record.m_grounded = controller && controller->isGrounded();
    record.CurNetGun = CurrentGunID();
    record.FPState = FPState;
    record.velocity = velocity;
    WritePlayerSync(stream, record);
    return;
  }
  transformView_.Read(stream, info);
  // A record that cannot be read leaves FPState and the received flag as they were; the flag is
  // set only once a whole record has arrived.
  if (!ReadPlayerSync(stream, Received)) return;
  FPState = Received.FPState;
  m_ReceivedNetworkUpdate = true;
}

void vx_PlayerSync::SlowLoop() {
  const net::Player* owner = view() ? view()->owner() : nullptr;
  if (!owner) return;
  RemotePlayerName = owner->nickName;
  remoteTeam_ = PlayerProperties::GetPlayerTeam(*owner);
  gameObject().SetName(RemotePlayerName);
  DrawNameText = RemotePlayerName;
  // Equality alone also holds when both players have no team, which is why ApplyTeamRule tests the
  // mode as well.
  isFriend_ = remoteTeam_ == LocalTeam();
}

void vx_PlayerSync::OnUpdate() {
  if (!InRoomCopy()) return;
  // Until the first record has been read, the copy keeps the pose it was created with.
  if (m_ReceivedNetworkUpdate) {
    const net::NetworkObject* object = view() ? view()->networkObject() : nullptr;
    // The pose is sampled against the server's clock, which sender and receiver share, and is
    // applied only when the transform view reports it valid.
    const net::TransformPose pose = transformView_.Sample(object ? object->client().ServerTime() : net::ServerTime());
    if (pose.valid) {
      if (SyncPosition && SyncRotation)
        transform().SetLocalPositionAndRotation(pose.position, pose.rotation);
      else if (SyncPosition)
        transform().SetLocalPosition(pose.position);
      else if (SyncRotation)
        transform().SetLocalRotation(pose.rotation);
      if (const net::TransformState* newest = transformView_.newest())
        EstimatedPositionError = engine::Vector3::Distance(newest->position, pose.position);
    }
  }
  if (engine::Transform* head = HeatTarget.get()) {
    // The head position closes a part of the remaining gap each frame: with SmoothingDelay 8 and a
    // 0.02 s frame that is 0.16 of it. The rotation is taken over directly.
    head->SetPositionAndRotation(
        engine::Vector3::Lerp(head->position(), Received.HeadPos, engine::Time::deltaTime() * SmoothingDelay),
        Received.HeadRot);
  }
  if (vx_PlayerAnimations* animation = m_PlayerAnimation.get())
    animation->UpdateAnimation(Received.m_state, Received.m_grounded, Received.velocity, Received.FPState);
  ApplyTeamRule();
  // While weapons are blocked this is skipped; otherwise the models hidden by RPCSetWBlocked would
  // be switched on again in the next frame.
  if (!isWeaponBlocked) ShowCurrentGun();
}

// Runs every frame on a remote copy, so it overwrites any DamageEnabled value set elsewhere on
// that copy. A team-mate can be hurt only with friendly fire on, and his name and marker stay
// visible; an enemy can always be hurt and gets a marker only while firing or aiming.
void vx_PlayerSync::ApplyTeamRule() {
  vx_PlayerDamageManager* pdm = PDM.get();
  if (ModeWithTeams() && isFriend_) {
    if (pdm) pdm->DamageEnabled = FrienlyFire;
    DrawNameVisible = true;
    IgnoreLocalPlayerCollisions();
    MiniMapVisible = true;
    return;
  }
  if (pdm) pdm->DamageEnabled = true;
  DrawNameVisible = SpectatorMode();
  MiniMapVisible = Received.FPState == PlayerFPState::Firing || Received.FPState == PlayerFPState::Aiming ||
                   Received.FPState == PlayerFPState::FireAiming;
}

// Done once per copy. The flag is set only after the local player's character controller has been
// found, so while there is no local body the search is repeated on the next frame.
void vx_PlayerSync::IgnoreLocalPlayerCollisions() {
  if (ignoredLocalPlayer_) return;
  const engine::GameObject* local = engine::GameObject::FindWithTag("Player");
  physics::CharacterController* body = local ? local->GetComponent<physics::CharacterController>() : nullptr;
  if (!body) return;
  ignoredLocalPlayer_ = true;
  // Inactive body parts are included, so a part that is switched on later has been handled too.
  for (vx_BodyPart* part : gameObject().GetComponentsInChildren<vx_BodyPart>(true))
    if (auto* collider = part->GetComponent<physics::Collider>())
      physics::Physics::Of(*this).IgnoreCollision(*collider, *body);
}

void vx_PlayerSync::ShowCurrentGun() {
  // The models are set again only when the streamed weapon changed or something else may have
  // switched them (weapons blocked, the drop on death, the component re-enabled).
  if (gunsShownFor_ && *gunsShownFor_ == Received.CurNetGun) return;
  // For example, after 3 was shown, a streamed 5 passes the check above, hides model 3, shows
  // model 5 and stores 5; further frames with 5 return early.
  gunsShownFor_ = Received.CurNetGun;
  vx_NetworkGun* shownGun = nullptr;
  for (const auto& gun : NetworkGuns) {
    if (!gun) continue;
    const bool shown = gun->GetWeaponID() == Received.CurNetGun;
    if (gun->gameObject().activeSelf() != shown) gun->gameObject().SetActive(shown);
    if (shown) shownGun = gun.get();
  }
  // An owner who holds nothing shows nothing: no weapon stays current from before.
  if (currentGun_.get() == shownGun) return;
  // This handle is kept when the models are merely hidden, so ShownGun checks the hierarchy as
  // well before a shot is replayed.
  currentGun_ = shownGun;
  if (const vx_GunInfo* info = shownGun ? shownGun->Info() : nullptr; info && m_PlayerAnimation)
    m_PlayerAnimation->SetGunType(static_cast<int>(info->Type));
}

vx_NetworkGun* vx_PlayerSync::ShownGun() const {
  vx_NetworkGun* gun = currentGun_.get();
  return gun && gun->gameObject().activeInHierarchy() ? gun : nullptr;
}

engine::Transform* vx_PlayerSync::NetGunsRoot() {
  // Models may be switched here or by the caller, so the next ShowCurrentGun must set them again.
  gunsShownFor_.reset();
  if (!vx_GameData::LoadedOrDefaults().DropGunOnDeath) {
    // The owner reads his inventory because Received is filled only from the stream that other
    // copies read.
    const int id = owner_ ? CurrentGunID() : Received.CurNetGun;
    for (const auto& gun : NetworkGuns)
      if (gun && gun->GetWeaponID() == id) gun->gameObject().SetActive(true);
  }
  return NetGunsParent.get();
}

// ---- the owner's calls

void vx_PlayerSync::IsFire(GunType type, engine::Vector3 hitPosition) {
  if (view()) view()->RPC(kFireSync, net::RpcTarget::Others, static_cast<int>(type), hitPosition);
}

void vx_PlayerSync::IsFireGrenade(float spread, engine::Vector3 position, engine::Quaternion rotation,
                                  engine::Vector3 angular) {
  if (view()) view()->RPC(kFireGrenadeRpc, net::RpcTarget::Others, spread, position, rotation, angular);
}

void vx_PlayerSync::SetActiveGrenade(bool active) {
  if (view()) view()->RPC(kSyncOffAmmoGrenade, net::RpcTarget::Others, active);
}

void vx_PlayerSync::SetWeaponBlocked(bool blocked) {
  // The owner keeps the state as well, since OnPlayerEntered sends it to players who join later.
  isWeaponBlocked = blocked;
  if (view()) view()->RPC(kRPCSetWBlocked, net::RpcTarget::Others, blocked);
}

// ---- handlers

void vx_PlayerSync::FireSync(int type, engine::Vector3 hitPosition) {
  // Shots are replayed only on a weapon model this copy shows.
  vx_NetworkGun* gun = ShownGun();
  if (!gun) return;
  // The type arrives as a plain integer. Shotgun, sniper and burst fire the model without a body
  // animation, and a value with no case here only logs a warning.
  switch (static_cast<GunType>(type)) {
    case GunType::Shotgun:
    case GunType::Sniper:
    case GunType::Burst: gun->Fire(hitPosition); break;
    case GunType::Machinegun:
      gun->Fire(hitPosition);
      if (m_PlayerAnimation) m_PlayerAnimation->PlayFire("RifleFire");
      break;
    case GunType::Pistol:
      gun->Fire(hitPosition);
      if (m_PlayerAnimation) m_PlayerAnimation->PlayFire("PistolFire");
      break;
    case GunType::Knife:
      gun->KnifeFire();
      if (m_PlayerAnimation) m_PlayerAnimation->PlayFire("FireKnife");
      break;
    default: engine::Debug::LogWarning("Not defined weapon type to sync bullets."); break;
  }
}

void vx_PlayerSync::FireGrenadeRpc(float spread, engine::Vector3 position, engine::Quaternion rotation,
                                   engine::Vector3 angular) {
  if (vx_NetworkGun* gun = ShownGun()) gun->FireGrenade(spread, position, rotation, angular);
}

void vx_PlayerSync::SyncOffAmmoGrenade(bool active) {
  // Takes the current weapon even while its model is hidden, unlike the fire handlers, which need
  // a shown one.
  vx_NetworkGun* gun = currentGun_.get();
  if (!gun) {
    engine::Debug::LogError("Grenade is not active on TPS Player");
    return;
  }
  const vx_GunInfo* info = gun->Info();
  if (info && info->Type == GunType::Grenade) {
    if (gun->DesactiveOnOffAmmo) gun->DesactiveOnOffAmmo->SetActive(active);
    return;
  }
  engine::Debug::Log(std::string("Gun type is not grenade, can't desactive it: ") + (info ? ToString(info->Type) : ""));
}

void vx_PlayerSync::RPCSetWBlocked(bool blocked) {
  isWeaponBlocked = blocked;
  // Without this reset, unblocking with an unchanged weapon id would make ShowCurrentGun return
  // early and the hidden model would never come back.
  gunsShownFor_.reset();
  if (blocked)
    for (const auto& gun : NetworkGuns)
      if (gun) gun->gameObject().SetActive(false);
  if (m_PlayerAnimation) m_PlayerAnimation->SetBlocked(blocked);
}

void vx_PlayerSync::SyncCustomizer(int weaponId, const std::string& attachments, const net::MessageInfo& info) {
  // Only a call addressed to this object's own view is applied.
  if (!view() || info.viewId != view()->viewId()) return;
  for (const auto& gun : NetworkGuns) {
    if (!gun || gun->GetWeaponID() != weaponId) continue;
    vx_CustomizerWeapon* customizer = gun->GetComponent<vx_CustomizerWeapon>();
    // A matching weapon without a customizer ends at the same warning as a weapon id that is not
    // in the list.
    if (!customizer) break;
    if (!customizer->ApplyAttachments(attachments)) {
      engine::Debug::LogWarning("The attachments of weapon " + std::to_string(weaponId) + " are not readable: \"" +
                                attachments + "\"");
      return;
    }
    // Recorded only after the attachments were applied, so unreadable text leaves the previous
    // value in place.
    gun->Attachments = attachments;
    return;
  }
  engine::Debug::LogWarning("You have not setup the attachments in the TPWeapon: " + std::to_string(weaponId));
}

void vx_PlayerSync::SyncSkin(int skinId) {
  // The id is stored even when the object has no CustomSkin to apply it.
  SkinID = skinId;
  if (CustomSkin* skin = GetComponent<CustomSkin>()) skin->ApplySkin(skinId);
}
