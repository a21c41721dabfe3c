/*
 * Builds a small weapon-switching panel on the HUD and keeps its icon in step with the selected
 * slot. Start creates the widgets, while OnLocalPlayerSpawn finds the player's weapon manager,
 * either through the spawn event or directly from Start. Both buttons ask that manager to switch
 * and pass the slot it returns to ShowIconOfSlot. Without a manager, the buttons do nothing.
 */
#include "combat/weapon_mobile_switcher.h"

#include "combat/gun.h"
#include "combat/gun_manager.h"
#include "foundation/event_handler.h"
#include "match/game_data.h"
#include "match/game_manager.h"
#include "match/ui_references.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/engine/ui.h"

namespace {
engine::GameObject& Child(engine::GameObject& parent, const char* name) {
  engine::GameObject& child = engine::GameObject::Create(name);
  child.transform().SetParent(&parent.transform(), false);
  return child;
}
}  // namespace

void vx_WeaponMobileSwitcher::Start() {
  vx_UIReferences* hud = vx_UIReferences::Instance();
  engine::GameObject* canvas = hud ? hud->Canvas() : nullptr;
  // Without a HUD canvas no widgets are made, and the handles to them stay empty.
  if (!canvas) return;
  engine::GameObject& panel = Child(*canvas, "WeaponSwitcher");
  panel.AddComponent<engine::Panel>();
  engine::Button& previous = Child(panel, "Previous").AddComponent<engine::Button>();
  previous.onClick.Subscribe(this, [this] { SwitchPrevious(); });
  previous_ = &previous;
  icon_ = &Child(panel, "GunIcon").AddComponent<engine::Image>();
  engine::Button& next = Child(panel, "Next").AddComponent<engine::Button>();
  next.onClick.Subscribe(this, [this] { SwitchNext(); });
  next_ = &next;
  // A player who spawned before the button existed.
  if (!weapons_) OnLocalPlayerSpawn();
}

void vx_WeaponMobileSwitcher::OnEnable() {
  vx_EventHandler::OnLocalPlayerSpawn->Subscribe(this, [this] { OnLocalPlayerSpawn(); });
}

// Pairs with OnEnable, so a disabled component no longer reacts to spawns; the lambda there
// captures this.
void vx_WeaponMobileSwitcher::OnDisable() { vx_EventHandler::OnLocalPlayerSpawn->Unsubscribe(this); }

void vx_WeaponMobileSwitcher::OnLocalPlayerSpawn() {
  const vx_GameManager* match = vx_GameManager::Instance();
  engine::GameObject* player = match ? match->OurPlayer.get() : nullptr;
  // Rebinding at each spawn replaces the previous player's manager, or clears the handle when
  // there is no player.
  weapons_ = player ? player->GetComponentInChildren<vx_GunManager>(true) : nullptr;
  if (vx_GunManager* weapons = Weapons()) ShowIconOfSlot(weapons->m_Current);
}

void vx_WeaponMobileSwitcher::SwitchNext() {
  if (vx_GunManager* weapons = Weapons()) ShowIconOfSlot(weapons->SwitchNext());
}

void vx_WeaponMobileSwitcher::SwitchPrevious() {
  if (vx_GunManager* weapons = Weapons()) ShowIconOfSlot(weapons->SwitchPrevious());
}

void vx_WeaponMobileSwitcher::ShowIconOfSlot(int slot) {
  const vx_GunManager* weapons = Weapons();
  // The range is tested before the slot is read, so −1 or an index past the end counts as not
  // held, as does an empty slot; the previous icon then stays.
  const bool held = weapons && slot >= 0 && slot < static_cast<int>(weapons->PlayerEquip.size()) &&
                    weapons->PlayerEquip[static_cast<std::size_t>(slot)];
  if (!held) return;
  const vx_GunInfo& info = weapons->PlayerEquip[static_cast<std::size_t>(slot)]->Info;
  gunIcon_ = info.GunIcon;
  if (engine::Image* icon = icon_.get()) icon->sprite = gunIcon_;
}
