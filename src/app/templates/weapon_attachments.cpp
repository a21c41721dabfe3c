#include "app/templates/weapon_attachments.h"

#include <array>
#include <string>

#include <nlohmann/json.hpp>

#include "combat/attachment_gun_modifier.h"
#include "combat/customizer_weapon.h"
#include "combat/gun.h"
#include "combat/network_gun.h"
#include "match/game_data.h"
#include "platform/engine/game_object.h"
#include "platform/engine/resources.h"

namespace {

constexpr std::array<const char*, kAttachmentSlots> kSlotLists = {"Suppressers", "Sights", "Foregrips", "Magazines"};
constexpr std::array<const char*, kAttachmentSlots> kSlotRoots = {"BarrelRoot", "OpticsRoot", "FeederRoot", "CylinderRoot"};

// The option's "Modifier" object of the asset, if any.
const nlohmann::json* ModifierData(const std::string& weaponName, int slot, int id) {
  const nlohmann::json* asset = engine::Resources::Cache().FindJson(vx_CustomizerData::kResourceName);
  if (!asset || !asset->contains("Weapons")) return nullptr;
  for (const nlohmann::json& weapon : (*asset)["Weapons"]) {
    if (weapon.value("WeaponName", "") != weaponName) continue;
    const auto lists = weapon.find("Attachments");
    if (lists == weapon.end() || !lists->is_object()) return nullptr;
    const auto list = lists->find(kSlotLists[slot]);
    if (list == lists->end() || !list->is_array() || id >= static_cast<int>(list->size())) return nullptr;
    const auto modifier = (*list)[id].find("Modifier");
    return modifier != (*list)[id].end() && modifier->is_object() ? &*modifier : nullptr;
  }
  return nullptr;
}

void AddModifier(engine::GameObject& option, const nlohmann::json& data, vx_Gun* gun, vx_NetworkGun* copy) {
  auto& modifier = option.AddComponent<vx_AttachmentGunModifier>();
  modifier.m_Gun = gun;
  modifier.m_NetworkGun = copy;
  if (auto aim = data.find("AimPosition"); aim != data.end() && aim->is_array() && aim->size() == 3) {
    modifier.OverrideAimPosition = true;
    modifier.AimPosition = {(*aim)[0].get<float>(), (*aim)[1].get<float>(), (*aim)[2].get<float>()};
  }
  if (auto sound = data.find("FireSound"); sound != data.end() && sound->is_string()) {
    modifier.OverrdieFireSound = true;
    modifier.FireSound = {sound->get<std::string>(), 0.3f};
  }
  if (auto extra = data.find("ExtraBullets"); extra != data.end() && extra->is_number_integer()) {
    modifier.AddBullets = true;
    modifier.ExtraBullets = extra->get<int>();
  }
}

}  // namespace

void AddWeaponCustomizer(engine::GameObject& model, int gunID, vx_Gun* gun, vx_NetworkGun* copy) {
  const vx_CustomizerData* data = vx_CustomizerData::Instance();
  const vx_GameData* catalogue = vx_GameData::Instance();
  if (!data || !catalogue || gunID < 0 || gunID >= static_cast<int>(catalogue->AllWeapons.size())) return;
  const std::string& name = catalogue->GetWeapon(gunID).Name;
  const CustomizerInfo* info = data->GetWeapon(name);
  if (!info) return;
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
      option.SetActive(false);
      option.transform().SetParent(&root.transform(), false);
      if (const nlohmann::json* modifier = ModifierData(name, slot, id)) AddModifier(option, *modifier, gun, copy);
      customizer.Attachments.Slot(slot).push_back({options[id].Name, id, &option, options[id]});
    }
  }
  auto& mesh = model.AddComponent<vx_MeshRenderer>();
  mesh.materials = {name + "_body"};
  customizer.CamoRender.Render.emplace_back(&mesh);
}
