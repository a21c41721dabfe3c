// The physics world of one scene (`scene.System<physics::World>()`), on Bullet. Each physics
// step it pushes transforms moved by code into the world, steps the simulation, writes the poses
// of moving rigid bodies back to their transforms, and reports trigger and contact changes to the
// behaviours of both objects: enter once when a pair starts touching, exit once when it stops,
// is disabled or destroyed.
//
// Trigger events need a trigger in the pair and a rigid body or a character body on one side;
// collision events need two solid colliders, one of them on a non-kinematic rigid body.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/engine/scene.h"
#include "platform/physics/physics.h"

class btDiscreteDynamicsWorld;

namespace physics {

class CharacterController;

struct QueryFilter {
  std::uint32_t layerMask = kDefaultRaycastLayers;
  bool hitTriggers = true;
};

class World final : public engine::SceneSystem {
 public:
  explicit World(engine::Scene& scene);
  ~World() override;

  void FixedStep(float dt) override;

  engine::Vector3 gravity() const;
  void SetGravity(engine::Vector3 gravity);
  bool queriesHitTriggers = true;
  QueryFilter Filter(std::uint32_t layerMask, QueryTriggerInteraction triggers) const;

  bool Raycast(engine::Vector3 origin, engine::Vector3 direction, float maxDistance, const QueryFilter& filter,
               RaycastHit* hit);
  std::vector<RaycastHit> RaycastAll(engine::Vector3 origin, engine::Vector3 direction, float maxDistance,
                                     const QueryFilter& filter);
  bool SphereCast(engine::Vector3 origin, float radius, engine::Vector3 direction, float maxDistance,
                  const QueryFilter& filter, RaycastHit* hit);
  std::vector<Collider*> OverlapSphere(engine::Vector3 position, float radius, const QueryFilter& filter);

  void IgnoreCollision(const Collider& a, const Collider& b, bool ignore);
  bool IsIgnored(const Collider& a, const Collider& b) const;
  // Whether two colliders may touch: both enabled, layers collide, pair not ignored.
  bool MayTouch(const Collider& a, const Collider& b) const;

  // Pushes every transform moved by code into the world. Queries do this on their own once per
  // frame and per physics step.
  void SyncTransforms();
  // SyncTransforms unless this frame or physics step has synced already (what queries do).
  void SyncIfStale();

  std::size_t colliderCount() const;
  engine::Scene& scene() const;
  btDiscreteDynamicsWorld& dynamics();

  // The first hit of RaycastAll whose collider is not under `ignoredRoot` (a topmost transform),
  // found without collecting and sorting every hit; objects wholly under it are not tested.
  bool RaycastNearestExcept(engine::Vector3 origin, engine::Vector3 direction, float maxDistance,
                            const QueryFilter& filter, const engine::Transform& ignoredRoot, RaycastHit* hit);

 private:
  friend class Collider;
  friend class Rigidbody;
  friend class CharacterController;

  // Sweeps the character's capsule from `from` to `to` (world positions of its centre) against
  // solid colliders it collides with. On a hit fills `hit` (distance along the sweep).
  bool SweepCharacter(const CharacterController& mover, engine::Vector3 from, engine::Vector3 to, RaycastHit* hit);
  // The deepest push-out of the character's capsule at `at` from what it overlaps, or zero.
  engine::Vector3 CharacterPenetration(const CharacterController& mover, engine::Vector3 at);

  void Add(Collider& collider);
  void Remove(Collider& collider);
  void Forget(const Collider& collider);
  void Add(Rigidbody& body);
  void Remove(Rigidbody& body);
  // The collider's pose changed outside a step (character moves).
  void PoseChanged(Collider& collider);
  // Sets the pose of the collider's own object from its transform (its entry marked synced).
  void PushPose(Collider& collider);

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace physics
