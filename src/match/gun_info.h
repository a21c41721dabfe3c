// One weapon of the game catalogue's weapon list (the list index is the weapon id used
// everywhere) and the enumerations that describe weapons.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "match/match_types.h"

// Selects the fire routine of a weapon.
enum class GunType : std::int32_t { Shotgun = 0, Machinegun = 1, Sniper = 2, Pistol = 3, Burst = 4, Grenade = 5, Knife = 6 };
// How reserve ammunition is counted: whole magazines, or rounds.
enum class AmmunitionType : std::int32_t { Clips = 0, Bullets = 1 };

const char* ToString(GunType type);
const char* ToString(AmmunitionType type);

struct vx_GunInfo {
  std::string Name;  // display name; also the weapon text of the kill feed
  GunType Type = GunType::Machinegun;
  bool allClass = false;                         // usable by every class
  PlayerClass playerClass = PlayerClass::Assault;  // the class that may use it otherwise
  std::int32_t Damage = 0;     // per bullet, pellet, knife hit or projectile
  float FireRate = 0.1f;       // seconds between shots
  float ReloadTime = 2.5f;     // seconds
  std::int32_t Range = 0;      // knife reach in metres; the bullet's life time
  std::int32_t Accuracy = 0;   // shop rating only
  std::int32_t Weight = 0;     // subtracted from the movement speed while held
  std::int32_t Price = 0;
  std::int32_t LevelUnlock = 0;
  std::string PickUpPrefab;    // template of the pick-up dropped for this weapon
  std::string GunIcon;         // HUD icon
};

// JSON form: an object with the field names above; absent fields keep their defaults, enum
// values are written by name ("Sniper", "Recon"). An unknown enum name is an error that names
// the field.
void from_json(const nlohmann::json& json, vx_GunInfo& info);
void to_json(nlohmann::json& json, const vx_GunInfo& info);
