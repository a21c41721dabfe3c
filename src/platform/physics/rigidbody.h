// A rigid body: the object is moved by the physics world (forces, gravity, contacts) instead of
// by its transform. Its shape is made of the solid colliders on the same object; trigger
// colliders on it and colliders on its children follow the transform it writes.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

class btRigidBody;
class btCompoundShape;

namespace physics {

class World;
class Collider;

enum class ForceMode {
  Force,           // mass × distance / time², applied over the step
  Acceleration,    // distance / time², mass ignored
  Impulse,         // mass × distance / time, applied at once
  VelocityChange,  // distance / time, mass ignored
};

enum RigidbodyConstraints : std::uint32_t {
  kConstraintsNone = 0,
  kFreezePositionX = 2,
  kFreezePositionY = 4,
  kFreezePositionZ = 8,
  kFreezeRotationX = 16,
  kFreezeRotationY = 32,
  kFreezeRotationZ = 64,
  kFreezePosition = 14,
  kFreezeRotation = 112,
  kFreezeAll = 126,
};

class Rigidbody final : public engine::Behaviour {
 public:
  Rigidbody();
  ~Rigidbody() override;

  float mass() const { return mass_; }
  void SetMass(float mass);
  // Linear damping per second (0: none).
  float drag() const { return drag_; }
  void SetDrag(float drag);
  float angularDrag() const { return angularDrag_; }
  void SetAngularDrag(float drag);
  bool useGravity() const { return useGravity_; }
  void SetUseGravity(bool use);
  // A kinematic body is moved by its transform (or MovePosition) and pushes dynamic bodies.
  bool isKinematic() const { return isKinematic_; }
  void SetKinematic(bool kinematic);
  std::uint32_t constraints() const { return constraints_; }
  void SetConstraints(std::uint32_t constraints);

  engine::Vector3 velocity() const;
  void SetVelocity(engine::Vector3 velocity);
  // Radians per second about each world axis.
  engine::Vector3 angularVelocity() const;
  void SetAngularVelocity(engine::Vector3 velocity);
  engine::Vector3 position() const;
  engine::Quaternion rotation() const;
  // Moves the body to a pose at the next step (a kinematic body carries what it touches).
  void MovePosition(engine::Vector3 position);
  void MoveRotation(engine::Quaternion rotation);

  void AddForce(engine::Vector3 force, ForceMode mode = ForceMode::Force);
  void AddRelativeForce(engine::Vector3 force, ForceMode mode = ForceMode::Force);
  void AddForceAtPosition(engine::Vector3 force, engine::Vector3 position, ForceMode mode = ForceMode::Force);
  void AddTorque(engine::Vector3 torque, ForceMode mode = ForceMode::Force);
  // A push away from `position` that falls off linearly to zero at `radius`; `upwardsModifier`
  // lowers the apparent centre of the explosion to lift the body.
  void AddExplosionForce(float force, engine::Vector3 position, float radius, float upwardsModifier = 0.0f,
                         ForceMode mode = ForceMode::Force);
  // Velocity of the body at a world point.
  engine::Vector3 GetPointVelocity(engine::Vector3 worldPoint) const;

  void Sleep();
  void WakeUp();
  bool IsSleeping() const;

  void OnEnable() override;
  void OnDisable() override;

  // The Bullet body while enabled (for the vehicle kit), else null.
  btRigidBody* bulletBody() const { return body_.get(); }

 private:
  friend class World;
  friend class Collider;

  void ApplyMassAndFlags();

  World* world_ = nullptr;
  std::unique_ptr<btRigidBody> body_;
  std::unique_ptr<btCompoundShape> shape_;
  engine::Vector3 velocityBeforeStep_;  // captured at the start of each physics step
  std::uint64_t asleepAtStep_ = 0;       // the last physics step it began asleep
  float mass_ = 1.0f;
  float drag_ = 0.0f;
  float angularDrag_ = 0.05f;
  std::uint32_t constraints_ = kConstraintsNone;
  bool useGravity_ = true;
  bool isKinematic_ = false;
};

}  // namespace physics
