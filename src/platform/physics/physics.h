// Scene queries and settings of one scene's physics world: ray, sphere and line casts, overlaps,
// per-pair collision ignoring; and the device-wide layer matrix.
// Queries skip colliders on layers outside their mask; triggers are hit or skipped as asked
// (by default as `queriesHitTriggers` says, which is true).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/math.h"
#include "platform/physics/layers.h"

namespace engine {
class Component;
class GameObject;
class Scene;
class Transform;
}  // namespace engine

namespace physics {

class Collider;
class Rigidbody;
class World;

enum class QueryTriggerInteraction { UseGlobal, Ignore, Collide };

using Ray = engine::Ray;

struct RaycastHit {
  engine::Vector3 point;
  // Surface normal at the hit, facing the caster.
  engine::Vector3 normal;
  // From the cast's origin to the hit (for sphere casts: how far the sphere travelled).
  float distance = 0.0f;
  Collider* collider = nullptr;
  // Triangle of a mesh collider, else -1.
  int triangleIndex = -1;

  Rigidbody* rigidbody() const;
  engine::GameObject* gameObject() const;
  // The rigid body's transform when the collider moves with one, else the collider's.
  engine::Transform* transform() const;
  // The topmost ancestor of the collider's object.
  engine::Transform* root() const;
  const std::string& tag() const;
};

class Physics {
 public:
  // The world of a scene: a component asks its own scene's (the game object's scene), so that
  // several scenes of one device (a match and the loading scene) never reach into each other.
  static Physics Of(engine::Scene& scene);
  static Physics Of(const engine::GameObject& object);
  static Physics Of(const engine::Component& component);

  engine::Vector3 gravity();
  void SetGravity(engine::Vector3 gravity);
  // Whether queries that do not say otherwise hit triggers.
  bool queriesHitTriggers();
  void SetQueriesHitTriggers(bool hit);

  bool Raycast(engine::Vector3 origin, engine::Vector3 direction, float maxDistance = engine::Mathf::Infinity,
               std::uint32_t layerMask = kDefaultRaycastLayers,
               QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  bool Raycast(engine::Vector3 origin, engine::Vector3 direction, RaycastHit& hit,
               float maxDistance = engine::Mathf::Infinity, std::uint32_t layerMask = kDefaultRaycastLayers,
               QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = engine::Mathf::Infinity,
               std::uint32_t layerMask = kDefaultRaycastLayers,
               QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  // Every hit along the ray, nearest first.
  std::vector<RaycastHit> RaycastAll(engine::Vector3 origin, engine::Vector3 direction,
                                     float maxDistance = engine::Mathf::Infinity,
                                     std::uint32_t layerMask = kDefaultRaycastLayers,
                                     QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance = engine::Mathf::Infinity,
                                     std::uint32_t layerMask = kDefaultRaycastLayers,
                                     QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  // Sweeps a sphere from `origin` along `direction`; colliders the sphere starts inside are not hit.
  bool SphereCast(engine::Vector3 origin, float radius, engine::Vector3 direction, RaycastHit& hit,
                  float maxDistance = engine::Mathf::Infinity, std::uint32_t layerMask = kDefaultRaycastLayers,
                  QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  bool SphereCast(const Ray& ray, float radius, RaycastHit& hit, float maxDistance = engine::Mathf::Infinity,
                  std::uint32_t layerMask = kDefaultRaycastLayers,
                  QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  // A ray from `start` to `end`.
  bool Linecast(engine::Vector3 start, engine::Vector3 end, std::uint32_t layerMask = kDefaultRaycastLayers,
                QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  bool Linecast(engine::Vector3 start, engine::Vector3 end, RaycastHit& hit,
                std::uint32_t layerMask = kDefaultRaycastLayers,
                QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  // Colliders touching or inside the sphere, in creation order.
  std::vector<Collider*> OverlapSphere(engine::Vector3 position, float radius, std::uint32_t layerMask = kAllLayers,
                                       QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  bool CheckSphere(engine::Vector3 position, float radius, std::uint32_t layerMask = kDefaultRaycastLayers,
                   QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

  // Stops (or restarts) contacts and trigger events between two colliders.
  void IgnoreCollision(Collider& a, Collider& b, bool ignore = true);
  bool GetIgnoreCollision(const Collider& a, const Collider& b);
  // The layer collision matrix (device-wide, for every scene).
  static void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
  static bool GetIgnoreLayerCollision(int layerA, int layerB);
  // Pushes transforms moved by code into the world now (queries otherwise see them from the
  // next physics step or the next frame on).
  void SyncTransforms();
  // What every query does first: pushes moved transforms unless this frame or physics step has
  // already done so. For a caller that skips a query whose answer it does not need, so that the
  // queries after it see the poses they would have seen.
  void SyncIfStale();

  World& world() const { return world_; }

  // The nearest hit along the ray outside the hierarchy of `ignoredRoot` (a caster's own body):
  // the first entry of RaycastAll that is not under it, ties at one distance included.
  bool RaycastNearestExcept(engine::Vector3 origin, engine::Vector3 direction, const engine::Transform& ignoredRoot,
                            RaycastHit& hit, float maxDistance = engine::Mathf::Infinity,
                            std::uint32_t layerMask = kDefaultRaycastLayers,
                            QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

 private:
  explicit Physics(World& world) : world_(world) {}
  World& world_;
};

}  // namespace physics
