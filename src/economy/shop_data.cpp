/*
 * Turns catalogue weapons into shop items, supplies the shop settings and tells whether the
 * player's level still locks a weapon.
 */
#include "economy/shop_data.h"

#include <nlohmann/json.hpp>

#include "match/game_data.h"
#include "match/level_manager.h"
#include "platform/engine/resources.h"

const vx_ShopData& vx_ShopData::Instance() {
  // Static because a reference to it is returned when the asset does not load.
  static const vx_ShopData defaults;
  const vx_ShopData* loaded = engine::Resources::Load<vx_ShopData>("ShopData");
  return loaded ? *loaded : defaults;
}

void from_json(const nlohmann::json& json, vx_ShopData& data) {
  data.ShowFreeItems = json.value("ShowFreeItems", data.ShowFreeItems);
}

std::vector<vx_ShopItemData> WeaponItems(const std::vector<vx_GunInfo>& weapons) {
  std::vector<vx_ShopItemData> items;
  for (size_t i = 0; i < weapons.size(); ++i)
    items.push_back({weapons[i].Name, weapons[i].Price, ShopItemType::Weapon, static_cast<int>(i), weapons[i]});
  return items;
}

bool LevelLocked(const vx_GunInfo& weapon) {
  const vx_GameData* game = vx_GameData::Instance();
  if (!game || !game->LockWeaponsByLevel) return false;
  const vx_LevelManager* levels = vx_LevelManager::Instance();
  // Reaching the level is enough: LevelUnlock 5 locks at level 4 and opens at 5. Without a level
  // manager nothing is locked.
  return levels && levels->GetLevelID() < weapon.LevelUnlock;
}

std::string LevelLockText(const vx_GunInfo& weapon) { return "REQUIRE LEVEL: " + std::to_string(weapon.LevelUnlock); }
