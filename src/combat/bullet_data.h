// What a shot hands to a bullet or a thrown projectile.
#pragma once

#include <string>

#include "platform/engine/math.h"

struct BulletData {
  std::string WeaponName;
  float Damage = 0;
  // The shooter's position when the shot was fired.
  engine::Vector3 Position;
  float ImpactForce = 0;
  float MaxSpread = 0;
  float Spread = 0;
  float Speed = 0;
  float LifeTime = 0;
  int WeaponID = 0;
  // A replay of another device's shot: it leaves marks but deals no damage.
  bool isNetwork = false;
};
