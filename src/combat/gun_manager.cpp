/*
 * Holds the local player's weapon slots and decides which weapon object is active. A normal switch
 * puts the old weapon away, waits in a coroutine, turns all guns off, activates the new one and
 * raises the change event. Quick knife and grenade instead borrow m_Current, let the gun run its
 * own routine and come back through OnReturnWeapon. canSwich_ is the lock these paths share, and
 * TakeWeapon opens it as a side effect. Awake has to run first, since it sets local_ and prepares
 * the class that Start and OnUpdate work with.
 */
#include "combat/gun_manager.h"

#include "combat/gun.h"
#include "combat/recoil.h"
#include "foundation/event_handler.h"
#include "match/crosshair.h"
#include "match/find_interface.h"
#include "match/game_data.h"
#include "match/game_manager.h"
#include "match/room_menu.h"
#include "platform/engine/animator.h"
#include "platform/engine/audio.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/transform.h"
#include "platform/net/network_view.h"

namespace {
// Indexed by slot, so key "1" selects slot 0.
constexpr const char* kSlotKeys[vx_GunManager::kSlotCount] = {"1", "2", "3", "4"};
}

bool vx_GunManager::isLocal() const {
  const net::NetworkView* view = net::NetworkView::Get(*this);
  // An object without a network view counts as local.
  return !view || view->isMine();
}

void vx_GunManager::Awake() {
  local_ = isLocal();
  if (!local_) return;
  // The thrower is found by interface but kept as a component handle, so PickUpManager has to cast
  // it back on each use. If none is found the cast yields null and the handle stays empty.
  pickUpManager_ = engine::Handle<engine::Component>(dynamic_cast<engine::Component*>(FindInterface<vx_GunThrower>()));
  if (!ASource) ASource = GetComponent<engine::AudioSource>();
  vx_ClassManager& classes = vx_ClassManager::Instance();
  vx_RoomMenu::PlayerClass = classes.m_Class;
  // Comes before the loop, which initializes whatever PlayerEquip holds once the class has been
  // applied.
  classes.SetUpClasses(*this, classes.m_Class);
  for (vx_Gun* gun : PlayerEquip)
    if (gun) gun->Initialize();
}

void vx_GunManager::Start() {
  if (!local_) {
    // Another player's copy: its first-person camera and weapons are not used here.
    vx_Recoil* holder = GetComponentInParent<vx_Recoil>();
    (holder ? holder->gameObject() : gameObject()).SetActive(false);
    return;
  }
  for (vx_Gun* gun : PlayerEquip)
    if (gun) gun->FullSetUp();
  // All guns are set up first and then switched off together, so that just the current slot's
  // weapon is turned on below.
  DeactivateAll();
  RefreshStrip();
  if (Usable(m_Current)) {
    TakeWeapon(*PlayerEquip[m_Current]);
    vx_EventHandler::ChangeWeaponEvent(PlayerEquip[m_Current]->GunID);
  }
  const vx_GameManager* match = vx_GameManager::Instance();
  // Has to be last: TakeWeapon sets canSwich_ to true and would undo the block if it ran
  // afterwards.
  if (match && match->GameMatchState == MatchState::Waiting) BlockAllWeapons();
}

void vx_GunManager::OnEnable() {
  vx_DrivenBehaviour::OnEnable();
  // The handler captures this, so OnDisable must remove it under the same key.
  vx_EventHandler::OnPickUpGun->Subscribe(this, [this](const vx_OnPickUpInfo& e) { PickUpGun(e); });
}

void vx_GunManager::OnDisable() {
  vx_EventHandler::OnPickUpGun->Unsubscribe(this);
  vx_DrivenBehaviour::OnDisable();
}

void vx_GunManager::OnUpdate() {
  if (!local_) return;
  InputUpdate();
  // Refreshed once a frame, so it can trail m_Current after a switch; GetCurrentWeapon reads the
  // slot directly.
  CurrentGun = m_Current < static_cast<int>(PlayerEquip.size()) ? PlayerEquip[m_Current] : nullptr;
}

bool vx_GunManager::Usable(int slot) const {
  return slot >= 0 && slot < static_cast<int>(PlayerEquip.size()) && PlayerEquip[slot] != nullptr;
}

void vx_GunManager::InputUpdate() {
  // Typing in the chat must not switch weapons, since the slot and quick-action keys are ordinary
  // characters.
  if (!canSwich_ || vx_GameData::LoadedOrDefaults().isChating) return;
  for (int slot = 0; slot < kSlotCount; ++slot)
    if (engine::Input::GetKeyDown(kSlotKeys[slot]) && slot != m_Current && Usable(slot)) {
      StartSwitch(slot);
      // One action a frame: a slot change also skips the quick knife and grenade keys.
      return;
    }
  if (engine::Input::GetKeyDown("V")) QuickKnife();
  if (engine::Input::GetKeyDown("G")) QuickGrenade();
}

// ---------------------------------------------------------------- switching

void vx_GunManager::StartSwitch(int newSlot) {
  if (!Usable(newSlot)) return;
  // The old slot is passed before m_Current is overwritten. From then on m_Current names the new
  // slot, although its weapon appears only after the wait.
  StartCoroutine(ChangeGun(m_Current, PlayerEquip[newSlot], newSlot));
  m_Current = newSlot;
}

int vx_GunManager::SwitchNext() {
  if (!canSwich_) return m_Current;
  // Wraps at the end: with 4 slots, slot 3 gives (3 + 1) % 4 = 0. If the neighbouring slot is
  // empty, StartSwitch refuses and the current slot is returned unchanged.
  StartSwitch((m_Current + 1) % static_cast<int>(PlayerEquip.size()));
  return m_Current;
}

int vx_GunManager::SwitchPrevious() {
  if (!canSwich_) return m_Current;
  const int slots = static_cast<int>(PlayerEquip.size());
  StartSwitch(m_Current == 0 ? slots - 1 : m_Current - 1);
  return m_Current;
}

// next must not be null, as it is dereferenced after the wait. The lock closes here and is opened
// again by TakeWeapon, so further switches are refused for SwichTime seconds. MarkedSlot moves at
// once, ahead of the weapon.
engine::Routine vx_GunManager::ChangeGun(int IDfrom, vx_Gun* next, int newID) {
  canSwich_ = false;
  if (HeadAnimator) HeadAnimator->Play("SwichtGun");
  MarkedSlot = newID;
  if (Usable(IDfrom)) PlayerEquip[IDfrom]->DisableWeapon(false);
  co_await engine::WaitForSeconds(SwichTime);
  DeactivateAll();
  TakeWeapon(*next);
  vx_EventHandler::ChangeWeaponEvent(next->GunID);
}

void vx_GunManager::ChangeTo(int AllWeaponsIndex) {
  if (AllWeaponsIndex < 0 || AllWeaponsIndex >= static_cast<int>(AllGuns.size())) return;
  vx_Gun* next = AllGuns[AllWeaponsIndex];
  const int from = m_Current;
  PlayerEquip[m_Current] = next;
  RefreshStrip();
  StartCoroutine(ChangeGun(from, next, m_Current));
}

void vx_GunManager::ChangeToInstant(int AllWeaponsIndex) {
  if (AllWeaponsIndex < 0 || AllWeaponsIndex >= static_cast<int>(AllGuns.size())) return;
  vx_Gun* next = AllGuns[AllWeaponsIndex];
  // The old gun is put away before its slot is overwritten, because afterwards PlayerEquip no
  // longer leads to it.
  if (Usable(m_Current)) PlayerEquip[m_Current]->DisableWeapon(false);
  PlayerEquip[m_Current] = next;
  RefreshStrip();
  DeactivateAll();
  TakeWeapon(*next);
  vx_EventHandler::ChangeWeaponEvent(next->GunID);
}

void vx_GunManager::DeactivateAll() {
  // Walks AllGuns and not PlayerEquip, so a gun that has just lost its slot is switched off too.
  for (vx_Gun* gun : AllGuns)
    if (gun && gun->gameObject().activeSelf()) gun->gameObject().SetActive(false);
}

void vx_GunManager::TakeWeapon(vx_Gun& gun) {
  gun.gameObject().SetActive(true);
  // Callers that need switching to stay locked must close the lock after this call.
  canSwich_ = true;
}

void vx_GunManager::RefreshStrip() {
  LoadoutStrip.clear();
  // An empty slot is recorded as -1, which keeps strip positions equal to slot numbers.
  for (const vx_Gun* gun : PlayerEquip) LoadoutStrip.push_back(gun ? gun->GunID : -1);
  MarkedSlot = m_Current;
}

// ---------------------------------------------------------------- quick actions

void vx_GunManager::QuickKnife() {
  if (m_Current == kKnifeSlot || isFastFire || !Usable(kKnifeSlot)) return;
  isFastFire = true;
  // OnReturnWeapon needs this slot to restore the hand. Until then m_Current names the knife, and
  // isFastFire keeps a second quick action from overwriting the saved slot.
  PreviousGun = m_Current;
  m_Current = kKnifeSlot;
  if (Usable(PreviousGun)) PlayerEquip[PreviousGun]->gameObject().SetActive(false);
  vx_Gun& knife = *PlayerEquip[kKnifeSlot];
  knife.gameObject().SetActive(true);
  knife.FastKnifeFire([this] { OnReturnWeapon(); });
  canSwich_ = false;
}

void vx_GunManager::QuickGrenade() {
  if (m_Current == kGrenadeSlot || isFastFire || !Usable(kGrenadeSlot)) return;
  vx_Gun& grenade = *PlayerEquip[kGrenadeSlot];
  // Checked before anything is hidden. If the interval had not passed, GrenadeFire would return
  // without throwing, yet FastGrenadeRoutine would still wait and move a grenade from reserve to
  // hand.
  if (grenade.bulletsLeft() <= 0 || !grenade.FireRatePassed()) return;
  isFastFire = true;
  PreviousGun = m_Current;
  m_Current = kGrenadeSlot;
  if (Usable(PreviousGun)) PlayerEquip[PreviousGun]->gameObject().SetActive(false);
  grenade.gameObject().SetActive(true);
  grenade.FastGrenadeFire([this] { OnReturnWeapon(); });
  canSwich_ = false;
}

// Passed as the callback to the gun's quick routine. It hides the borrowed weapon and restores the
// saved slot without raising a change event.
void vx_GunManager::OnReturnWeapon() {
  if (Usable(m_Current)) PlayerEquip[m_Current]->gameObject().SetActive(false);
  m_Current = PreviousGun;
  if (Usable(m_Current)) PlayerEquip[m_Current]->gameObject().SetActive(true);
  isFastFire = false;
  canSwich_ = true;
}

// ---------------------------------------------------------------- pick-ups and throwing

vx_GunThrower* vx_GunManager::PickUpManager() const {
  return pickUpManager_ ? dynamic_cast<vx_GunThrower*>(pickUpManager_.get()) : nullptr;
}

ThrownAmmo vx_GunManager::ThrownRecord(const vx_Gun& gun) {
  const GunAmmo ammo{gun.bulletsLeft(), gun.numberOfClips};
  // The reserve is stored in magazines: in Bullets mode, 60 spare rounds at 30 per clip become 2.
  // PickUpGun converts them back.
  return {ReserveInClips(ammo, gun.AmmoType, gun.bulletsPerClip), ammo.bulletsLeft};
}

void vx_GunManager::PickUpGun(const vx_OnPickUpInfo& e) {
  if (!PickUpManager()) {
    engine::Debug::LogError("Need a 'Pick Up Manager' in scene!");
    return;
  }
  for (vx_Gun* gun : PlayerEquip)
    if (gun && gun->GunID == e.ID) {
      // A gun already carried in some slot just gains ammunition; slots and the weapon in hand
      // stay as they are.
      gun->OnPickUpAmmo(e.Bullets, e.Clips, 1);
      return;
    }
  // Read before m_Current moves, since this is the weapon the routine has to put away.
  vx_Gun* current = GetCurrentWeapon();
  vx_Gun* next = GetGunOnListById(e.ID);
  if (!next) return;
  int slot = m_Current;
  bool replacing = true;
  // The first empty slot wins; with none, the current slot is replaced. Holding slot 0 of {A,
  // empty, B, C}, the new gun goes to slot 1 and A is kept.
  for (int i = 0; i < static_cast<int>(PlayerEquip.size()); ++i)
    if (!PlayerEquip[i]) {
      slot = i;
      replacing = false;
      break;
    }
  PlayerEquip[slot] = next;
  // The filled slot becomes the one in hand, so the stream, the change event and a throw at
  // death all name the weapon the player now holds.
  m_Current = slot;
  next->Initialize();
  // A dropped weapon's reserve is counted in whole magazines; in Bullets mode the reserve in
  // hand is counted in rounds, as the set-up counts it.
  next->numberOfClips = InitialReserve(e.Clips, next->bulletsPerClip, next->AmmoType);
  // Ammunition is written after Initialize so that the picked-up gun ends with the numbers it was
  // dropped with.
  next->SetBulletsLeft(e.Bullets);
  next->UpdateUI();
  RefreshStrip();
  StartCoroutine(PickUpRoutine(current, next, replacing));
}

engine::Routine vx_GunManager::PickUpRoutine(vx_Gun* previous, vx_Gun* next, bool replacing) {
  canSwich_ = false;
  if (HeadAnimator) HeadAnimator->Play("TakeGun");
  // The weapon in hand is put away for the wait: it neither fires nor reloads meanwhile.
  engine::Handle<vx_Gun> old(previous && previous != next ? previous : nullptr);
  if (old) old->DisableWeapon(false);
  co_await engine::WaitForSeconds(PickUpTime);
  DeactivateAll();
  TakeWeapon(*next);
  // The old gun is thrown only if it lost its slot, and its handle is tested again because a wait
  // lies in between. Its ammunition is read now, after it was put away.
  if (replacing && old)
    if (vx_GunThrower* thrower = PickUpManager())
      thrower->TrownGun(old->GunID, TrowPoint ? TrowPoint->position() : transform().position(), ThrownRecord(*old),
                        false);
  if (Usable(m_Current)) vx_EventHandler::ChangeWeaponEvent(PlayerEquip[m_Current]->GunID);
}

void vx_GunManager::ThrwoCurrent(bool AutoDestroy) {
  vx_Gun* current = GetCurrentWeapon();
  vx_GunThrower* thrower = PickUpManager();
  if (!current || !thrower) return;
  // Just spawns the thrown copy through the thrower; the slot and the weapon object are left
  // untouched. Without a TrowPoint it starts from this object's position.
  thrower->TrownGun(current->GunID, TrowPoint ? TrowPoint->position() : transform().position(), ThrownRecord(*current),
                    AutoDestroy);
}

// ---------------------------------------------------------------- blocking

void vx_GunManager::BlockAllWeapons() {
  // Hides the weapons but keeps m_Current, so the selected slot survives the block.
  for (vx_Gun* gun : PlayerEquip)
    if (gun) gun->gameObject().SetActive(false);
  if (vx_Crosshair* crosshair = vx_Crosshair::Instance()) crosshair->Show(false);
  canSwich_ = false;
  WeaponsBlocked = true;
  if (vx_WeaponSync* sync = GetInterfaceInParent<vx_WeaponSync>(gameObject())) sync->SetWeaponsBlocked(true);
}

void vx_GunManager::ReleaseWeapons(bool takeFirst) {
  canSwich_ = true;
  WeaponsBlocked = false;
  if (vx_Crosshair* crosshair = vx_Crosshair::Instance()) crosshair->Show(true);
  // Without takeFirst, or with slot 0 empty, the lock opens but no weapon object is activated
  // here.
  if (takeFirst && Usable(0)) {
    m_Current = 0;
    TakeWeapon(*PlayerEquip[0]);
  }
  if (vx_WeaponSync* sync = GetInterfaceInParent<vx_WeaponSync>(gameObject())) sync->SetWeaponsBlocked(false);
}

// ---------------------------------------------------------------- lookups and presentation

vx_Gun* vx_GunManager::GetCurrentWeapon() const { return Usable(m_Current) ? PlayerEquip[m_Current] : nullptr; }

int vx_GunManager::GetCurrentGunID() const {
  const vx_Gun* gun = GetCurrentWeapon();
  // The same -1 marks an empty slot in LoadoutStrip.
  return gun ? gun->GunID : -1;
}

vx_Gun* vx_GunManager::GetGunOnListById(int id) const {
  for (vx_Gun* gun : AllGuns)
    if (gun && gun->GunID == id) return gun;
  engine::Debug::LogWarning("Gun: " + std::to_string(id) + " has not been added on this player list.");
  // PickUpGun relies on this null to stop before it changes any slot.
  return nullptr;
}

void vx_GunManager::HeadAnimation(int state, float speed) {
  if (!HeadAnimator) return;
  // The speed is applied for any state and stays on the animator afterwards. States 0 to 2 set the
  // Reload parameter, 3 blends into Insert over 0.2, and other values change the speed alone.
  HeadAnimator->speed = speed;
  if (state >= 0 && state <= 2) HeadAnimator->SetInteger("Reload", state);
  else if (state == 3) HeadAnimator->CrossFade("Insert", 0.2f);
}

void vx_GunManager::PlaySound(int id) {
  // Only id 0 has a sound; other ids are ignored.
  if (id != 0 || !ASource || !SwitchFireAudioClip) return;
  ASource->PlayOneShot(SwitchFireAudioClip);
}
