// What the match needs of a player body: its team, where a carried flag sits, and its health.
// The player components implement these; the match never names their classes.
#pragma once

#include "match/match_types.h"

namespace engine {
class GameObject;
class Transform;
}

class vx_FlagCarrier {
 public:
  virtual ~vx_FlagCarrier() = default;
  virtual Team PlayerTeam() const = 0;
  virtual engine::Transform* FlagPosition() const = 0;
};

class vx_HealthSource {
 public:
  virtual ~vx_HealthSource() = default;
  virtual float health() const = 0;
};

// A vehicle touching a flag: the local player's body when he drives it, else none.
class vx_VehicleDriverLink {
 public:
  virtual ~vx_VehicleDriverLink() = default;
  virtual engine::GameObject* LocalDriverObject() const = 0;
};

class vx_SelfDamage {
 public:
  virtual ~vx_SelfDamage() = default;
  // The player kills himself (the menu's suicide button).
  virtual void Suicide() = 0;
  // The player gives the match up (he leaves after his third suicide): from now on he no
  // longer counts as alive, whether or not the suicide went through.
  virtual void GiveUp() = 0;
};
