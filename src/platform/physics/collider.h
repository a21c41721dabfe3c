// Colliders: the shapes of game objects in the scene's physics world. A collider is solid or a
// trigger; a solid collider on an object with a rigid body moves with that body, every other
// collider follows its transform (static scenery, zones, hit boxes carried by animated bodies).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

class btCollisionObject;
class btCollisionShape;

namespace physics {

class World;
class Rigidbody;

class Collider : public engine::Behaviour {
 public:
  Collider();
  ~Collider() override;

  bool isTrigger() const { return isTrigger_; }
  void SetTrigger(bool trigger);
  // Offset of the shape from the object's origin, in the object's local space.
  engine::Vector3 center() const { return center_; }
  void SetCenter(engine::Vector3 center);

  // Surface response of a solid collider: 0 = no bounce, 1 = full bounce.
  float bounciness() const { return bounciness_; }
  void SetBounciness(float bounciness);
  float friction() const { return friction_; }
  void SetFriction(float friction);

  // The rigid body this collider moves with, or null.
  Rigidbody* attachedRigidbody() const { return body_; }
  // Centre of the shape in world space.
  engine::Vector3 worldCenter() const;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 protected:
  // The Bullet shape for the current dimensions at the object's world scale.
  virtual std::unique_ptr<btCollisionShape> MakeShape(engine::Vector3 scale) const = 0;
  // Rebuilds the shape after a change of dimensions.
  void ShapeChanged();
  // Leaves the physics world (with exit events for whatever it touches).
  void LeaveWorld();
  World* world() const { return world_; }

 private:
  friend class World;
  friend class Rigidbody;

  World* world_ = nullptr;
  Rigidbody* body_ = nullptr;
  std::unique_ptr<btCollisionShape> shape_;
  // Own collision object when the collider does not move with a rigid body.
  std::unique_ptr<btCollisionObject> object_;
  // Ignored pairs this collider is in (World::IgnoreCollision); never below the true count, so
  // that zero on either side answers "not ignored" without a look-up.
  mutable int ignoredPairs_ = 0;
  engine::Vector3 builtScale_ = engine::Vector3::one();
  engine::Vector3 center_;
  float bounciness_ = 0.0f;
  float friction_ = 0.6f;
  bool isTrigger_ = false;
};

class BoxCollider final : public Collider {
 public:
  // Full extent of the box along each local axis.
  engine::Vector3 size() const { return size_; }
  void SetSize(engine::Vector3 size);

 protected:
  std::unique_ptr<btCollisionShape> MakeShape(engine::Vector3 scale) const override;

 private:
  engine::Vector3 size_ = engine::Vector3::one();
};

class SphereCollider final : public Collider {
 public:
  float radius() const { return radius_; }
  void SetRadius(float radius);

 protected:
  std::unique_ptr<btCollisionShape> MakeShape(engine::Vector3 scale) const override;

 private:
  float radius_ = 0.5f;
};

// A capsule along the local Y axis; `height` includes both caps.
class CapsuleCollider final : public Collider {
 public:
  float radius() const { return radius_; }
  void SetRadius(float radius);
  float height() const { return height_; }
  void SetHeight(float height);

 protected:
  std::unique_ptr<btCollisionShape> MakeShape(engine::Vector3 scale) const override;

 private:
  float radius_ = 0.5f;
  float height_ = 2.0f;
};

// A static triangle mesh in the object's local space (scenery only: never on a moving body).
class MeshCollider final : public Collider {
 public:
  MeshCollider();
  ~MeshCollider() override;
  // Vertices and triangles as index triples into them.
  void SetMesh(std::vector<engine::Vector3> vertices, std::vector<int> indices);
  const std::vector<engine::Vector3>& vertices() const { return vertices_; }
  const std::vector<int>& indices() const { return indices_; }

 protected:
  std::unique_ptr<btCollisionShape> MakeShape(engine::Vector3 scale) const override;

 private:
  struct MeshData;
  std::vector<engine::Vector3> vertices_;
  std::vector<int> indices_;
  std::unique_ptr<MeshData> mesh_;
};

}  // namespace physics
