// The remote body's animator: the received movement and weapon state as its parameters.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "combat/gun_rules.h"
#include "combat/player_state.h"
#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"

namespace engine {
class Animator;
}

class vx_PlayerAnimations : public engine::Behaviour {
 public:
  void Awake() override;

  // One frame of the received values.
  void UpdateAnimation(PlayerState state, bool grounded, engine::Vector3 velocity, PlayerFPState weaponState);
  // The shown weapon's type; remembered while weapons are blocked ("GunType" is then −1).
  void SetGunType(int type);
  void SetBlocked(bool blocked);
  // "RifleFire", "PistolFire", "FireKnife" (layer 1).
  void PlayFire(const std::string& state);
  // "Left Hit", "Right Hit" (layer 2).
  void PlayHit(const std::string& state);

  engine::Handle<engine::Animator> m_Animator;

 private:
  float vertical_ = 0;
  float horizontal_ = 0;
  float turn_ = 0;
  float lastYaw_ = 0;
  bool haveYaw_ = false;
  int gunType_ = -1;
  bool blocked_ = false;
  // What UpdateAnimation last wrote to the animator (forgotten when the animator changes).
  struct Written {
    int animator = 0;  // instance id
    std::optional<float> vertical, horizontal, speed, turn;
    std::optional<bool> grounded, crouch, climbing;
    std::optional<int> upperState;
  };
  Written written_;
};
