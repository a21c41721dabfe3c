// One damage request and what dealt it. Created per hit and not kept.
#pragma once

#include <string>

#include "platform/engine/math.h"
#include "platform/net/value.h"

// What dealt the damage; travels as its integer value in "SyncDamage" (2 is not used).
enum class DamageCause : int { Player = 0, Bot = 1, Explosion = 3, FallDamage = 4, Self = 5, Map = 6, Fire = 7 };

// The cause's name, the weapon text of a death that no weapon dealt.
const char* ToString(DamageCause cause);
// The cause for a wire value; Player for a value that names none.
DamageCause DamageCauseFromInt(int value);

// Weapon ids that name no catalogue weapon.
inline constexpr int kFallDamageGunID = 103;
inline constexpr int kVehicleDamageGunID = 666;
// The killer named by vehicle damage.
inline constexpr const char* kVehicleKiller = "Vehicle";

struct DamageData {
  float Damage = 10;
  // Nickname of the attacker; for a suicide the victim's own nickname.
  std::string From;
  DamageCause Cause = DamageCause::Player;
  // World position of the damage source: the damage indicator's target and the ragdoll's hit point.
  engine::Vector3 Direction;
  bool isHeadShot = false;
  int GunID = 0;
  // The attacking player where a sender knows it; not carried by the damage message.
  net::PlayerRef Actor;
};
