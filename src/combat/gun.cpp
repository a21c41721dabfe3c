// vx_Gun: set-up, drawing and holstering, the frame (input, aiming, spread, weapon state) and
// the permissions. The fire routines live in gun_fire.cpp, reloads and ammunition in
// gun_reload.cpp.
#include "combat/gun.h"

#include "combat/auto_weapon_fire.h"
#include "combat/gun_manager.h"
#include "combat/recoil.h"
#include "combat/weapon_links.h"
#include "foundation/event_handler.h"
#include "match/find_interface.h"
#include "match/game_data.h"
#include "match/game_texts.h"
#include "platform/engine/animator.h"
#include "platform/engine/audio.h"
#include "platform/engine/camera.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"

using engine::Vector3;

namespace {
// The component above `object` that implements T, and T's pointer into it.
template <class T, class Target>
void FindInterfaceAbove(const engine::GameObject& object, Target& target) {
  T* found = GetInterfaceInParent<T>(object);
  // The handle tells whether the component still exists, which the bare interface pointer cannot.
  // When nothing is found the cast of null gives null, and get() returns null.
  target.component = engine::Handle<engine::Component>(dynamic_cast<engine::Component*>(found));
  target.as = found;
}
}  // namespace

vx_WeaponSync* vx_Gun::Sync() const { return sync_.get(); }
const vx_MovementState* vx_Gun::Movement() const { return movement_.get(); }

void vx_Gun::FindPlayerParts() {
  playerRoot_ = &transform().root();
  playerCamera_ = GetComponentInParent<engine::Camera>();
  gunManager_ = GetComponentInParent<vx_GunManager>();
  recoil_ = GetComponentInParent<vx_Recoil>();
  animator_ = GetComponent<engine::Animator>();
  source_ = GetComponent<engine::AudioSource>();
  FindInterfaceAbove<vx_WeaponSync>(gameObject(), sync_);
  FindInterfaceAbove<vx_MovementState>(gameObject(), movement_);
}

void vx_Gun::Initialize() {
  if (initialized_) return;
  // A second run could come while aiming, when AimUpdate has already narrowed baseSpread and
  // maxSpread, and would store those values as the defaults.
  initialized_ = true;
  FindPlayerParts();
  DefaultSpreat = baseSpread;
  DefaultMaxSpread = maxSpread;
  spread = baseSpread;
  if (const vx_GameData* data = vx_GameData::Instance()) {
    AmmoType = data->AmmoType;
    // A GunID outside the table leaves Info as it was.
    if (GunID >= 0 && GunID < static_cast<int>(data->AllWeapons.size())) Info = data->AllWeapons[GunID];
  }
  DefaultPos = CurrentPos = transform().localPosition();
  if (playerCamera_) DefaultFog = CurrentFog = playerCamera_->fieldOfView;
  CanAim = true;
}

void vx_Gun::FullSetUp() {
  Initialize();
  bulletsLeft_ = bulletsPerClip;
  // The result replaces its own input, so a second full set-up would start from the already
  // converted reserve.
  numberOfClips = InitialReserve(numberOfClips, bulletsPerClip, AmmoType);
  UpdateUI();
}

void vx_Gun::OnEnable() {
  vx_GunBase::OnEnable();
  Initialize();
  // Initialize looks these up on its first run only, so they are found again at each draw in case
  // the player's parts have changed.
  FindPlayerParts();
  if (source_ && TakeSound) source_->PlayOneShot(TakeSound);
  // Firing stays blocked until DrawRoutine has waited out the draw animation.
  CanFire = false;
  UpdateUI();
  vx_EventHandler::OnKitAmmo->Subscribe(this, [this](int bullets, int clips, int projectiles) {
    OnPickUpAmmo(bullets, clips, projectiles);
  });
  vx_EventHandler::OnRoundEnd->Subscribe(this, [this] { OnRoundEnd(); });
  StartCoroutine(DrawRoutine());
}

void vx_Gun::InterruptReload() {
  // Holstering can come here twice, from DisableWeapon and then OnDisable. The early return keeps
  // the second call from overwriting inReloadMode with false and losing the reload to resume.
  if (!isReloading && !reloadQueued_) return;
  StopCoroutine(reloadRoutine_);
  // Read before the flags are cleared. A reload that was queued but had not begun gives false and
  // is not resumed.
  inReloadMode = isReloading;
  isReloading = reloadQueued_ = false;
}

void vx_Gun::OnDisable() {
  InterruptReload();
  // A throw put away before the hand let go stops with its routine; the grenade stays in the
  // hand, ready to be thrown at the next draw.
  if (grenadeFired) grenadeFired = isFiring = false;
  vx_EventHandler::OnKitAmmo->Unsubscribe(this);
  vx_EventHandler::OnRoundEnd->Unsubscribe(this);
  vx_GunBase::OnDisable();
}

engine::Routine vx_Gun::DrawRoutine() {
  const float length = PlayAnimation(vx_GunAnimations::Draw);
  // Without an animator the length is 0 and the weapon is ready at once.
  if (length > 0) co_await engine::WaitForSeconds(length);
  CanAim = CanFire = true;
  if (inReloadMode && !isReloading) Reload(0.2f);
}

void vx_Gun::DisableWeapon(bool isFastKill) {
  CanAim = false;
  InterruptReload();
  CanFire = false;
  PlayAnimation(vx_GunAnimations::Hide);
  if (gunManager_) gunManager_->HeadAnimation(0, 1);
  // Undoes the aiming zoom; a weapon initialized while the camera was still zoomed would take that
  // view as its DefaultFog.
  if (playerCamera_) playerCamera_->fieldOfView = DefaultFog;
  // A DrawRoutine still waiting would otherwise turn CanAim and CanFire back on while the weapon
  // is being put away.
  if (!isFastKill) StopAllCoroutines();
}

void vx_Gun::OnRoundEnd() { m_enable = false; }

// ---------------------------------------------------------------- frame

void vx_Gun::OnUpdate() {
  if (!m_enable) return;
  // The order matters: input settles isFiring and isAimed, which the later steps read, and
  // AimUpdate sets the spread limits that SpreadUpdate then works within.
  InputUpdate();
  AimUpdate();
  FPState = WeaponState(isFiring, isReloading, isAimed, Running());
  SpreadUpdate();
  if (Info.Type == GunType::Grenade) GrenadeLauncherUpdate();
}

void vx_Gun::InputUpdate() {
  const vx_GameData& data = vx_GameData::LoadedOrDefaults();
  if (data.isChating) return;
  const GunType type = Info.Type;
  vx_AutoWeaponFire* autoFire = data.AutoWeaponFire ? vx_AutoWeaponFire::Instance() : nullptr;
  if (autoFire) {
    // With automatic fire present, its answer replaces the Fire button altogether, both for
    // shooting and for isFiring.
    isFiring = autoFire->Fire();
    if (isFiring && m_CanFire()) FireByType();
  } else {
    // A machine gun fires for as long as the button is held; the other types act on the press
    // alone, through OnFire.
    if (type == GunType::Machinegun && engine::Input::GetButton("Fire") && m_CanFire()) FireByType();
    if (engine::Input::GetButtonDown("Fire")) OnFire();
  }
  const bool handHeld = type == GunType::Grenade || type == GunType::Knife;
  if (!handHeld) isAimed = engine::Input::GetButton("Aim") && m_CamAim();
  if (engine::Input::GetKeyDown("R") || engine::Input::GetButtonDown("Reload")) OnReload();
  if (engine::Input::GetKeyDown("B")) SwitchFireMode();
  // Tested after the shots, so holding the button on an empty magazine does not count as firing.
  // Grenades and knives are left out so that the button does not overwrite their isFiring.
  if (!autoFire && !handHeld) isFiring = engine::Input::GetButton("Fire") && m_CanFire();
}

void vx_Gun::AimUpdate() {
  Vector3 targetPos = DefaultPos;
  float targetFog = DefaultFog;
  if (isAimed && !isReloading) {
    targetPos = AimPosition;
    targetFog = AimFog;
    if (Info.Type == GunType::Sniper) {
      baseSpread = maxSpread = 0.01f;
    } else {
      // Halved from the stored defaults, not from the current values, so repeating it each frame
      // does not shrink it further: defaults of 1 and 4 stay at 0.5 and 2 while aiming.
      baseSpread = DefaultSpreat * 0.5f;
      maxSpread = DefaultMaxSpread * 0.5f;
    }
  } else {
    baseSpread = DefaultSpreat;
    maxSpread = DefaultMaxSpread;
  }
  // With useSmooth this is a share of the remaining way, otherwise a distance. AimSmooth 10 at 60
  // frames a second gives about 0.17.
  const float step = engine::Time::deltaTime() * AimSmooth;
  CurrentPos = useSmooth ? Vector3::Lerp(transform().localPosition(), targetPos, step)
                         : Vector3::MoveTowards(transform().localPosition(), targetPos, step);
  transform().SetLocalPosition(CurrentPos);
  // Returns after the weapon has been moved, so blocking the zoom does not stop the weapon from
  // reaching its aiming position.
  if (blockAimFoV_ || !playerCamera_) return;
  const float offset = Movement() ? Movement()->FieldOfViewOffset() : 0.0f;
  // The movement's running offset is added to the target, so a default view of 60 widens towards
  // 68 at a full run.
  CurrentFog = engine::Mathf::Lerp(playerCamera_->fieldOfView, targetFog + offset, useSmooth ? step * 3 : step);
  playerCamera_->fieldOfView = CurrentFog;
}

void vx_Gun::SpreadUpdate() {
  spread = StepSpread(spread, isFiring, Crouching(), {baseSpread, maxSpread, spreadPerSecond, decreaseSpreadPerSec});
}

void vx_Gun::GrenadeLauncherUpdate() {
  // True with a round left or during a reload, so the launcher's round shows again as soon as
  // reloading starts.
  const bool loaded = !(bulletsLeft_ < 1 && !isReloading);
  for (auto& shown : OnAmmoLauncher)
    if (shown) shown->SetActive(loaded);
  // The network report goes out when the value changes, not in every frame.
  if (activeGrenade == loaded) return;
  activeGrenade = loaded;
  if (vx_WeaponSync* sync = Sync()) sync->SyncOffAmmoGrenade(loaded);
}

// ---------------------------------------------------------------- permissions

bool vx_Gun::Crouching() const { return Movement() && Movement()->isCrouching(); }
bool vx_Gun::Running() const { return Movement() && Movement()->isRunning(); }

float vx_Gun::BaseSpread() const { return BaseSpreadOf(baseSpread, Crouching()); }

bool vx_Gun::FireWhileRun() const {
  return vx_GameData::LoadedOrDefaults().CanFireWhileRunning || !Running();
}

bool vx_Gun::m_CanFire() const { return bulletsLeft_ >= 1 && CanFire && !isReloading && FireWhileRun(); }

bool vx_Gun::m_CamAim() const { return CanAim && !Running(); }

bool vx_Gun::m_CanReload() const {
  const bool can = bulletsLeft_ < bulletsPerClip && numberOfClips >= 1 && !Running() && !isReloading;
  if (Info.Type == GunType::Knife) return can && nextFireTime >= engine::Time::time();
  return can;
}

// Here nextFireTime serves as the moment to count from: at 5.0 with a FireRate of 0.1, this turns
// true just after 5.1.
bool vx_Gun::FireRatePassed() const { return engine::Time::time() - nextFireTime > Info.FireRate; }

int vx_Gun::CrosshairStyle() const {
  switch (Info.Type) {
    case GunType::Shotgun: return 2;
    case GunType::Knife: return 1;
    case GunType::Grenade: return 3;
    default: return 0;
  }
}

std::string vx_Gun::FireModeLabel() const {
  switch (Info.Type) {
    case GunType::Shotgun:
    case GunType::Sniper:
    case GunType::Pistol: return std::string(vx_GameTexts::FireTypeSingle);
    case GunType::Machinegun: return std::string(vx_GameTexts::FireTypeAuto);
    case GunType::Burst: return std::string(vx_GameTexts::FireTypeSemi);
    default: return "--";
  }
}

void vx_Gun::SwitchFireMode() {
  const std::optional<GunType> next = NextFireMode(Info.Type, CanAuto, CanSemi, CanSingle);
  if (!next) return;
  // Input handling, the crosshair style and the mode label all read Info.Type, so they follow the
  // switch without further calls.
  Info.Type = *next;
  if (gunManager_) gunManager_->PlaySound(0);
}

void vx_Gun::UpdateUI() { AmmoText = std::to_string(bulletsLeft_) + "/" + std::to_string(numberOfClips); }

// ---------------------------------------------------------------- presentation

float vx_Gun::AnimationLength(const char* state) const { return animator_ ? animator_->GetStateLength(state) : 0.0f; }

float vx_Gun::PlayAnimation(const char* state) const {
  // Callers use the result as a waiting time, and 0 tells them not to wait.
  if (!animator_) return 0.0f;
  animator_->Play(state);
  return animator_->GetStateLength(state);
}
