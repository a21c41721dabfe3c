/*
 * Hangs a weapon's attachment options on its model and links their modifiers to the first-person
 * gun or the third-person copy. The same asset is read in two forms: the customizer data supplies
 * the options and their order, and AttachmentModifiers supplies what each "Modifier" object asks
 * for. AddWeaponCustomizer joins the two by slot and by position within the slot, so both readings
 * must keep the order of the asset.
 */
#include "app/templates/weapon_attachments.h"

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "combat/attachment_gun_modifier.h"
#include "combat/customizer_weapon.h"
#include "combat/gun.h"
#include "combat/network_gun.h"
#include "match/game_data.h"
#include "platform/engine/game_object.h"
#include "platform/engine/resources.h"

namespace {

// Keys of the asset's lists, indexed by slot in step with kSlotRoots: slot 2 reads "Foregrips" and
// hangs its options under "FeederRoot". The spelling must stay that of the asset, or the list is
// not found and its modifiers are dropped.
constexpr std::array<const char*, kAttachmentSlots> kSlotLists = {"Suppressers", "Sights", "Foregrips", "Magazines"};
constexpr std::array<const char*, kAttachmentSlots> kSlotRoots = {"BarrelRoot", "OpticsRoot", "FeederRoot", "CylinderRoot"};

// What an option's "Modifier" object of the asset asks for.
struct OptionModifier {
  // An empty field leaves the weapon's setting alone, while a present one counts even at zero:
  // ExtraBullets of 0 still switches AddBullets on.
  std::optional<engine::Vector3> AimPosition;
  std::optional<std::string> FireSound;
  std::optional<int> ExtraBullets;
};

// Every option's modifier of the asset, per weapon name (the first record of a name counts) and
// slot, by option position. Read once per device, so building a weapon model looks its options up
// by index instead of searching the asset for each one.
struct AttachmentModifiers {
  using Slots = std::array<std::vector<std::optional<OptionModifier>>, kAttachmentSlots>;
  // Within a slot the vector index is the option's id, and an option without a modifier holds an
  // empty entry.
  std::map<std::string, Slots, std::less<>> Weapons;
};

// A field of the wrong shape is treated as absent: AimPosition needs exactly three elements, and
// ExtraBullets must be written as an integer, so 10 is taken and 10.0 is not.
OptionModifier ReadModifier(const nlohmann::json& data) {
  OptionModifier modifier;
  if (auto aim = data.find("AimPosition"); aim != data.end() && aim->is_array() && aim->size() == 3)
    modifier.AimPosition = engine::Vector3{(*aim)[0].get<float>(), (*aim)[1].get<float>(), (*aim)[2].get<float>()};
  if (auto sound = data.find("FireSound"); sound != data.end() && sound->is_string())
    modifier.FireSound = sound->get<std::string>();
  if (auto extra = data.find("ExtraBullets"); extra != data.end() && extra->is_number_integer())
    modifier.ExtraBullets = extra->get<int>();
  return modifier;
}

// The conversion hook of the JSON library, found by its name and signature. An asset without
// "Weapons" leaves the table empty.
void from_json(const nlohmann::json& asset, AttachmentModifiers& table) {
  if (!asset.contains("Weapons")) return;
  for (const nlohmann::json& weapon : asset["Weapons"]) {
    if (!weapon.is_object()) continue;
    const auto name = weapon.find("WeaponName");
    const std::string weaponName = name != weapon.end() && name->is_string() ? name->get<std::string>() : "";
    if (table.Weapons.contains(weaponName)) continue;
    // Creates the entry before the lists are checked, so a first record without attachments still
    // claims the name and a later duplicate is ignored.
    AttachmentModifiers::Slots& slots = table.Weapons[weaponName];
    const auto lists = weapon.find("Attachments");
    if (lists == weapon.end() || !lists->is_object()) continue;
    for (int slot = 0; slot < kAttachmentSlots; ++slot) {
      const auto list = lists->find(kSlotLists[slot]);
      if (list == lists->end() || !list->is_array()) continue;
      for (const nlohmann::json& option : *list) {
        const auto modifier = option.find("Modifier");
        // Pushes an entry for every option, modifier or not, to keep positions aligned. If only
        // the second of two options has one, the list is {empty, modifier} and id 1 finds it.
        slots[slot].push_back(modifier != option.end() && modifier->is_object()
                                  ? std::optional<OptionModifier>(ReadModifier(*modifier))
                                  : std::nullopt);
      }
    }
  }
}

// Sets each value together with the flag that enables it. The callers pass either `gun` or `copy`
// and leave the other null.
void AddModifier(engine::GameObject& option, const OptionModifier& data, vx_Gun* gun, vx_NetworkGun* copy) {
  auto& modifier = option.AddComponent<vx_AttachmentGunModifier>();
  modifier.m_Gun = gun;
  modifier.m_NetworkGun = copy;
  if (data.AimPosition) {
    modifier.OverrideAimPosition = true;
    modifier.AimPosition = *data.AimPosition;
  }
  if (data.FireSound) {
    modifier.OverrdieFireSound = true;
    modifier.FireSound = {*data.FireSound, 0.3f};
  }
  if (data.ExtraBullets) {
    modifier.AddBullets = true;
    modifier.ExtraBullets = *data.ExtraBullets;
  }
}

}  // namespace

void AddWeaponCustomizer(engine::GameObject& model, int gunID, vx_Gun* gun, vx_NetworkGun* copy) {
  const vx_CustomizerData* data = vx_CustomizerData::Instance();
  const vx_GameData* catalogue = vx_GameData::Instance();
  // The range check has to come before GetWeapon. Returning here or for a missing record leaves
  // the model without customizer, slot roots and camo mesh.
  if (!data || !catalogue || gunID < 0 || gunID >= static_cast<int>(catalogue->AllWeapons.size())) return;
  const std::string& name = catalogue->GetWeapon(gunID).Name;
  const CustomizerInfo* info = data->GetWeapon(name);
  if (!info) return;
  // If the table cannot be loaded, or lacks this weapon, the options are still built, just without
  // modifiers.
  const AttachmentModifiers* modifiers = engine::Resources::Load<AttachmentModifiers>(vx_CustomizerData::kResourceName);
  const AttachmentModifiers::Slots* slots = nullptr;
  if (modifiers)
    if (const auto found = modifiers->Weapons.find(name); found != modifiers->Weapons.end()) slots = &found->second;
  auto& customizer = model.AddComponent<vx_CustomizerWeapon>();
  customizer.WeaponID = gunID;
  customizer.WeaponName = name;
  customizer.isFPWeapon = gun != nullptr;
  customizer.Gun = gun;
  for (int slot = 0; slot < kAttachmentSlots; ++slot) {
    engine::GameObject& root = engine::GameObject::Create(kSlotRoots[slot]);
    root.transform().SetParent(&model.transform(), false);
    const std::vector<AttachInfo>& options = info->Attachments.Slot(slot);
    for (int id = 0; id < static_cast<int>(options.size()); ++id) {
      engine::GameObject& option = engine::GameObject::Create(options[id].Name);
      // Hidden before AddModifier runs, so the modifier does not wake until the option is shown.
      option.SetActive(false);
      option.transform().SetParent(&root.transform(), false);
      // The modifier list may be shorter than the options, so the index is checked before the
      // entry: with one entry, id 1 gets no modifier.
      if (slots && id < static_cast<int>((*slots)[slot].size()) && (*slots)[slot][id])
        AddModifier(option, *(*slots)[slot][id], gun, copy);
      // The stored id is the option's position in its slot, the same number that picked its
      // modifier.
      customizer.Attachments.Slot(slot).push_back({options[id].Name, id, &option, options[id]});
    }
  }
  auto& mesh = model.AddComponent<vx_MeshRenderer>();
  // The material name derives from the catalogue name, so renaming a weapon there changes the
  // material its body asks for.
  mesh.materials = {name + "_body"};
  customizer.CamoRender.Render.emplace_back(&mesh);
}
