#include "platform/physics/world.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <optional>
#include <cmath>
#include <map>
#include <set>

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/physics/bullet_convert.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/collider.h"
#include "platform/physics/collision.h"
#include "platform/physics/dynamics.h"
#include "platform/physics/rigidbody.h"

namespace physics {

namespace {

// Rays of unbounded length stop here.
constexpr float kMaxQueryDistance = 100000.0f;
// Contact points closer than this count as touching.
constexpr btScalar kTouchDistance = 0.001f;
// How long a body stays below the sleeping speeds before it sleeps, in seconds.
constexpr btScalar kSleepDelay = 0.5f;

// Bullet's pools of contact manifolds and pair algorithms, per world. Its default of 4096 each
// is 4.4 MB that every device writes when its match scene loads; a match of 16 devices peaks
// below 200 pairs in a world. Past the pool Bullet takes memory from the heap.
btDefaultCollisionConstructionInfo PoolSizes() {
  btDefaultCollisionConstructionInfo info;
  info.m_defaultMaxPersistentManifoldPoolSize = 512;
  info.m_defaultMaxCollisionAlgorithmPoolSize = 512;
  return info;
}

// What a Bullet collision object stands for, kept in its user index; the second user index
// marks a collider object that is a character body.
enum ObjectKind : int { kColliderObject = 1, kBodyObject = 2 };
constexpr int kCharacterMark = 1;

using PairKey = std::pair<int, int>;
PairKey KeyOf(const Collider& a, const Collider& b) {
  int x = a.GetInstanceID(), y = b.GetInstanceID();
  return x < y ? PairKey{x, y} : PairKey{y, x};
}

int LayerOf(const btCollisionObject* object) {
  if (object->getUserIndex() == kColliderObject)
    return static_cast<const Collider*>(object->getUserPointer())->gameObject().layer();
  return static_cast<const Rigidbody*>(object->getUserPointer())->gameObject().layer();
}

bool IsTriggerObject(const btCollisionObject* object) {
  return object->getUserIndex() == kColliderObject &&
         static_cast<const Collider*>(object->getUserPointer())->isTrigger();
}

// True for objects that take part in contact events: rigid bodies and character bodies.
bool IsActor(const btCollisionObject* object) {
  return object->getUserIndex() == kBodyObject || object->getUserIndex2() == kCharacterMark;
}

Rigidbody* BodyOf(const btCollisionObject* object) {
  if (object->getUserIndex() == kBodyObject) return static_cast<Rigidbody*>(object->getUserPointer());
  return static_cast<Collider*>(object->getUserPointer())->attachedRigidbody();
}

// The collider behind a Bullet object; `part` is the child index for a rigid body's compound.
Collider* ColliderOf(const btCollisionObject* object, int part) {
  if (object->getUserIndex() == kColliderObject) return static_cast<Collider*>(object->getUserPointer());
  if (object->getUserIndex() != kBodyObject || !object->getCollisionShape()->isCompound()) return nullptr;
  const auto* compound = static_cast<const btCompoundShape*>(object->getCollisionShape());
  if (compound->getNumChildShapes() == 0) return nullptr;
  if (part < 0 || part >= compound->getNumChildShapes()) part = 0;
  return static_cast<Collider*>(compound->getChildShape(part)->getUserPointer());
}

// Whether a hit on a Bullet object's `part` is a hit on a mesh, whose parts are its triangles
// (the shape of a collider's own object, or the part's shape in a rigid body's compound).
bool IsMeshPart(const btCollisionObject* object, int part) {
  const btCollisionShape* shape = object->getCollisionShape();
  if (object->getUserIndex() == kBodyObject && shape->isCompound()) {
    const auto* compound = static_cast<const btCompoundShape*>(shape);
    if (compound->getNumChildShapes() == 0) return false;
    if (part < 0 || part >= compound->getNumChildShapes()) part = 0;
    shape = compound->getChildShape(part);
  }
  return shape->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE;
}

// Whether `pred` holds for some collider a Bullet object stands for: one, or the solid
// colliders of a rigid body.
template <class Pred>
bool AnyColliderOf(const btCollisionObject* object, Pred&& pred) {
  if (object->getUserIndex() == kColliderObject) return pred(static_cast<const Collider*>(object->getUserPointer()));
  const auto* compound = static_cast<const btCompoundShape*>(object->getCollisionShape());
  for (int i = 0; i < compound->getNumChildShapes(); ++i)
    if (pred(static_cast<const Collider*>(compound->getChildShape(i)->getUserPointer()))) return true;
  return false;
}

bool PassesFilter(const btCollisionObject* object, const QueryFilter& filter) {
  if (!filter.hitTriggers && IsTriggerObject(object)) return false;
  const int layer = LayerOf(object);
  return (filter.layerMask >> layer) & 1u;
}

struct ClosestRay : btCollisionWorld::ClosestRayResultCallback {
  ClosestRay(const btVector3& from, const btVector3& to, const QueryFilter& f)
      : ClosestRayResultCallback(from, to), filter(f) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return PassesFilter(static_cast<const btCollisionObject*>(proxy->m_clientObject), filter);
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override {
    part = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
    return ClosestRayResultCallback::addSingleResult(result, normalInWorldSpace);
  }
  const QueryFilter& filter;
  int part = -1;
};

// The nearest hit along a ray. The broadphase yields the candidates whose bounds the ray
// crosses; boxes and spheres (most of a map) are tested in closed form, every other shape by
// Bullet's own ray test. Shapes the ray starts inside are not hit.
struct NearestRay : btBroadphaseRayCallback {
  NearestRay(const btVector3& f, const btVector3& t, const QueryFilter& q) : from(f), to(t), filter(q) {
    const btVector3 dir = (to - from).normalized();
    for (int i = 0; i < 3; ++i) {
      m_rayDirectionInverse[i] = dir[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
      m_signs[i] = m_rayDirectionInverse[i] < 0;
    }
    m_lambda_max = dir.dot(to - from);
  }

  bool process(const btBroadphaseProxy* proxy) override {
    const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (!PassesFilter(object, filter)) return true;
    const btCollisionShape* shape = object->getCollisionShape();
    const btTransform& pose = object->getWorldTransform();
    btScalar fraction = 0;
    btVector3 normal;
    int part = -1;
    switch (shape->getShapeType()) {
      case BOX_SHAPE_PROXYTYPE:
        if (!HitsBox(static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin(), pose, fraction, normal))
          return true;
        break;
      case SPHERE_SHAPE_PROXYTYPE:
        if (!HitsSphere(static_cast<const btSphereShape*>(shape)->getRadius(), pose.getOrigin(), fraction, normal))
          return true;
        break;
      default: {
        ClosestRay single(from, to, filter);
        single.m_closestHitFraction = best;
        btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from),
                                        btTransform(btQuaternion::getIdentity(), to),
                                        const_cast<btCollisionObject*>(object), shape, pose, single);
        if (!single.hasHit()) return true;
        fraction = single.m_closestHitFraction;
        normal = single.m_hitNormalWorld;
        part = single.part;
      }
    }
    if (fraction < best) {
      best = fraction;
      hitObject = object;
      hitNormal = normal;
      hitPart = part;
    }
    return true;
  }

  bool HitsBox(const btVector3& half, const btTransform& pose, btScalar& fraction, btVector3& normal) const {
    const btTransform inverse = pose.inverse();
    const btVector3 o = inverse(from);
    const btVector3 d = inverse.getBasis() * (to - from);
    btScalar enter = -BT_LARGE_FLOAT, leave = BT_LARGE_FLOAT;
    int axis = -1;
    btScalar side = 0;
    for (int i = 0; i < 3; ++i) {
      if (btFabs(d[i]) < btScalar(1e-9)) {
        if (btFabs(o[i]) > half[i]) return false;
        continue;
      }
      btScalar t1 = (-half[i] - o[i]) / d[i], t2 = (half[i] - o[i]) / d[i];
      if (t1 > t2) std::swap(t1, t2);
      if (t1 > enter) {
        enter = t1;
        axis = i;
        side = d[i] > 0 ? -1 : 1;
      }
      leave = std::min(leave, t2);
      if (enter > leave) return false;
    }
    if (axis < 0 || enter < 0 || enter > 1) return false;
    btVector3 local(0, 0, 0);
    local[axis] = side;
    fraction = enter;
    normal = pose.getBasis() * local;
    return true;
  }

  bool HitsSphere(btScalar radius, const btVector3& centre, btScalar& fraction, btVector3& normal) const {
    const btVector3 d = to - from, m = from - centre;
    const btScalar a = d.dot(d), b = 2 * d.dot(m), c = m.dot(m) - radius * radius;
    if (c < 0 || a <= 0) return false;
    const btScalar disc = b * b - 4 * a * c;
    if (disc < 0) return false;
    const btScalar t = (-b - btSqrt(disc)) / (2 * a);
    if (t < 0 || t > 1) return false;
    fraction = t;
    normal = (from + d * t - centre) / radius;
    return true;
  }

  btVector3 from, to;
  const QueryFilter& filter;
  btScalar best = 1;
  const btCollisionObject* hitObject = nullptr;
  btVector3 hitNormal{0, 1, 0};
  int hitPart = -1;
};

struct AllRays : btCollisionWorld::RayResultCallback {
  AllRays(const btVector3& f, const btVector3& t, const QueryFilter& q) : from(f), to(t), filter(q) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return PassesFilter(static_cast<const btCollisionObject*>(proxy->m_clientObject), filter);
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override {
    const int part = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
    Collider* collider = ColliderOf(result.m_collisionObject, part);
    if (!collider) return m_closestHitFraction;
    btVector3 normal = normalInWorldSpace ? result.m_hitNormalLocal
                                          : result.m_collisionObject->getWorldTransform().getBasis() *
                                                result.m_hitNormalLocal;
    auto& slot = nearest[collider];
    if (!slot.collider || result.m_hitFraction < slot.fraction) {
      slot.collider = collider;
      slot.fraction = result.m_hitFraction;
      slot.normal = normal;
      slot.triangle = IsMeshPart(result.m_collisionObject, part) ? part : -1;
    }
    return m_closestHitFraction;  // keep looking past this hit
  }
  struct Entry {
    Collider* collider = nullptr;
    btScalar fraction = 1;
    btVector3 normal;
    int triangle = -1;
  };
  btVector3 from, to;
  const QueryFilter& filter;
  std::map<Collider*, Entry> nearest;
};

struct ClosestSweep : btCollisionWorld::ClosestConvexResultCallback {
  ClosestSweep(const btVector3& from, const btVector3& to) : ClosestConvexResultCallback(from, to) {}
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override {
    btVector3 normal = normalInWorldSpace ? result.m_hitNormalLocal
                                          : result.m_hitCollisionObject->getWorldTransform().getBasis() *
                                                result.m_hitNormalLocal;
    if (!Accept(result, normal)) return m_closestHitFraction;
    part = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
    return ClosestConvexResultCallback::addSingleResult(result, normalInWorldSpace);
  }
  virtual bool Accept(const btCollisionWorld::LocalConvexResult& result, const btVector3& normal) const = 0;
  int part = -1;
};

// Sphere casts: skip what the sphere starts in.
struct SphereSweep : ClosestSweep {
  SphereSweep(const btVector3& from, const btVector3& to, const QueryFilter& f) : ClosestSweep(from, to), filter(f) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return PassesFilter(static_cast<const btCollisionObject*>(proxy->m_clientObject), filter);
  }
  bool Accept(const btCollisionWorld::LocalConvexResult& result, const btVector3&) const override {
    return result.m_hitFraction > btScalar(1e-6);
  }
  const QueryFilter& filter;
};

// A collider the character body meets: outside its own hierarchy and allowed by the layers
// and the ignored pairs.
bool CharacterMayTouch(const World& world, const CharacterController& mover, const Collider& other) {
  if (&other == &mover || other.transform().IsChildOf(mover.transform())) return false;
  return world.MayTouch(mover, other);
}

// Character sweeps: solid colliders the character collides with, outside its own hierarchy,
// met head-on (a surface the capsule moves away from does not block it).
struct CharacterSweep : ClosestSweep {
  CharacterSweep(const btVector3& from, const btVector3& to, const World& w, const CharacterController& m)
      : ClosestSweep(from, to), world(w), mover(m), direction((to - from).normalized()) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (IsTriggerObject(object)) return false;
    if (object->getUserIndex() == kColliderObject)
      return CharacterMayTouch(world, mover, *static_cast<const Collider*>(object->getUserPointer()));
    const auto* body = static_cast<const Rigidbody*>(object->getUserPointer());
    return layers::Collide(mover.gameObject().layer(), body->gameObject().layer());
  }
  bool Accept(const btCollisionWorld::LocalConvexResult&, const btVector3& normal) const override {
    return normal.dot(direction) < btScalar(-1e-4);
  }
  const World& world;
  const CharacterController& mover;
  btVector3 direction;
};

struct OverlapCollector : btCollisionWorld::ContactResultCallback {
  OverlapCollector(const QueryFilter& f, const btCollisionObject& p) : filter(f), probe(p) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return PassesFilter(static_cast<const btCollisionObject*>(proxy->m_clientObject), filter);
  }
  // Against a compound (a rigid body's colliders) Bullet may report the pair swapped: the
  // touched object is whichever side is not the probe.
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int index0,
                           const btCollisionObjectWrapper* b, int, int index1) override {
    if (cp.getDistance() > kTouchDistance) return 0;
    const bool probeIsA = a->getCollisionObject() == &probe;
    if (!probeIsA && b->getCollisionObject() != &probe) return 0;
    const btCollisionObject* other = probeIsA ? b->getCollisionObject() : a->getCollisionObject();
    if (Collider* c = ColliderOf(other, probeIsA ? index1 : index0)) found.insert(c);
    return 0;
  }
  const QueryFilter& filter;
  const btCollisionObject& probe;
  std::set<Collider*> found;
};

struct PenetrationProbe : btCollisionWorld::ContactResultCallback {
  PenetrationProbe(const World& w, const CharacterController& m) : world(w), mover(m) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (IsTriggerObject(object)) return false;
    if (object->getUserIndex() == kColliderObject)
      return CharacterMayTouch(world, mover, *static_cast<const Collider*>(object->getUserPointer()));
    return false;  // bodies are pushed by the character, not the other way round
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* self, int, int,
                           const btCollisionObjectWrapper*, int, int) override {
    const btScalar depth = -cp.getDistance();
    if (depth <= 0) return 0;
    // The normal on B points from B towards A; flip it when the probe is B.
    btVector3 n = cp.m_normalWorldOnB;
    if (self->getCollisionObject() != probe) n = -n;
    if (depth > deepest) {
      deepest = depth;
      push = n * depth;
    }
    return 0;
  }
  const World& world;
  const CharacterController& mover;
  const btCollisionObject* probe = nullptr;
  btScalar deepest = 0;
  btVector3 push{0, 0, 0};
};

}  // namespace

// True for a moving rigid body's compound: the only solids that Bullet pushes and that report
// collisions.
bool IsMovingBody(const btCollisionObject* object) {
  const Rigidbody* body = BodyOf(object);
  return body && !body->isKinematic();
}

// Decides which pairs of objects Bullet looks at: layers that collide, pairs not ignored, at
// least one rigid body or character body, not two parts of the same body, and a trigger or a
// moving body among them (two solids that are kinematic or static neither push each other nor
// report a collision). Changing a body's kinematic flag or a collider's trigger flag re-adds
// the object, so its pairs are decided again.
struct PairFilter : btOverlapFilterCallback {
  explicit PairFilter(const World& w) : world(w) {}
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    const auto* a = static_cast<const btCollisionObject*>(p0->m_clientObject);
    const auto* b = static_cast<const btCollisionObject*>(p1->m_clientObject);
    if (!IsActor(a) && !IsActor(b)) return false;
    if (!IsTriggerObject(a) && !IsTriggerObject(b) && !IsMovingBody(a) && !IsMovingBody(b)) return false;
    if (!layers::Collide(LayerOf(a), LayerOf(b))) return false;
    const Rigidbody* bodyA = BodyOf(a);
    if (bodyA && bodyA == BodyOf(b)) return false;
    // Ignored unless some collider of one is not ignored with some collider of the other.
    return AnyColliderOf(a, [&](const Collider* ca) {
      return AnyColliderOf(b, [&](const Collider* cb) { return !world.IsIgnored(*ca, *cb); });
    });
  }
  const World& world;
};

// Objects by instance id (creation order) in one sorted array, with what the walks of every
// step and query look at: the object's transform and the pose version last pushed to Bullet,
// so that an object whose pose did not change is passed over without reading the object.
template <class T>
class ById {
 public:
  struct Entry {
    int id;
    T* item;
    const engine::Transform* transform;
    std::uint32_t syncedVersion = 0;
    // Colliders: has a collision object of its own; and rides on a rigid body besides.
    bool ownObject = false;
    bool rider = false;

    bool Moved() const { return transform->ChangedSince(syncedVersion); }
    void Synced() { syncedVersion = transform->poseVersion(); }
  };

  Entry& Put(int id, T* item) {
    auto it = Lower(id);
    const Entry entry{id, item, &item->transform()};
    if (it != items_.end() && it->id == id) *it = entry;
    else it = items_.insert(it, entry);
    return *it;
  }
  void Erase(int id) {
    auto it = Lower(id);
    if (it != items_.end() && it->id == id) items_.erase(it);
  }
  Entry* Find(int id) {
    auto it = Lower(id);
    return it != items_.end() && it->id == id ? &*it : nullptr;
  }
  T* Get(int id) {
    Entry* entry = Find(id);
    return entry ? entry->item : nullptr;
  }
  std::size_t size() const { return items_.size(); }
  Entry& at(std::size_t i) { return items_[i]; }
  const Entry* data() const { return items_.data(); }
  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }

 private:
  typename std::vector<Entry>::iterator Lower(int id) {
    return std::lower_bound(items_.begin(), items_.end(), id, [](const Entry& e, int key) { return e.id < key; });
  }
  std::vector<Entry> items_;
};

struct World::Impl {
  explicit Impl(World& w, engine::Scene& s) : scene(s), filter(w) {
    dynamics.setGravity(btVector3(0, -9.81f, 0));
    dynamics.setForceUpdateAllAabbs(false);
    dynamics.getPairCache()->setOverlapFilterCallback(&filter);
    // Bodies below Bullet's sleeping speeds sleep after half a second instead of two: a heap
    // of ragdoll parts stops costing solver and contact time soon after it settles.
    gDeactivationTime = kSleepDelay;
    // Bounds of a moving object in the broadphase tree reach three quarters of its size
    // further in the direction it moves, so that a running player's hit boxes (a few tenths of
    // a metre, moving a tenth of a metre a step) are re-inserted, and their pairs looked for
    // again, every few steps instead of nearly every step.
    broadphase.m_prediction = 1.5f;
  }

  struct Touch {
    Collider* a;
    Collider* b;
    bool trigger;
    Collision seenByA, seenByB;
    std::uint64_t seen = 0;  // the last step that found the pair touching
  };

  engine::Scene& scene;
  btDefaultCollisionConfiguration configuration{PoolSizes()};
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  Dynamics dynamics{&dispatcher, &broadphase, &solver, &configuration};
  PairFilter filter;

  ById<Collider> colliders;
  ById<Rigidbody> bodies;
  std::set<PairKey> ignored;
  std::map<PairKey, Touch> touching;
  // Scratch of each step: pairs that began touching, and pairs that ended.
  std::vector<std::pair<PairKey, Touch>> fresh;
  std::vector<PairKey> exits;
  std::uint64_t stepStamp = 0;
  std::pair<int, std::uint64_t> lastSync{-1, 0};
  // Objects in the world when the broadphase trees were last rebuilt from scratch.
  int objectsAtOptimize = 0;

  std::pair<int, std::uint64_t> ClockKey() const {
    const engine::Clock& clock = scene.device().clock();
    return {clock.frameCount, clock.fixedStepCount};
  }
  // Tells every enabled behaviour on both objects that a touch began or ended. Callbacks may
  // end touches themselves (disabling a collider), so the pair is looked up again each time.
  template <class Call>
  void Notify(const Touch& touch, Call&& call) {
    for (int side = 0; side < 2; ++side) {
      Collider* self = side == 0 ? touch.a : touch.b;
      Collider* other = side == 0 ? touch.b : touch.a;
      const Collision& seen = side == 0 ? touch.seenByA : touch.seenByB;
      for (engine::Behaviour* b : self->gameObject().GetComponents<engine::Behaviour>())
        if (b->isActiveAndEnabled()) call(*b, *other, seen);
    }
  }
  void End(const PairKey& key) {
    auto it = touching.find(key);
    if (it == touching.end()) return;
    const Touch touch = std::move(it->second);
    touching.erase(it);
    Notify(touch, [&](engine::Behaviour& b, Collider& other, const Collision& seen) {
      if (touch.trigger) b.OnTriggerExit(other);
      else b.OnCollisionExit(seen);
    });
  }
  void Begin(const PairKey& key, Touch fresh) {
    if (touching.count(key)) return;
    const Touch touch = touching.emplace(key, std::move(fresh)).first->second;
    Notify(touch, [&](engine::Behaviour& b, Collider& other, const Collision& seen) {
      if (!touching.count(key)) return;  // ended by an earlier callback
      if (touch.trigger) b.OnTriggerEnter(other);
      else b.OnCollisionEnter(seen);
    });
  }

  void SyncIfStale(World& world) {
    if (lastSync != ClockKey()) world.SyncTransforms();
  }
};

World::World(engine::Scene& scene) : impl_(std::make_unique<Impl>(*this, scene)) {}

World::~World() {
  // Objects normally leave before the world (the scene destroys them first); any still here
  // (moved to another scene) are cut loose.
  for (auto& entry : impl_->colliders) {
    Collider* collider = entry.item;
    if (collider->object_) impl_->dynamics.removeCollisionObject(collider->object_.get());
    collider->object_.reset();
    collider->world_ = nullptr;
    collider->body_ = nullptr;
  }
  for (auto& entry : impl_->bodies) {
    Rigidbody* body = entry.item;
    impl_->dynamics.removeRigidBody(body->body_.get());
    body->body_.reset();
    body->world_ = nullptr;
  }
}

engine::Scene& World::scene() const { return impl_->scene; }
btDiscreteDynamicsWorld& World::dynamics() { return impl_->dynamics; }
std::size_t World::colliderCount() const { return impl_->colliders.size(); }

engine::Vector3 World::gravity() const { return FromBt(impl_->dynamics.getGravity()); }
void World::SetGravity(engine::Vector3 gravity) {
  impl_->dynamics.setGravity(ToBt(gravity));
  for (auto& entry : impl_->bodies) entry.item->ApplyMassAndFlags();
}

QueryFilter World::Filter(std::uint32_t layerMask, QueryTriggerInteraction triggers) const {
  QueryFilter f;
  f.layerMask = layerMask;
  f.hitTriggers = triggers == QueryTriggerInteraction::Collide ||
                  (triggers == QueryTriggerInteraction::UseGlobal && queriesHitTriggers);
  return f;
}

// ---- Membership ----------------------------------------------------------------------------

void World::Add(Collider& c) {
  c.world_ = this;
  impl_->colliders.Put(c.GetInstanceID(), &c);
  Rigidbody* body = c.GetComponentInParent<Rigidbody>();
  if (body && !body->world_) body = nullptr;
  c.body_ = body;
  const engine::Vector3 scale = c.transform().lossyScale();
  c.shape_ = c.MakeShape(scale);
  c.shape_->setUserPointer(&c);
  c.builtScale_ = scale;
  const bool isCharacter = dynamic_cast<CharacterController*>(&c) != nullptr;
  if (body && &body->gameObject() == &c.gameObject() && !c.isTrigger() && !isCharacter) {
    body->ApplyMassAndFlags();  // rebuilds the compound with this collider in it
    return;
  }
  auto object = std::make_unique<btCollisionObject>();
  object->setCollisionShape(c.shape_.get());
  object->setUserIndex(kColliderObject);
  object->setUserIndex2(isCharacter ? kCharacterMark : 0);
  object->setUserPointer(&c);
  object->setRestitution(c.bounciness());
  object->setFriction(c.friction());
  int flags = btCollisionObject::CF_STATIC_OBJECT;
  if (isCharacter) flags = btCollisionObject::CF_KINEMATIC_OBJECT;
  if (c.isTrigger()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  object->setCollisionFlags(flags);
  // Static scenery sleeps so that Bullet never pairs it with other scenery; the character body
  // stays awake so that its contacts are always looked at.
  object->forceActivationState(isCharacter ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
  object->setWorldTransform(PoseOf(c.transform()) * btTransform(btQuaternion::getIdentity(),
                                                                ToBt(engine::Vector3::Scale(c.center(), scale))));
  auto& entry = *impl_->colliders.Find(c.GetInstanceID());
  entry.Synced();
  entry.ownObject = true;
  entry.rider = body != nullptr;
  const int group = isCharacter ? btBroadphaseProxy::CharacterFilter : btBroadphaseProxy::StaticFilter;
  impl_->dynamics.addCollisionObject(object.get(), group, btBroadphaseProxy::AllFilter);
  c.object_ = std::move(object);
}

void World::Remove(Collider& c) {
  if (c.world_ != this) return;
  // Exits first, while both sides are still whole.
  std::vector<PairKey> gone;
  for (auto& [key, touch] : impl_->touching)
    if (touch.a == &c || touch.b == &c) gone.push_back(key);
  for (const PairKey& key : gone) impl_->End(key);
  impl_->colliders.Erase(c.GetInstanceID());
  if (c.object_) {
    impl_->dynamics.removeCollisionObject(c.object_.get());
    c.object_.reset();
  }
  Rigidbody* body = c.body_;
  c.body_ = nullptr;
  c.world_ = nullptr;
  if (body && body->world_ == this) body->ApplyMassAndFlags();  // drops the shape from the compound
  c.shape_.reset();
}

void World::Forget(const Collider& c) {
  if (c.ignoredPairs_ == 0) return;
  const int id = c.GetInstanceID();
  std::erase_if(impl_->ignored, [&](const PairKey& k) {
    if (k.first != id && k.second != id) return false;
    // The other side's count drops when it is still in the world; one left too high only
    // costs it a look-up.
    if (Collider* other = impl_->colliders.Get(k.first == id ? k.second : k.first))
      if (other->ignoredPairs_ > 0) --other->ignoredPairs_;
    return true;
  });
  c.ignoredPairs_ = 0;
}

void World::Add(Rigidbody& body) {
  body.world_ = this;
  body.shape_ = std::make_unique<btCompoundShape>();
  btRigidBody::btRigidBodyConstructionInfo info(body.mass(), nullptr, body.shape_.get());
  body.body_ = std::make_unique<btRigidBody>(info);
  body.body_->setUserIndex(kBodyObject);
  body.body_->setUserPointer(&body);
  body.body_->setWorldTransform(PoseOf(body.transform()));
  impl_->bodies.Put(body.GetInstanceID(), &body).Synced();
  impl_->dynamics.addRigidBody(body.body_.get());
  // Colliders below the body now move with it.
  for (Collider* c : body.gameObject().GetComponentsInChildren<Collider>(true))
    if (c->world_ == this) {
      Remove(*c);
      Add(*c);
    }
  body.ApplyMassAndFlags();
}

void World::Remove(Rigidbody& body) {
  if (body.world_ != this) return;
  impl_->bodies.Erase(body.GetInstanceID());
  body.world_ = nullptr;  // colliders re-added below no longer find it
  std::vector<Collider*> riders;
  for (auto& entry : impl_->colliders)
    if (entry.item->body_ == &body) riders.push_back(entry.item);
  for (Collider* c : riders) Remove(*c);
  impl_->dynamics.removeRigidBody(body.body_.get());
  body.body_.reset();
  body.shape_.reset();
  for (Collider* c : riders) Add(*c);
}

void World::PoseChanged(Collider& c) {
  if (!c.object_) return;
  impl_->colliders.Find(c.GetInstanceID())->Synced();
  PushPose(c);
}

void World::PushPose(Collider& c) {
  const engine::Vector3 scale = c.transform().lossyScale();
  const btTransform pose = PoseOf(c.transform()) *
                           btTransform(btQuaternion::getIdentity(), ToBt(engine::Vector3::Scale(c.center(), scale)));
  if (pose == c.object_->getWorldTransform()) return;
  c.object_->setWorldTransform(pose);
  impl_->dynamics.updateSingleAabb(c.object_.get());
  impl_->dynamics.BoundsSet(*c.object_);
}

void World::IgnoreCollision(const Collider& a, const Collider& b, bool ignore) {
  const PairKey key = KeyOf(a, b);
  const int change = ignore ? (impl_->ignored.insert(key).second ? 1 : 0) : -static_cast<int>(impl_->ignored.erase(key));
  for (const Collider* c : {&a, &b}) c->ignoredPairs_ = std::max(0, c->ignoredPairs_ + change);
  // Let the broadphase look at the pair again.
  for (const Collider* c : {&a, &b})
    if (c->object_)
      impl_->dynamics.getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(
          c->object_->getBroadphaseHandle(), impl_->dynamics.getDispatcher());
}

bool World::IsIgnored(const Collider& a, const Collider& b) const {
  return a.ignoredPairs_ > 0 && b.ignoredPairs_ > 0 && impl_->ignored.count(KeyOf(a, b)) > 0;
}

bool World::MayTouch(const Collider& a, const Collider& b) const {
  return layers::Collide(a.gameObject().layer(), b.gameObject().layer()) && !IsIgnored(a, b);
}

// ---- Stepping ------------------------------------------------------------------------------

void World::SyncTransforms() {
  impl_->lastSync = impl_->ClockKey();
  // Trees grown one insertion at a time (a map being loaded) make slow queries: rebuild them
  // once the world has grown by more than 64 objects. Objects that come and go (players
  // spawning, ragdolls) leave the count as it was; Bullet keeps refining those trees itself.
  const int objects = impl_->dynamics.getNumCollisionObjects();
  if (objects > impl_->objectsAtOptimize + 64) {
    impl_->broadphase.optimize();
    impl_->objectsAtOptimize = objects;
  } else if (objects < impl_->objectsAtOptimize) {
    impl_->objectsAtOptimize = objects;
  }
  for (auto& entry : impl_->bodies) {
    if (!entry.Moved()) continue;
    entry.Synced();
    Rigidbody* body = entry.item;
    // A write that leaves the pose as it was (a parent re-set, the same position again) neither
    // wakes the body nor touches the broadphase.
    const btTransform pose = PoseOf(*entry.transform);
    btRigidBody& rb = *body->body_;
    if (pose == rb.getWorldTransform() && pose == rb.getInterpolationWorldTransform()) continue;
    rb.setWorldTransform(pose);
    rb.setInterpolationWorldTransform(pose);
    rb.activate(true);
    impl_->dynamics.updateSingleAabb(&rb);
    impl_->dynamics.BoundsSet(rb);
  }
  // By index: a collider whose scale changed is rebuilt, leaving and re-entering the list. The
  // colliders that have not moved (most of them, the scenery) are passed over by a loop that
  // calls nothing, so that the list's bounds stay in registers.
  auto& colliders = impl_->colliders;
  for (std::size_t i = 0;; ++i) {
    const std::size_t count = colliders.size();
    const auto* list = colliders.data();
    while (i < count && !(list[i].ownObject && list[i].Moved())) ++i;
    if (i >= count) break;
    auto& entry = colliders.at(i);
    Collider* c = entry.item;
    if (c->transform().lossyScale() != c->builtScale_) {
      c->ShapeChanged();
      continue;
    }
    entry.Synced();
    PushPose(*c);
  }
}

void World::SyncIfStale() { impl_->SyncIfStale(*this); }

void World::FixedStep(float dt) {
  SyncTransforms();
  const std::uint64_t stamp = impl_->stepStamp + 1;
  for (auto& entry : impl_->bodies) {
    Rigidbody* body = entry.item;
    body->velocityBeforeStep_ = body->velocity();
    if (!body->body_->isActive()) body->asleepAtStep_ = stamp;
  }
  impl_->dynamics.stepSimulation(dt, 0);
  // Moving bodies write their poses back.
  for (auto& entry : impl_->bodies) {
    Rigidbody* body = entry.item;
    btRigidBody& rb = *body->body_;
    if (body->isKinematic() || !rb.isActive()) continue;
    const btTransform& pose = rb.getWorldTransform();
    body->transform().SetPositionAndRotation(FromBt(pose.getOrigin()), FromBt(pose.getRotation()));
    entry.Synced();
  }
  for (auto& entry : impl_->colliders)
    if (entry.ownObject && entry.rider && entry.Moved()) PoseChanged(*entry.item);
  impl_->lastSync = impl_->ClockKey();

  // What touches now, from Bullet's contact manifolds. Pairs already touching are only stamped;
  // the callback data is built for new pairs alone. The points of a manifold nearly always come
  // from the same two objects and parts, so what a point decided (nothing, a pair already
  // touching, or the slot of a new pair) is kept for the points after it that have the same ones.
  // A manifold of two objects asleep all through the step is passed over: Bullet left it as the
  // last walk saw it, so its pair is already touching (or was never to be), and the end-of-touch
  // pass below keeps pairs of two sleeping objects.
  impl_->stepStamp = stamp;
  // True for an object that neither Bullet nor this step woke: scenery and triggers stay asleep
  // for good; a rigid body is asleep now and was when the step began. Only bodies of at most one
  // collider: the walk below looks the parts of a larger compound up in an order that depends on
  // what it already holds.
  auto asleepThroughStep = [stamp](const btCollisionObject* object) {
    if (object->isActive()) return false;
    if (object->getUserIndex() == kColliderObject) return true;
    const auto* body = static_cast<const Rigidbody*>(object->getUserPointer());
    return body->asleepAtStep_ == stamp &&
           static_cast<const btCompoundShape*>(object->getCollisionShape())->getNumChildShapes() <= 1;
  };
  auto& fresh = impl_->fresh;
  fresh.clear();
  enum class Outcome { kNone, kHeld, kFresh };
  btDispatcher& dispatcher = *impl_->dynamics.getDispatcher();
  for (int m = 0; m < dispatcher.getNumManifolds(); ++m) {
    const btPersistentManifold& manifold = *dispatcher.getManifoldByIndexInternal(m);
    const btCollisionObject* objectA = manifold.getBody0();
    const btCollisionObject* objectB = manifold.getBody1();
    if (asleepThroughStep(objectA) && asleepThroughStep(objectB)) continue;
    struct {
      const btCollisionObject* objectA = nullptr;
      const btCollisionObject* objectB = nullptr;
      int index0 = 0, index1 = 0;
      Outcome outcome = Outcome::kNone;
      std::size_t slot = 0;
      bool trigger = false;
    } last;
    for (int p = 0; p < manifold.getNumContacts(); ++p) {
      const btManifoldPoint& cp = manifold.getContactPoint(p);
      if (cp.getDistance() > kTouchDistance) continue;
      std::size_t slot;
      bool trigger;
      if (last.objectA == objectA && last.objectB == objectB && last.index0 == cp.m_index0 &&
          last.index1 == cp.m_index1) {
        if (last.outcome != Outcome::kFresh) continue;
        slot = last.slot;
        trigger = last.trigger;
      } else {
        last = {objectA, objectB, cp.m_index0, cp.m_index1};
        Collider* a = ColliderOf(objectA, cp.m_index0);
        Collider* b = ColliderOf(objectB, cp.m_index1);
        if (!a || !b || a == b) continue;
        trigger = a->isTrigger() || b->isTrigger();
        if (!trigger) {
          const Rigidbody* ba = a->attachedRigidbody();
          const Rigidbody* bb = b->attachedRigidbody();
          if (!(ba && !ba->isKinematic()) && !(bb && !bb->isKinematic())) continue;
        }
        const PairKey key = KeyOf(*a, *b);
        if (auto held = impl_->touching.find(key); held != impl_->touching.end()) {
          held->second.seen = stamp;
          last.outcome = Outcome::kHeld;
          continue;
        }
        auto it = std::find_if(fresh.begin(), fresh.end(), [&](const auto& entry) { return entry.first == key; });
        const bool isNew = it == fresh.end();
        if (isNew) it = fresh.emplace(fresh.end(), key, Impl::Touch{});
        slot = static_cast<std::size_t>(it - fresh.begin());
        last.outcome = Outcome::kFresh;
        last.slot = slot;
        last.trigger = trigger;
        if (isNew) {
          Impl::Touch& touch = it->second;
          // The later points of this manifold look the objects up the other way round too.
          if (a->GetInstanceID() > b->GetInstanceID()) std::swap(a, b), std::swap(objectA, objectB);
          touch.a = a;
          touch.b = b;
          touch.trigger = trigger;
          auto seen = [&](Collider* other) {
            Collision c;
            c.collider = other;
            c.rigidbody = other->attachedRigidbody();
            c.gameObject = &other->gameObject();
            c.transform = c.rigidbody ? &c.rigidbody->transform() : &other->transform();
            return c;
          };
          touch.seenByA = seen(b);
          touch.seenByB = seen(a);
          auto before = [](const Rigidbody* body) {
            return body ? body->velocityBeforeStep_ : engine::Vector3::zero();
          };
          const engine::Vector3 va = before(a->attachedRigidbody()), vb = before(b->attachedRigidbody());
          touch.seenByA.relativeVelocity = vb - va;
          touch.seenByB.relativeVelocity = va - vb;
        }
      }
      if (trigger) continue;
      Impl::Touch& touch = fresh[slot].second;
      // Bullet's normal on B points from B to A; "A" here is the manifold's first object.
      const bool flipped = ColliderOf(manifold.getBody0(), cp.m_index0) != touch.a;
      const engine::Vector3 normalToA = FromBt(flipped ? -cp.m_normalWorldOnB : cp.m_normalWorldOnB);
      const engine::Vector3 point = FromBt((cp.getPositionWorldOnA() + cp.getPositionWorldOnB()) * btScalar(0.5));
      const engine::Vector3 impulse = normalToA * static_cast<float>(cp.getAppliedImpulse());
      touch.seenByA.contacts.push_back({point, normalToA, static_cast<float>(cp.getDistance()), touch.a, touch.b});
      touch.seenByB.contacts.push_back({point, -normalToA, static_cast<float>(cp.getDistance()), touch.b, touch.a});
      touch.seenByA.impulse += impulse;
      touch.seenByB.impulse -= impulse;
    }
  }
  // Pairs that were not seen end, except pairs of two sleeping objects: those have no fresh
  // contacts but still touch.
  auto& exits = impl_->exits;
  exits.clear();
  for (auto& [key, touch] : impl_->touching) {
    if (touch.seen == stamp) continue;
    auto awake = [](const Collider* c) {
      if (c->object_) return c->object_->isActive();
      return c->body_ && c->body_->body_ && c->body_->body_->isActive();
    };
    if (!awake(touch.a) && !awake(touch.b)) {
      touch.seen = stamp;
      continue;
    }
    exits.push_back(key);
  }
  std::sort(fresh.begin(), fresh.end(), [](const auto& x, const auto& y) { return x.first < y.first; });

  for (const PairKey& key : exits) impl_->End(key);
  for (auto& [key, touch] : fresh) {
    // A callback may have removed either side meanwhile.
    if (touch.a->world_ != this || touch.b->world_ != this) continue;
    touch.seen = stamp;
    impl_->Begin(key, std::move(touch));
  }
}

// ---- Queries -------------------------------------------------------------------------------

// The triangle a hit on `part` of a Bullet object names: on a mesh only, -1 elsewhere.
static int TriangleOf(const btCollisionObject* object, int part) { return IsMeshPart(object, part) ? part : -1; }

static void Fill(RaycastHit* hit, Collider* collider, const btVector3& point, const btVector3& normal, float distance,
                 int triangle) {
  if (!hit) return;
  hit->point = FromBt(point);
  hit->normal = FromBt(normal.normalized());
  hit->distance = distance;
  hit->collider = collider;
  hit->triangleIndex = triangle;
}

// Where a query along a direction runs: from the origin to at most kMaxQueryDistance away;
// nothing for no direction or no distance.
struct QuerySpan {
  btVector3 from, to;
  float length;
};
static std::optional<QuerySpan> SpanOf(engine::Vector3 origin, engine::Vector3 direction, float maxDistance) {
  const engine::Vector3 dir = direction.normalized();
  if (dir == engine::Vector3::zero() || !(maxDistance > 0)) return std::nullopt;
  const float length = std::min(maxDistance, kMaxQueryDistance);
  return QuerySpan{ToBt(origin), ToBt(origin + dir * length), length};
}

bool World::Raycast(engine::Vector3 origin, engine::Vector3 direction, float maxDistance, const QueryFilter& filter,
                    RaycastHit* hit) {
  impl_->SyncIfStale(*this);
  const auto span = SpanOf(origin, direction, maxDistance);
  if (!span) return false;
  const auto& [from, to, length] = *span;
  NearestRay cb(from, to, filter);
  impl_->broadphase.rayTest(from, to, cb);
  if (!cb.hitObject) return false;
  Collider* collider = ColliderOf(cb.hitObject, cb.hitPart);
  if (!collider) return false;
  Fill(hit, collider, from.lerp(to, cb.best), cb.hitNormal, static_cast<float>(cb.best) * length,
       TriangleOf(cb.hitObject, cb.hitPart));
  return true;
}

std::vector<RaycastHit> World::RaycastAll(engine::Vector3 origin, engine::Vector3 direction, float maxDistance,
                                          const QueryFilter& filter) {
  impl_->SyncIfStale(*this);
  std::vector<RaycastHit> hits;
  const auto span = SpanOf(origin, direction, maxDistance);
  if (!span) return hits;
  const auto& [from, to, length] = *span;
  AllRays cb(from, to, filter);
  impl_->dynamics.rayTest(from, to, cb);
  for (auto& [collider, entry] : cb.nearest) {
    RaycastHit hit;
    Fill(&hit, collider, from.lerp(to, entry.fraction), entry.normal, static_cast<float>(entry.fraction) * length,
         entry.triangle);
    hits.push_back(hit);
  }
  std::sort(hits.begin(), hits.end(), [](const RaycastHit& a, const RaycastHit& b) {
    return a.distance != b.distance ? a.distance < b.distance
                                    : a.collider->GetInstanceID() < b.collider->GetInstanceID();
  });
  return hits;
}

bool World::SphereCast(engine::Vector3 origin, float radius, engine::Vector3 direction, float maxDistance,
                       const QueryFilter& filter, RaycastHit* hit) {
  impl_->SyncIfStale(*this);
  const auto span = SpanOf(origin, direction, maxDistance);
  if (!span || !(radius > 0)) return false;
  const auto& [from, to, length] = *span;
  btSphereShape sphere(radius);
  SphereSweep cb(from, to, filter);
  impl_->dynamics.convexSweepTest(&sphere, btTransform(btQuaternion::getIdentity(), from),
                                  btTransform(btQuaternion::getIdentity(), to), cb);
  if (!cb.hasHit()) return false;
  Collider* collider = ColliderOf(cb.m_hitCollisionObject, cb.part);
  if (!collider) return false;
  Fill(hit, collider, cb.m_hitPointWorld, cb.m_hitNormalWorld, static_cast<float>(cb.m_closestHitFraction) * length,
       TriangleOf(cb.m_hitCollisionObject, cb.part));
  return true;
}

std::vector<Collider*> World::OverlapSphere(engine::Vector3 position, float radius, const QueryFilter& filter) {
  impl_->SyncIfStale(*this);
  std::vector<Collider*> out;
  if (!(radius > 0)) return out;
  btSphereShape sphere(radius);
  btCollisionObject probe;
  probe.setCollisionShape(&sphere);
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(position)));
  OverlapCollector cb(filter, probe);
  impl_->dynamics.contactTest(&probe, cb);
  out.assign(cb.found.begin(), cb.found.end());
  std::sort(out.begin(), out.end(), [](Collider* a, Collider* b) { return a->GetInstanceID() < b->GetInstanceID(); });
  return out;
}

bool World::SweepCharacter(const CharacterController& mover, engine::Vector3 from, engine::Vector3 to,
                           RaycastHit* hit) {
  const btVector3 a = ToBt(from), b = ToBt(to);
  if ((b - a).length2() < btScalar(1e-12)) return false;
  CharacterSweep cb(a, b, *this, mover);
  const auto* shape = static_cast<const btConvexShape*>(mover.shape_.get());
  impl_->dynamics.convexSweepTest(shape, btTransform(btQuaternion::getIdentity(), a),
                                  btTransform(btQuaternion::getIdentity(), b), cb);
  if (!cb.hasHit()) return false;
  Collider* collider = ColliderOf(cb.m_hitCollisionObject, cb.part);
  Fill(hit, collider, cb.m_hitPointWorld, cb.m_hitNormalWorld,
       static_cast<float>(cb.m_closestHitFraction * (b - a).length()), TriangleOf(cb.m_hitCollisionObject, cb.part));
  return true;
}

engine::Vector3 World::CharacterPenetration(const CharacterController& mover, engine::Vector3 at) {
  impl_->SyncIfStale(*this);
  btCollisionObject probe;
  probe.setCollisionShape(mover.shape_.get());
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(at)));
  PenetrationProbe cb(*this, mover);
  cb.probe = &probe;
  impl_->dynamics.contactTest(&probe, cb);
  return FromBt(cb.push);
}

// ---- The nearest hit outside one hierarchy -------------------------------------------------

namespace {

// Bullet's ray test of every candidate, as RaycastAll runs it (so each collider's distance is
// the same to the bit), keeping only the least (distance, instance id) of colliders outside
// `ignored`. For the collider in the lead, a later report replaces its own only when nearer,
// as RaycastAll keeps each collider's nearest report.
struct NearestOutside : btCollisionWorld::RayResultCallback {
  NearestOutside(const QueryFilter& q, const engine::Transform& root, float l) : filter(q), ignored(&root), length(l) {}

  bool Outside(const Collider* collider) const { return &collider->transform().root() != ignored; }

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (!PassesFilter(object, filter)) return false;
    if (object->getUserIndex() == kColliderObject) return Outside(static_cast<const Collider*>(object->getUserPointer()));
    // A rigid body reports hits on the colliders of its compound only.
    if (object->getUserIndex() != kBodyObject || !object->getCollisionShape()->isCompound()) return false;
    const auto* compound = static_cast<const btCompoundShape*>(object->getCollisionShape());
    for (int i = 0; i < compound->getNumChildShapes(); ++i)
      if (Outside(static_cast<const Collider*>(compound->getChildShape(i)->getUserPointer()))) return true;
    return false;
  }

  btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override {
    const int part = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
    Collider* collider = ColliderOf(result.m_collisionObject, part);
    if (!collider || !Outside(collider)) return m_closestHitFraction;
    const float distance = static_cast<float>(result.m_hitFraction) * length;
    const bool better = collider == best
                            ? result.m_hitFraction < fraction
                            : !best || distance < bestDistance ||
                                  (distance == bestDistance && collider->GetInstanceID() < best->GetInstanceID());
    if (better) {
      best = collider;
      fraction = result.m_hitFraction;
      bestDistance = distance;
      normal = normalInWorldSpace ? result.m_hitNormalLocal
                                  : result.m_collisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
      triangle = part;
    }
    return m_closestHitFraction;  // keep looking past this hit
  }

  const QueryFilter& filter;
  const engine::Transform* ignored;
  float length;
  Collider* best = nullptr;
  btScalar fraction = 1;
  float bestDistance = 0;
  btVector3 normal;
  int triangle = -1;
};

}  // namespace

bool World::RaycastNearestExcept(engine::Vector3 origin, engine::Vector3 direction, float maxDistance,
                                 const QueryFilter& filter, const engine::Transform& ignoredRoot, RaycastHit* hit) {
  impl_->SyncIfStale(*this);
  const auto span = SpanOf(origin, direction, maxDistance);
  if (!span) return false;
  const auto& [from, to, length] = *span;
  NearestOutside cb(filter, ignoredRoot, length);
  impl_->dynamics.rayTest(from, to, cb);
  if (!cb.best) return false;
  Fill(hit, cb.best, from.lerp(to, cb.fraction), cb.normal, cb.bestDistance, cb.triangle);
  return true;
}

}  // namespace physics
