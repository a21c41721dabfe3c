// What collision and trigger callbacks receive.
#pragma once

#include <vector>

#include "platform/engine/math.h"

namespace engine {
class GameObject;
class Transform;
}  // namespace engine

namespace physics {

class Collider;
class Rigidbody;

struct ContactPoint {
  engine::Vector3 point;
  // Points from the other collider towards this one: the direction this object is pushed.
  engine::Vector3 normal;
  // Negative when the shapes overlap.
  float separation = 0.0f;
  Collider* thisCollider = nullptr;
  Collider* otherCollider = nullptr;
};

// A contact as seen from one of the two objects: everything names the other object.
struct Collision {
  Collider* collider = nullptr;
  Rigidbody* rigidbody = nullptr;
  engine::GameObject* gameObject = nullptr;
  engine::Transform* transform = nullptr;
  // Velocity of the other object relative to this one at the moment of contact.
  engine::Vector3 relativeVelocity;
  // Total impulse the solver applied at the contact in the step it was found.
  engine::Vector3 impulse;
  std::vector<ContactPoint> contacts;

  int contactCount() const { return static_cast<int>(contacts.size()); }
  const ContactPoint& GetContact(int index) const { return contacts.at(static_cast<std::size_t>(index)); }
};

}  // namespace physics
