// The combat objects that are not part of a player: thrown grenades and their explosions, fire
// and smoke, kits (placed on the map or called in), the kit call-in's marker and delivery, and a
// pick-up per catalogue weapon (the name its PickUpPrefab gives); and the combat objects of a
// match scene: the object pool of the weapons, the item manager with the map's kits, the pick-up manager and the drop
// dispatcher (scene views with fixed ids), the map's ladders, jump pads, death zones and damage
// areas.
#pragma once

#include <string>

#include "platform/engine/scene.h"
#include "platform/map/map_data.h"

struct vx_GunInfo;

namespace CombatTemplates {
inline constexpr const char* FragGrenade = "FragGrenade";
inline constexpr const char* SmokeGrenade = "SmokeGrenade";
inline constexpr const char* Molotov = "Molotov";
inline constexpr const char* Explosion = "Explosion";
inline constexpr const char* MolotovFire = "MolotovFire";
inline constexpr const char* SmokeCloud = "SmokeCloud";
inline constexpr const char* MedicalKit = "MedicalKit";
inline constexpr const char* AmmoKit = "AmmoKit";
inline constexpr const char* DropCaller = "DropCaller";
inline constexpr const char* DropDelivery = "DropDelivery";
// Seconds a molotov's fire burns.
inline constexpr float kFireLifetime = 6.0f;
}  // namespace CombatTemplates

// Fixed view ids of the combat scene objects, the same on every device.
struct CombatSceneIds {
  static constexpr int ItemManager = 30;
  static constexpr int PickGunManager = 31;
  static constexpr int DropDispacher = 32;
};

// The projectile template a grenade-type weapon throws (its name without spaces), empty for
// any other weapon.
std::string ProjectileTemplateOf(const vx_GunInfo& weapon);

// Registers the templates above once per process (later calls do nothing).
void RegisterCombatItemTemplates();

// Adds the combat scene objects and the map's combat placements to `scene`.
void AddCombatSceneObjects(engine::Scene& scene, const map::MapData& map);
