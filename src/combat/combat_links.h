// What explosions and fire need of bots and vehicles beyond the weapons' hit interfaces
// (weapon_links.h), as small interfaces those components implement.
#pragma once

#include <string>

#include "combat/damage_data.h"

// A bot's health: the repeated damage of fire.
class vx_BotBurnReceiver {
 public:
  virtual ~vx_BotBurnReceiver() = default;
  virtual void DoRepetingDamage(int damage, float each, const DamageData& info) = 0;
  virtual void CancelRepetingDamage() = 0;
};

// The bot roster: a bot killed a player (told by the victim's device).
class vx_BotKillCredit {
 public:
  virtual ~vx_BotKillCredit() = default;
  virtual void SetBotKill(const std::string& killer) = 0;
};

// A vehicle's manager: the damage of an explosion.
class vx_VehicleDamageReceiver {
 public:
  virtual ~vx_VehicleDamageReceiver() = default;
  virtual void OnDamage(int damage) = 0;
};
