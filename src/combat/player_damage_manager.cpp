/*
 * Carries a player's health from hit to death on every device's copy of that player. Local damage
 * requests pass a refusal check and go out as a network message, and SyncDamage applies it on each
 * copy. Only the owner's copy turns zero health into death: it tells the others, whose copies
 * follow through SyncDeath, and all of them end in Die. There the killer's device credits the
 * kill, while the victim's counts the death, shows the kill camera and removes the object.
 * Regeneration, pick-ups and the HUD values are also driven by the owner.
 */
#include "combat/player_damage_manager.h"

#include <cmath>

#include "combat/body_part.h"
#include "combat/combat_links.h"
#include "combat/combat_services.h"
#include "combat/damage_indicator.h"
#include "combat/death_icon.h"
#include "combat/gun_manager.h"
#include "combat/hit_marker.h"
#include "combat/kill_camera.h"
#include "combat/kill_credit.h"
#include "combat/kill_feed.h"
#include "combat/object_pooling.h"
#include "combat/player_animations.h"
#include "combat/player_sync.h"
#include "combat/vehicle_occupant.h"
#include "foundation/event_handler.h"
#include "match/find_interface.h"
#include "match/game_data.h"
#include "match/game_manager.h"
#include "match/game_texts.h"
#include "match/player_properties.h"
#include "match/round_time.h"
#include "match/properties_keys.h"
#include "match/room_callbacks.h"
#include "match/ui_references.h"
#include "platform/engine/analytics.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/resources.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/physics/character_controller.h"

namespace {

// The health colour: red when empty, green when full.
engine::Color HealthColor(float fraction) {
  // UpdateUI can pass fractions above 1, which stay at full green.
  const float t = engine::Mathf::Clamp01(fraction);
  return {1 - t, t, 0, 1};
}

// The damage message came from this device: its sender is the local player.
bool FiredHere(net::PlayerRef sender) {
  const net::Player* local = net::LocalPlayer();
  // Actor number 0 is what SendSyncDamage puts in when there is no local player, so it must not
  // match anyone.
  return local && sender.actorNumber != 0 && sender.actorNumber == local->actorNumber;
}

bool MatchIsWaiting() {
  vx_GameManager* manager = vx_GameManager::Instance();
  return manager && manager->GameMatchState == MatchState::Waiting;
}

}  // namespace

void vx_PlayerDamageManager::Awake() {
  view_ = net::NetworkView::Get(*this);
  if (!BodyManager) BodyManager = GetComponentInChildren<vx_BodyPartManager>(true);
  damageIndicator_ = GetComponentInChildren<vx_DamageIndicator>(true);
  if (const vx_GameData* data = vx_GameData::Instance()) HealthRegeneration = data->HealthRegeneration;
  // Every copy keeps its own protection countdown, because SyncDamage tests it on each device.
  protecTime = SpawnProtectedTime;
  if (net::NetworkView* v = view()) {
    v->OnRpc(kSyncDamage, *this,
             [this](float damage, const std::string& from, std::int32_t cause, engine::Vector3 direction, bool headshot,
                    std::int32_t gunId, net::PlayerRef sender) {
               SyncDamage(damage, from, DamageCauseFromInt(cause), direction, headshot, gunId, sender);
             });
    v->OnRpc(kSyncDeath, *this,
             [this](const std::string& killer, bool headshot, std::int32_t cause, std::int32_t gunId,
                    engine::Vector3 direction, net::PlayerRef sender, const net::MessageInfo& info) {
               // Here sender is the player whose damage killed, while info.senderActor is the
               // device that sent the message. The death is accepted only on a remote copy and
               // only from the owner of this object.
               if (isMine() || !view() || info.senderActor != view()->ownerActorNr()) return;
               SyncDeath(killer, headshot, DamageCauseFromInt(cause), gunId, direction, sender);
             });
    v->RegisterRpc(kPickUpHealth, *this, &vx_PlayerDamageManager::PickUpHealth);
    v->RegisterRpc(kRpcSyncHealth, *this, &vx_PlayerDamageManager::RpcSyncHealth);
  }
  if (BodyManager) BodyManager->SetUpHitBoxes(*this);
}

void vx_PlayerDamageManager::Start() {
  if (!isConnected()) return;
  // Health starts full only when connected; otherwise Start leaves everything as it was.
  health = maxHealth;
  if (isMine()) {
    gameObject().SetName(LocalName());
    // The owner's hit boxes stay out of the world until the ragdoll falls at death, so the
    // owner's own shots and camera rays pass through them.
    if (BodyManager) BodyManager->gameObject().SetActive(false);
    UpdateUI();
  } else if (view() && view()->owner()) {
    // The object's name doubles as the victim's name in AddKill and in the kill feed, so remote
    // copies take the owner's nickname.
    gameObject().SetName(view()->owner()->nickName);
  }
  // The first tick comes after one second, so a protection of 3 ends at the third tick.
  if (protecTime > 0) InvokeRepeating("OnProtectCount", [this] { OnProtectCount(); }, 1.0f, 1.0f);
}

void vx_PlayerDamageManager::OnEnable() {
  vx_NetworkHelper::OnEnable();
  // The local player's object, as it appears: the match finds it by this id, and he lives.
  if (const net::NetworkView* v = view(); v && v->isMine()) {
    vx_GameManager::m_view = v->viewId();
    vx_GameManager::isAlive = true;
  }
  // Only the owner's copy listens, so a local damage or pick-up event does not also hit the copies
  // of other players.
  if (isMine()) Subscribe();
}

void vx_PlayerDamageManager::OnDisable() {
  vx_NetworkHelper::OnDisable();
  Unsubscribe();
}

void vx_PlayerDamageManager::Subscribe() {
  vx_EventHandler::OnPickUp->Subscribe(this, [this](int amount) { OnPickUp(amount); });
  vx_EventHandler::OnRoundEnd->Subscribe(this, [this] { OnRoundEnd(); });
  vx_EventHandler::OnDamage->Subscribe(this, [this](const DamageData& e) { GetDamage(e); });
  // Regenerated health is sent unbuffered, so a player who joins later is given the current value
  // directly.
  vx_RoomCallbacks::PlayerEnteredRoom->Subscribe(this, [this](const net::Player& player) {
    if (net::NetworkView* v = view()) v->RPC(kRpcSyncHealth, player, health);
  });
  isSuscribed = true;
}

void vx_PlayerDamageManager::Unsubscribe() {
  // Remote copies never subscribe, and the flag makes the call from OnDisable harmless for them.
  if (!isSuscribed) return;
  vx_EventHandler::OnPickUp->Unsubscribe(this);
  vx_EventHandler::OnRoundEnd->Unsubscribe(this);
  vx_EventHandler::OnDamage->Unsubscribe(this);
  vx_RoomCallbacks::PlayerEnteredRoom->Unsubscribe(this);
  isSuscribed = false;
}

void vx_PlayerDamageManager::OnProtectCount() {
  protecTime -= 1;
  if (isMine()) SpawnCounterText = std::to_string(protecTime);
  if (protecTime <= 0) CancelInvoke("OnProtectCount");
}

// Checked on the sending device before any message goes out; SyncDamage repeats the protection and
// invulnerability tests on each receiving copy.
bool vx_PlayerDamageManager::RefusesDamage() const {
  return protecTime > 0 || isInvulnerable_ || MatchIsWaiting() || vx_RoundTime::RoundIsOver();
}

void vx_PlayerDamageManager::GetDamage(const DamageData& e) {
  if (!DamageEnabled || RefusesDamage()) {
    // A refused hit on a remote copy still shows a flinch on this device, though nothing is sent
    // and no health is lost.
    if (!isMine()) OnGetHit();
    return;
  }
  SendSyncDamage(e.Damage, e.From, e.Cause, e.Direction, e.isHeadShot, e.GunID);
}

// The result is a point rather than a unit vector: 5 below and 1 behind the player. For an
// unrotated player at (0, 2, 0) it is (0, -3, -1).
engine::Vector3 vx_PlayerDamageManager::FallDirection() const {
  return transform().position() - transform().TransformDirection({0, 5, 1});
}

void vx_PlayerDamageManager::GetFallDamage(float damage) {
  if (RefusesDamage()) return;
  SendSyncDamage(damage, LocalName(), DamageCause::FallDamage, FallDirection(), false, kFallDamageGunID);
}

void vx_PlayerDamageManager::GetCarDamage(float damage) {
  if (RefusesDamage()) return;
  // The cause is shared with falls; the killer name and the gun id are what let Die recognise a
  // vehicle and post its feed line.
  SendSyncDamage(damage, kVehicleKiller, DamageCause::FallDamage, FallDirection(), false, kVehicleDamageGunID);
}

void vx_PlayerDamageManager::SendSyncDamage(float damage, const std::string& from, DamageCause cause,
                                            engine::Vector3 direction, bool headshot, int gunId) {
  net::NetworkView* v = view();
  if (!v) return;
  const net::Player* local = net::LocalPlayer();
  // The message also runs on this device, so health is not touched here; subtracting it locally as
  // well would count the hit twice.
  v->RPC(kSyncDamage, net::RpcTarget::AllBuffered, damage, from, static_cast<std::int32_t>(cause), direction,
         headshot, static_cast<std::int32_t>(gunId), net::PlayerRef{local ? local->actorNumber : 0});
}

void vx_PlayerDamageManager::SyncDamage(float damage, const std::string& killer, DamageCause cause,
                                        engine::Vector3 m_direction, bool isHeatShot, int weaponID,
                                        net::PlayerRef m_sender) {
  // A hit may arrive after the death or while this copy is still protected, so the state is tested
  // again on arrival.
  if (dead || protecTime > 0 || isInvulnerable_) return;
  if (DamageEnabled) {
    if (health > 0 && isMine()) {
      // Uses the health before this hit. With a maximum of 100, health 60, damage 20 and a 0.02 s
      // frame it adds about 4.5, which OnUpdate drains at 1 per second.
      damageAlphaValue += ((maxHealth - health) * engine::Time::deltaTime() * engine::Mathf::PI + damage) * 0.2f;
      vx_EventHandler::PlayerLocalShakeEvent(ShakeAmount, ShakeTime, 0.25f, false);
      if (vx_DamageIndicator* indicator = damageIndicator_.get()) indicator->SetIndicator(m_direction);
      // Each hit restarts the whole wait before regeneration.
      TimeToRegenerate = StartRegenerateIn;
    } else if (health > 0 && FiredHere(m_sender)) {
      if (vx_HitMarker* marker = vx_HitMarker::Instance()) marker->Show();
    }
    PlayHurtSound(cause);
  }
  if (health > 0) {
    // The latest attacker is remembered, since the death below is announced under this name.
    m_LastShot = killer;
    health -= damage;
    if (isMine())
      UpdateUI();
    else
      OnGetHit();
  }
  if (health <= 0) {
    health = 0;
    // Copies drift apart (regeneration reaches the others only now and then), so only the
    // owner's copy decides the death and tells the others: a kill is credited exactly when a
    // death is counted. A remote copy at zero waits for that word or for the owner's health.
    if (!isMine()) return;
    // The seat is left before Die switches off the character controller and the child objects.
    if (vx_VehicleOccupant* seat = GetInterface<vx_VehicleOccupant>(gameObject()); seat && seat->isPlayerInsideVehicle())
      seat->DeathExits();
    // This goes to the others only, because the owner runs Die itself just below.
    if (net::NetworkView* v = view())
      v->RPC(kSyncDeath, net::RpcTarget::OthersBuffered, m_LastShot, isHeatShot, static_cast<std::int32_t>(cause),
             static_cast<std::int32_t>(weaponID), m_direction, m_sender);
    Die(m_LastShot, isHeatShot, cause, weaponID, m_direction, m_sender);
    vx_GameManager::isAlive = false;
    // Listeners are told last, when the death is counted and isAlive is already false.
    vx_EventHandler::PlayerLocalDeathEvent();
  }
}

void vx_PlayerDamageManager::SyncDeath(const std::string& killer, bool isHeatShot, DamageCause cause, int weaponID,
                                       engine::Vector3 m_direction, net::PlayerRef m_sender) {
  // A repeated announcement does nothing; otherwise the kill could be credited twice.
  if (dead) return;
  // This copy may still show health left, and the owner's word overrides it.
  health = 0;
  m_LastShot = killer;
  Die(killer, isHeatShot, cause, weaponID, m_direction, m_sender);
}

// Runs once per copy, as both callers test dead first. The first half is common to all devices,
// the middle serves remote copies and returns, and the rest belongs to the victim's own device.
void vx_PlayerDamageManager::Die(const std::string& killer, bool isHeat, DamageCause cause, int gunID,
                                 engine::Vector3 hitPos, net::PlayerRef sender) {
  dead = true;
  if (auto* controller = GetComponent<physics::CharacterController>()) controller->SetEnabled(false);
  const bool mine = isMine();
  const vx_GameData& data = vx_GameData::LoadedOrDefaults();
  if (vx_BodyPartManager* body = BodyManager.get()) {
    if (mine) {
      vx_CombatServices::Achive("XqvRtm_PwzyKLHaEDg");
      engine::Analytics::CustomEvent("Player_dying");
      engine::Transform* netRoot = nullptr;
      // The ragdoll gets this root only when the gun is not dropped; with dropping enabled it
      // stays null and ThrwoCurrent below deals with the weapon.
      if (!data.DropGunOnDeath)
        if (vx_PlayerSync* sync = GetComponent<vx_PlayerSync>()) netRoot = sync->NetGunsRoot();
      auto* controller = GetComponent<physics::CharacterController>();
      body->SetLocalRagdoll(hitPos, netRoot, controller ? controller->velocity() : engine::Vector3::zero());
    } else {
      body->Ragdolled(hitPos, true);
    }
  }
  for (engine::Transform* child : transform().children()) child->gameObject().SetActive(false);

  // Only these three causes look the id up in the catalogue. Falls and vehicles arrive as
  // FallDamage with special ids and are named after the cause instead.
  std::string weapon;
  if (cause == DamageCause::Player || cause == DamageCause::Bot || cause == DamageCause::Explosion)
    weapon = data.GetWeapon(gunID).Name;
  else
    weapon = ToString(cause);

  const std::string local = LocalName();
  const std::string localTeam = myTeam().value_or("");
  if (!mine) {
    // Every device compares the killer with its own player's name, so the credit is given on the
    // killer's device.
    if (killer == local) AddKill(isHeat, weapon, gunID);
    if (GetGameMode() != GameMode::FFA && view()) {
      const std::optional<std::string> victimTeam = GetTeam(view()->owner());
      // Two missing teams would compare equal, so the victim's team must be known before the icon
      // is shown.
      if (victimTeam && victimTeam == myTeam()) ShowDeathIcon();
    }
    return;
  }
  AddDeath();
  if (vx_BodyPartManager* body = BodyManager.get()) body->gameObject().SetName("YOU");
  SpawnKillCamera(sender, cause, killer, gunID);
  // On the victim's device a killer with the local name means the player caused the death, by a
  // fall or otherwise.
  if (killer == local) {
    const std::string_view text =
        cause == DamageCause::FallDamage ? vx_GameTexts::DeathByFall : vx_GameTexts::CommittedSuicide;
    vx_EventHandler::KillEvent(local, "", std::string(text), localTeam, 5, 20);
  }
  // The children were deactivated above, so the search has to include inactive ones.
  if (data.DropGunOnDeath)
    if (vx_GunManager* weapons = GetComponentInChildren<vx_GunManager>(true)) weapons->ThrwoCurrent(true);
  // A vehicle's explosion kills with the vehicle as killer, whom no device answers to: the
  // victim's own device posts its line, once, with the vehicle's weapon id.
  if (killer == kVehicleKiller && gunID == kVehicleDamageGunID)
    if (vx_KillFeed* feed = vx_KillFeed::Instance())
      feed->KillEvent(killer, gameObject().name(),
                      FormatText("{0} [{1}]", {vx_GameTexts::Killed, kVehicleKiller}), localTeam, gunID, 20);
  // For a bot's kill the victim's device posts the feed line and also passes the kill to the bot
  // credit, if the scene has one.
  if (cause == DamageCause::Bot) {
    if (vx_KillFeed* feed = vx_KillFeed::Instance())
      feed->KillEvent(killer, gameObject().name(), weapon, localTeam, 5, 20, isHeat);
    if (vx_BotKillCredit* bots = FindInterface<vx_BotKillCredit>()) bots->SetBotKill(killer);
  }
  StartCoroutine(DestroyThis());
}

void vx_PlayerDamageManager::ShowDeathIcon() {
  // A missing pool, an unregistered name or a marker without the icon component simply shows
  // nothing.
  vx_ObjectPooling* pool = vx_ObjectPooling::Instance();
  engine::GameObject* marker =
      pool ? pool->Instantiate("deathicon", transform().position(), transform().rotation()) : nullptr;
  if (vx_DeathIcon* icon = marker ? marker->GetComponent<vx_DeathIcon>() : nullptr)
    icon->Show(DeathIcon, DeathIconShowTime, 20);
}

void vx_PlayerDamageManager::SpawnKillCamera(net::PlayerRef sender, DamageCause cause, const std::string& killer,
                                             int gunID) {
  vx_BodyPartManager* body = BodyManager.get();
  // The camera is optional, but the HUD panel below opens either way. Without a body the camera
  // gets a null pelvis as its target bone.
  if (!KillCameraTemplate.empty()) {
    if (engine::GameObject* camera =
            engine::Instantiate(KillCameraTemplate, transform().position(), transform().rotation())) {
      if (vx_KillCamera* aim = camera->GetComponent<vx_KillCamera>())
        aim->SetTarget(sender, cause, killer, body ? body->PelvisBone.get() : nullptr);
      if (body) body->KillCameraCache = camera;
    }
  }
  // The HUD panel names the killer and the weapon.
  if (vx_UIReferences* hud = vx_UIReferences::Instance()) hud->OnKillCam(true, killer, gunID);
}

void vx_PlayerDamageManager::PlayHurtSound(DamageCause cause) {
  const std::vector<engine::AudioClip>& clips =
      cause == DamageCause::FallDamage || cause == DamageCause::Fire ? InjuredSounds : HitsSound;
  if (clips.empty()) return;
  // The upper bound is exclusive, so the index stays within the list; the empty case has already
  // returned.
  const auto pick = static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(clips.size())));
  engine::AudioSource::PlayClipAtPoint(clips[pick], transform().position(), 1.0f);
}

engine::Routine vx_PlayerDamageManager::DestroyThis() {
  // The short delay leaves the object in place after Die before it is removed from the network.
  // The view is fetched after the wait, in case it has gone by then.
  co_await engine::WaitForSeconds(0.15f);
  if (net::NetworkView* v = view()) net::Destroy(*v);
}

void vx_PlayerDamageManager::AddKill(bool m_heat, const std::string& m_weapon, int W_id) {
  CreditLocalKill(*this, gameObject().name(), m_weapon, W_id, m_heat);
}

void vx_PlayerDamageManager::AddDeath() {
  const net::Player* player = net::LocalPlayer();
  if (!player) return;
  // Reads the count and writes it back one higher, which stays correct because only the victim's
  // own device gets here.
  const std::int32_t deaths = PlayerProperties::GetDeaths(*player);
  net::Client().SetPlayerProperties(player->actorNumber, {{PropertiesKeys::PlayerDeaths, net::Value(deaths + 1)}});
}

// Takes the ordinary damage route, so spawn protection, a waiting match or a finished round refuse
// it too. Using the local name as attacker leads Die to its self-kill message.
void vx_PlayerDamageManager::Suicide() {
  if (!isMine() || !vx_GameManager::isAlive.get()) return;
  DamageData e;
  e.Damage = 500;
  e.From = LocalName();
  e.Direction = transform().position();
  GetDamage(e);
}

// Only the alive flag changes; health and the object stay as they are, and a later Suicide returns
// at once.
void vx_PlayerDamageManager::GiveUp() { vx_GameManager::isAlive = false; }

// Damage 10 with an interval of 2 strikes at 0, 2, 4 seconds and so on until CancelRepetingDamage.
// The info is copied, so the caller's object need not outlive the call.
void vx_PlayerDamageManager::DoRepetingDamage(int damage, float each, const DamageData* info) {
  m_RepetingDamage = damage;
  hasRepetingDamageInfo = info != nullptr;
  if (info) RepetingDamageInfo = *info;
  // Cancelling first makes a new call replace the running series instead of adding a second one.
  CancelInvoke("MakeDamageRepeting");
  MakeDamageRepeting();
  InvokeRepeating("MakeDamageRepeting", [this] { MakeDamageRepeting(); }, each, each);
}

void vx_PlayerDamageManager::CancelRepetingDamage() { CancelInvoke("MakeDamageRepeting"); }

void vx_PlayerDamageManager::MakeDamageRepeting() {
  DamageData e;
  if (hasRepetingDamageInfo) {
    e = RepetingDamageInfo;
  } else {
    e.Cause = DamageCause::Map;
    e.Direction = engine::Vector3::zero();
  }
  // The repeated amount replaces whatever damage the stored info held. GetDamage then applies its
  // refusal rules afresh at every strike.
  e.Damage = static_cast<float>(m_RepetingDamage);
  GetDamage(e);
}

// The argument is the new total, not an increment, which lets the regeneration in OnUpdate use the
// same message.
void vx_PlayerDamageManager::PickUpHealth(float t_amount) {
  health = engine::Mathf::Min(t_amount, maxHealth);
  if (isMine()) UpdateUI();
}

void vx_PlayerDamageManager::RpcSyncHealth(float _h, const net::MessageInfo& info) {
  if (view() && info.viewId == view()->viewId()) health = _h;
}

void vx_PlayerDamageManager::OnPickUp(int amount) {
  if (!isMine()) return;
  // The uncapped sum is sent and each copy caps it: 80 health plus 50 sends 130, which becomes 100
  // where that is the maximum.
  const float sum = health + static_cast<float>(amount);
  health = engine::Mathf::Min(sum, maxHealth);
  UpdateUI();
  if (net::NetworkView* v = view()) v->RPC(kPickUpHealth, net::RpcTarget::OthersBuffered, sum);
}

void vx_PlayerDamageManager::OnRoundEnd() { DamageEnabled = false; }

void vx_PlayerDamageManager::OnUpdate() {
  if (!isMine() || dead) return;
  const float dt = engine::Time::deltaTime();
  // The overlay chases a target that itself shrinks by 1 per second, and it snaps to 0 once the
  // target is used up.
  if (damageAlphaValue > 0) {
    HurtOverlayAlpha = engine::Mathf::Lerp(HurtOverlayAlpha, damageAlphaValue, dt * 6);
    damageAlphaValue -= dt;
  } else {
    HurtOverlayAlpha = 0;
  }
  if (HealthRegeneration && health < maxHealth) {
    const bool regenerating = TimeToRegenerate <= 0;
    if (regenerating)
      health += dt * RegenerationSpeed;
    else
      TimeToRegenerate -= 1.15f * dt;
    // The health goes out only while regenerating: sent during the wait after a hit, it could
    // overtake on another device a hit from a third device and undo it there, so that copy
    // would never die and its killer never be credited.
    const float now = engine::Time::time();
    if (regenerating && now - nextHealthSend > 1) {
      // A send at time 10 stores 11, so the next one goes out only after time 12.
      nextHealthSend = now + 1;
      if (net::NetworkView* v = view()) v->RPC(kPickUpHealth, net::RpcTarget::Others, health);
    }
    UpdateUI();
  }
}

void vx_PlayerDamageManager::OnGetHit() {
  // Left or right, drawn from the device's generator like every other random choice.
  const char* reaction = engine::Random::Range(0, 2) == 0 ? "Left Hit" : "Right Hit";
  // The reaction is recorded even when there is no animation component to play it.
  HitReactions.push_back(reaction);
  if (vx_PlayerAnimations* body = GetComponentInChildren<vx_PlayerAnimations>(true)) body->PlayHit(reaction);
}

void vx_PlayerDamageManager::UpdateUI() {
  // The bar counts in hundredths of a point, not in shares of maxHealth: 75 health gives 0.75 and
  // 150 gives 1.5.
  const float fraction = engine::Mathf::Clamp(health, 0.0f, 900.0f) * 0.01f;
  CurColor = HealthColor(fraction);
  // Health is rounded down for display, so 99.6 reads as 99.
  HealthText = std::to_string(static_cast<int>(std::floor(health))) + "<size=12>/" +
               std::to_string(static_cast<int>(maxHealth)) + "</size>";
  HealthBarFill = fraction;
}
