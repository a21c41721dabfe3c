#include "platform/physics/dynamics.h"

#include <cstring>

namespace physics {

namespace {

// Bit-for-bit equality of two rotations (their 3x3 entries; the padding lanes are ignored).
bool SameBasis(const btMatrix3x3& a, const btMatrix3x3& b) {
  for (int r = 0; r < 3; ++r)
    if (std::memcmp(&a[r][0], &b[r][0], 3 * sizeof(btScalar)) != 0) return false;
  return true;
}

bool SameTransform(const btTransform& a, const btTransform& b) {
  return SameBasis(a.getBasis(), b.getBasis()) &&
         std::memcmp(&a.getOrigin()[0], &b.getOrigin()[0], 3 * sizeof(btScalar)) == 0;
}

// Every lane of every row and of the origin, padding included: the prediction reads them all.
bool SameBits(const btTransform& a, const btTransform& b) {
  static_assert(sizeof(btTransform) == 16 * sizeof(btScalar));
  return std::memcmp(&a, &b, sizeof(btTransform)) == 0;
}

// All bits zero in every lane: damping multiplies such a velocity into itself.
bool ZeroBits(const btVector3& v) {
  static const btVector3 zero(0, 0, 0);
  return std::memcmp(&v, &zero, sizeof(btVector3)) == 0;
}

}  // namespace

void Dynamics::updateAabbs() {
  for (int i = 0; i < m_collisionObjects.size(); ++i) {
    btCollisionObject* object = m_collisionObjects[i];
    if (!m_forceUpdateAllAabbs && !object->isActive()) continue;
    if (object->isStaticOrKinematicObject() && object->getUserIndex3() == boundsEpoch_) continue;
    updateSingleAabb(object);
  }
  ++boundsEpoch_;
}

void Dynamics::predictUnconstraintMotion(btScalar timeStep) {
  resting_.resize(static_cast<std::size_t>(m_nonStaticRigidBodies.size()));
  for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
    btRigidBody* body = m_nonStaticRigidBodies[i];
    if (body->isStaticOrKinematicObject()) continue;
    RestingPrediction& last = resting_[static_cast<std::size_t>(i)];
    const bool still = ZeroBits(body->getLinearVelocity()) && ZeroBits(body->getAngularVelocity());
    if (still && last.body == body && std::memcmp(&last.timeStep, &timeStep, sizeof timeStep) == 0 &&
        SameBits(last.from, body->getWorldTransform()) && SameBits(last.predicted, body->getInterpolationWorldTransform()))
      continue;
    body->applyDamping(timeStep);
    body->predictIntegratedTransform(timeStep, body->getInterpolationWorldTransform());
    if (still) last = {body, body->getWorldTransform(), body->getInterpolationWorldTransform(), timeStep};
    else last.body = nullptr;
  }
}

void Dynamics::saveKinematicState(btScalar timeStep) {
  if (timeStep == btScalar(0)) return;  // Bullet leaves bodies alone then
  // The last few bodies of this step whose pose had not changed, each with its own rotation.
  // Bullet keeps bodies in no particular order, so a player's hit boxes need not be adjacent.
  constexpr int kRecent = 8;
  const btRigidBody* recent[kRecent] = {};
  int next = 0;
  for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
    btRigidBody* body = m_nonStaticRigidBodies[i];
    if (!body->isKinematicObject() || body->getActivationState() == ISLAND_SLEEPING) continue;
    const btTransform& pose = body->getWorldTransform();
    const bool still = SameTransform(pose, body->getInterpolationWorldTransform());
    const btRigidBody* same = nullptr;
    if (still)
      for (const btRigidBody* seen : recent)
        if (seen && SameBasis(pose.getBasis(), seen->getWorldTransform().getBasis())) {
          same = seen;
          break;
        }
    if (same) {
      body->setLinearVelocity(same->getLinearVelocity());
      body->setAngularVelocity(same->getAngularVelocity());
      body->setInterpolationLinearVelocity(same->getInterpolationLinearVelocity());
      body->setInterpolationAngularVelocity(same->getInterpolationAngularVelocity());
      continue;
    }
    body->saveKinematicState(timeStep);
    if (still) {
      recent[next] = body;
      next = (next + 1) % kRecent;
    }
  }
}

}  // namespace physics
