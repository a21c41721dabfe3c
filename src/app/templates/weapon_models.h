// The weapon models of the player templates, one per catalogue weapon, and the pooled objects
// the weapons use (bullets, decals, blood, death icons). Each model's editor values (magazine,
// reserve, spread, burst, pellets, projectile, bullet speed) come from its template's data file,
// data/templates/Weapon_<id>.json; the animation lengths are set here, and the file's "states"
// override them ({"states": {"Reload": 2.4}}).
#pragma once

#include <optional>
#include <string>

#include "combat/network_gun.h"

namespace engine {
class GameObject;
}
class vx_GunManager;

// Registers "Weapon_<id>" for every catalogue weapon and the pooled templates ("Bullet",
// "Decal", "Blood", "DeathIcon").
void RegisterWeaponTemplates();
std::string WeaponTemplateName(int gunID);

// What a remote copy's model of the weapon replays with: the values AddWeaponModels' model of it
// starts with, without building that model; none when it would not be built.
std::optional<vx_MirroredGun> FirstPersonReplay(int gunID);

// Puts every weapon model (inactive) under the manager's object and into its AllGuns.
void AddWeaponModels(vx_GunManager& manager);

// The scene's object pool with the pools the weapons use.
engine::GameObject& AddCombatPool();
