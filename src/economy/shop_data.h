// What the shop sells: one item per catalogue weapon, and the shop's settings asset.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "accounts/shop_user_data.h"
#include "match/gun_info.h"

struct vx_ShopItemData {
  std::string Name;
  int Price = 0;  // 0 or less: free
  ShopItemType Type = ShopItemType::Weapon;
  int ID = 0;  // for weapons the catalogue weapon id
  vx_GunInfo GunInfo;
};

// The "ShopData" asset.
struct vx_ShopData {
  bool ShowFreeItems = false;  // list items with a price of 0 or less

  // The device's asset; the defaults when the asset is missing.
  static const vx_ShopData& Instance();
};
void from_json(const nlohmann::json& json, vx_ShopData& data);

// One Weapon item per catalogue weapon, in list order, the list index as its ID.
std::vector<vx_ShopItemData> WeaponItems(const std::vector<vx_GunInfo>& weapons);

// The player's level is below the weapon's unlock level while the catalogue locks by level.
bool LevelLocked(const vx_GunInfo& weapon);
// "REQUIRE LEVEL: <level>".
std::string LevelLockText(const vx_GunInfo& weapon);
