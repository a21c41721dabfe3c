/*
 * Holds the weapon prompt's state: SetPickUp fills it and remembers the pick-up, and
 * OnPickUpButton passes the press on to that pick-up.
 */
#include "combat/combat_hud.h"

#include <cctype>

#include "combat/gun_pick_up.h"
#include "match/game_data.h"
#include "match/game_texts.h"
#include "platform/engine/scene.h"

namespace {
const engine::CachedFind<vx_CombatHud> cachedHud{true};

// Upper case for what is shown; rich-text tags keep their spelling.
std::string UpperCase(std::string text) {
  bool inTag = false;
  for (char& c : text) {
    if (c == '<') inTag = true;
    // The flag is set before this line and cleared after it, so both brackets belong to the tag.
    // The cast matters because toupper is undefined for negative char values.
    if (!inTag) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (c == '>') inTag = false;
  }
  return text;
}
}  // namespace

vx_CombatHud* vx_CombatHud::Instance() { return cachedHud.get(); }

void vx_CombatHud::SetPickUp(bool show, int id, vx_GunPickUp* gun, bool equiped) {
  PickUpVisible = show;
  CurrentPickUp = gun;
  // Hiding leaves the old text and icon in place; only the flag and the remembered pick-up change.
  if (!show) return;
  const vx_GameData* data = vx_GameData::Instance();
  if (!data) return;
  const vx_GunInfo& info = data->GetWeapon(id);
  const auto pattern = equiped ? vx_GameTexts::PickUpWeaponEquipped : vx_GameTexts::PickUpWeapon;
  PickUpText = UpperCase(FormatText(pattern, {info.Name}));
  PickUpIcon = info.GunIcon;
}

void vx_CombatHud::OnPickUpButton() {
  if (vx_GunPickUp* gun = CurrentPickUp.get()) gun->Pickup();
}
