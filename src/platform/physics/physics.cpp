/*
 * Forwards scene queries and settings to a scene's World, after turning the layer mask and trigger
 * choice into the filter the world expects. The convenience overloads reduce to a few main ones:
 * ray forms unpack their ray, and line casts become ray casts of limited length. A Physics value
 * holds just a reference to its world, so it is cheap to create but must not outlive that world.
 * The layer matrix calls bypass the world and change the table shared by the device's scenes.
 */
#include "platform/physics/physics.h"

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/world.h"

namespace physics {

using engine::Vector3;

// Null both when nothing was hit and when the collider has no attached body.
Rigidbody* RaycastHit::rigidbody() const { return collider ? collider->attachedRigidbody() : nullptr; }
engine::GameObject* RaycastHit::gameObject() const { return collider ? &collider->gameObject() : nullptr; }
// Can differ from gameObject(): for a collider on a child of a rigid body this gives the body's
// transform, while gameObject() gives the child.
engine::Transform* RaycastHit::transform() const {
  if (!collider) return nullptr;
  if (Rigidbody* body = collider->attachedRigidbody()) return &body->transform();
  return &collider->transform();
}
engine::Transform* RaycastHit::root() const { return collider ? &collider->transform().root() : nullptr; }
const std::string& RaycastHit::tag() const {
  // The result is a reference, so the no-hit case needs a string that outlives the call.
  static const std::string none;
  return collider ? collider->tag() : none;
}

Physics Physics::Of(engine::Scene& scene) { return Physics(scene.System<World>()); }
Physics Physics::Of(const engine::GameObject& object) { return Of(object.scene()); }
Physics Physics::Of(const engine::Component& component) { return Of(component.gameObject()); }

Vector3 Physics::gravity() { return world_.gravity(); }
void Physics::SetGravity(Vector3 gravity) { world_.SetGravity(gravity); }
bool Physics::queriesHitTriggers() { return world_.queriesHitTriggers; }
// Stored on the world, so it affects every Physics value of the same scene, and it stays set until
// changed again.
void Physics::SetQueriesHitTriggers(bool hit) { world_.queriesHitTriggers = hit; }

bool Physics::Raycast(Vector3 origin, Vector3 direction, float maxDistance, std::uint32_t layerMask,
                      QueryTriggerInteraction triggers) {
  World& w = world_;
  // The null hit asks for a yes or no answer without details.
  return w.Raycast(origin, direction, maxDistance, w.Filter(layerMask, triggers), nullptr);
}

bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance, std::uint32_t layerMask,
                      QueryTriggerInteraction triggers) {
  World& w = world_;
  return w.Raycast(origin, direction, maxDistance, w.Filter(layerMask, triggers), &hit);
}

bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, std::uint32_t layerMask,
                      QueryTriggerInteraction triggers) {
  return Raycast(ray.origin, ray.direction, hit, maxDistance, layerMask, triggers);
}

std::vector<RaycastHit> Physics::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance,
                                            std::uint32_t layerMask, QueryTriggerInteraction triggers) {
  World& w = world_;
  return w.RaycastAll(origin, direction, maxDistance, w.Filter(layerMask, triggers));
}

std::vector<RaycastHit> Physics::RaycastAll(const Ray& ray, float maxDistance, std::uint32_t layerMask,
                                            QueryTriggerInteraction triggers) {
  return RaycastAll(ray.origin, ray.direction, maxDistance, layerMask, triggers);
}

bool Physics::SphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHit& hit, float maxDistance,
                         std::uint32_t layerMask, QueryTriggerInteraction triggers) {
  World& w = world_;
  return w.SphereCast(origin, radius, direction, maxDistance, w.Filter(layerMask, triggers), &hit);
}

bool Physics::SphereCast(const Ray& ray, float radius, RaycastHit& hit, float maxDistance, std::uint32_t layerMask,
                         QueryTriggerInteraction triggers) {
  return SphereCast(ray.origin, radius, ray.direction, hit, maxDistance, layerMask, triggers);
}

bool Physics::Linecast(Vector3 start, Vector3 end, std::uint32_t layerMask, QueryTriggerInteraction triggers) {
  RaycastHit hit;
  return Linecast(start, end, hit, layerMask, triggers);
}

bool Physics::Linecast(Vector3 start, Vector3 end, RaycastHit& hit, std::uint32_t layerMask,
                       QueryTriggerInteraction triggers) {
  // The offset is passed on without normalising, and its length becomes the limit: from (0, 0, 0)
  // to (3, 0, 4) the direction is (3, 0, 4) and the limit 5.
  const Vector3 delta = end - start;
  return Raycast(start, delta, hit, delta.magnitude(), layerMask, triggers);
}

std::vector<Collider*> Physics::OverlapSphere(Vector3 position, float radius, std::uint32_t layerMask,
                                              QueryTriggerInteraction triggers) {
  World& w = world_;
  return w.OverlapSphere(position, radius, w.Filter(layerMask, triggers));
}

bool Physics::CheckSphere(Vector3 position, float radius, std::uint32_t layerMask, QueryTriggerInteraction triggers) {
  // Builds the whole overlap list just to test it, so it costs as much as OverlapSphere. The mask
  // is passed explicitly because the defaults differ: this call leaves out "Ignore Raycast",
  // OverlapSphere does not.
  return !OverlapSphere(position, radius, layerMask, triggers).empty();
}

void Physics::IgnoreCollision(Collider& a, Collider& b, bool ignore) { world_.IgnoreCollision(a, b, ignore); }
bool Physics::GetIgnoreCollision(const Collider& a, const Collider& b) { return world_.IsIgnored(a, b); }
void Physics::IgnoreLayerCollision(int layerA, int layerB, bool ignore) { layers::SetIgnore(layerA, layerB, ignore); }
// Collide is false for a layer outside 0 to 31, so such a pair is reported as ignored, although
// IgnoreLayerCollision has no effect on it.
bool Physics::GetIgnoreLayerCollision(int layerA, int layerB) { return !layers::Collide(layerA, layerB); }
void Physics::SyncTransforms() { world_.SyncTransforms(); }
void Physics::SyncIfStale() { world_.SyncIfStale(); }

bool Physics::RaycastNearestExcept(Vector3 origin, Vector3 direction, const engine::Transform& ignoredRoot,
                                   RaycastHit& hit, float maxDistance, std::uint32_t layerMask,
                                   QueryTriggerInteraction triggers) {
  World& w = world_;
  return w.RaycastNearestExcept(origin, direction, maxDistance, w.Filter(layerMask, triggers), ignoredRoot, &hit);
}

}  // namespace physics
