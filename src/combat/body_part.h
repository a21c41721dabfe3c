// Hit boxes and the ragdoll of a player. Each hit-box collider carries a vx_BodyPart (tag
// "BodyPart") that turns a hit into a damage request for the player's damage manager; the
// body-part manager holds the hit-box list, the ragdoll's rigid bodies and the respawn
// countdown that runs on the ragdoll after the owner's death.
#pragma once

#include <string>
#include <vector>

#include "combat/damage_data.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"

namespace physics {
class Collider;
class Rigidbody;
}  // namespace physics

class vx_PlayerAnimations;
class vx_PlayerDamageManager;

class vx_BodyPart : public engine::Behaviour {
 public:
  // The damage request of a hit: the multiplier is added to the damage, not multiplied.
  DamageData MakeDamage(float damage, const std::string& t_from, DamageCause cause, engine::Vector3 direction,
                        int weapon_ID) const;
  void GetDamage(float damage, const std::string& t_from, DamageCause cause, engine::Vector3 direction, int weapon_ID);

  float multiplier = 1;
  engine::Handle<vx_PlayerDamageManager> HealtScript;
  bool TakeHeatShot = false;
};

class vx_BodyPartManager : public engine::Behaviour {
 public:
  static constexpr const char* HitBoxTag = "BodyPart";

  struct Part {
    std::string name;
    engine::Handle<physics::Collider> m_Collider;
    float m_Multipler = 1;
    bool m_HeatShot = false;
  };

  // Puts a vx_BodyPart with each entry's values on its collider's object.
  void SetUpHitBoxes(vx_PlayerDamageManager& owner);

  // Detaches from the player, lets every rigid body fall (with the stored velocity when asked;
  // a remote copy's auto-destroyed ragdoll takes the body's last received velocity) and removes
  // the remote body's animator component; an auto-destroyed ragdoll goes 10 s later.
  void Ragdolled(engine::Vector3 hitPos, bool autoDestroy);
  // The owner's ragdoll: the weapon root stays in the dead hand, and the respawn countdown runs.
  void SetLocalRagdoll(engine::Vector3 hitPos, engine::Transform* netRoot, engine::Vector3 velocity);

  std::vector<Part> HitBoxs;
  std::vector<engine::Handle<physics::Rigidbody>> mRigidBody;
  bool ApplyVelocityToRagdoll = true;
  // The remote body's animation component (found on the player when not set).
  engine::Handle<vx_PlayerAnimations> PlayerAnimation;
  engine::Handle<engine::Transform> RightHand;
  engine::Handle<engine::Transform> PelvisBone;
  engine::Handle<engine::GameObject> KillCameraCache;
  engine::Vector3 Velocity;
  bool ragdolled = false;

 private:
  engine::Routine RespawnCountdown();
};
