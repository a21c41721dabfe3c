/*
 * Connects a game object to a Bullet body: settings live in plain members, and ApplyMassAndFlags
 * writes them all to the body by taking it out of the dynamics world, reconfiguring it and adding
 * it back. Setters therefore keep their value even while there is no body, whereas velocities,
 * forces and torques go straight to Bullet and are dropped without one. Enabling registers the
 * component with its scene's World, and disabling or destroying it removes it. Calls that change
 * the motion also wake the body, because Bullet does not move sleeping ones.
 */
#include "platform/physics/rigidbody.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/physics/bullet_convert.h"
#include "platform/physics/collider.h"
#include "platform/physics/world.h"

namespace physics {

using engine::Vector3;

Rigidbody::Rigidbody() = default;

Rigidbody::~Rigidbody() {
  // Runs before the members are destroyed, so the world is told while the Bullet body and its
  // shape still exist.
  if (world_) world_->Remove(*this);
}

void Rigidbody::OnEnable() { gameObject().scene().System<World>().Add(*this); }

void Rigidbody::OnDisable() {
  if (world_) world_->Remove(*this);
}

// Rebuilds the compound from the solid colliders riding on this object and applies mass,
// inertia, gravity, damping, constraints and the kinematic flag.
void Rigidbody::ApplyMassAndFlags() {
  if (!world_ || !body_) return;
  btDiscreteDynamicsWorld& dynamics = world_->dynamics();
  // Bullet picks a body's lists and collision filter when it is added, so a change between
  // kinematic and dynamic takes effect through removing and re-adding it.
  dynamics.removeRigidBody(body_.get());

  while (shape_->getNumChildShapes() > 0) shape_->removeChildShapeByIndex(shape_->getNumChildShapes() - 1);
  // Bullet keeps one restitution and friction per body, so the first collider accepted below
  // decides both; these values remain if there is none.
  float restitution = 0.0f, friction = 0.6f;
  bool first = true;
  const Vector3 scale = transform().lossyScale();
  for (Collider* c : gameObject().GetComponents<Collider>()) {
    if (c->world_ != world_ || c->body_ != this || c->object_ || !c->shape_) continue;
    // The collider sits on this same object, so it needs no rotation of its own, but its centre
    // must be scaled: (0, 1, 0) at scale 2 lies at (0, 2, 0).
    btTransform local(btQuaternion::getIdentity(), ToBt(Vector3::Scale(c->center(), scale)));
    // The compound stores a raw pointer while the collider keeps ownership, so a child must leave
    // the compound before its shape is freed.
    shape_->addChildShape(local, c->shape_.get());
    if (first) {
      restitution = c->bounciness();
      friction = c->friction();
      first = false;
    }
  }
  body_->setCollisionShape(shape_.get());
  body_->setRestitution(restitution);
  body_->setFriction(friction);

  int flags = body_->getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
  btVector3 inertia(0, 0, 0);
  if (isKinematic_) {
    flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    body_->setMassProps(0, inertia);
  } else {
    if (shape_->getNumChildShapes() > 0) shape_->calculateLocalInertia(mass_, inertia);
    else inertia = btVector3(1, 1, 1) * (0.4f * mass_ * 0.25f);  // a 0.5 m sphere's, for a shapeless body
    body_->setMassProps(mass_, inertia);
  }
  // Must follow setMassProps, which marks a body of zero mass as static; writing the prepared
  // flags leaves a kinematic body kinematic only.
  body_->setCollisionFlags(flags);
  body_->updateInertiaTensor();
  // Bullet scales velocity by (1 - damping)^dt each step, so this conversion yields e^(-drag * dt)
  // whatever the step length. A drag of 1 becomes a damping of about 0.632, leaving 36.8% of the
  // speed after one second.
  body_->setDamping(1.0f - std::exp(-drag_), 1.0f - std::exp(-angularDrag_));
  // A frozen axis gets factor 0, which cancels forces and impulses along it; kFreezeRotation (16 +
  // 32 + 64) gives (0, 0, 0).
  auto factor = [&](std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    return btVector3((constraints_ & x) ? 0 : 1, (constraints_ & y) ? 0 : 1, (constraints_ & z) ? 0 : 1);
  };
  body_->setLinearFactor(factor(kFreezePositionX, kFreezePositionY, kFreezePositionZ));
  body_->setAngularFactor(factor(kFreezeRotationX, kFreezeRotationY, kFreezeRotationZ));
  dynamics.addRigidBody(body_.get());
  // Adding a body gives it the world's gravity unless told otherwise.
  if (useGravity_) {
    body_->setFlags(body_->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    body_->setGravity(dynamics.getGravity());
  } else {
    // The flag also keeps a later change of the world's gravity from reaching this body.
    body_->setFlags(body_->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    body_->setGravity(btVector3(0, 0, 0));
  }
  // Forced because the ordinary setter refuses to leave DISABLE_DEACTIVATION, which would keep a
  // formerly kinematic body from ever sleeping. As a side effect, every setter that ends here
  // wakes a sleeping dynamic body.
  body_->forceActivationState(isKinematic_ ? DISABLE_DEACTIVATION : ACTIVE_TAG);
  body_->activate(true);
}

void Rigidbody::SetMass(float mass) {
  // Bullet treats zero mass as immovable, so a mass of 0 or less becomes 1e-7.
  mass_ = std::max(mass, 1e-7f);
  ApplyMassAndFlags();
}
void Rigidbody::SetDrag(float drag) {
  drag_ = std::max(drag, 0.0f);
  ApplyMassAndFlags();
}
void Rigidbody::SetAngularDrag(float drag) {
  angularDrag_ = std::max(drag, 0.0f);
  ApplyMassAndFlags();
}
void Rigidbody::SetUseGravity(bool use) {
  useGravity_ = use;
  ApplyMassAndFlags();
}
void Rigidbody::SetKinematic(bool kinematic) {
  if (isKinematic_ == kinematic) return;
  isKinematic_ = kinematic;
  // Speed gained as a dynamic body is dropped here; switching back to dynamic keeps the velocity
  // the body has at that moment.
  if (kinematic && body_) {
    body_->setLinearVelocity(btVector3(0, 0, 0));
    body_->setAngularVelocity(btVector3(0, 0, 0));
  }
  ApplyMassAndFlags();
}
void Rigidbody::SetConstraints(std::uint32_t constraints) {
  constraints_ = constraints;
  ApplyMassAndFlags();
}

Vector3 Rigidbody::velocity() const { return body_ ? FromBt(body_->getLinearVelocity()) : Vector3::zero(); }
void Rigidbody::SetVelocity(Vector3 velocity) {
  if (!body_) return;
  body_->setLinearVelocity(ToBt(velocity));
  body_->activate(true);
}
Vector3 Rigidbody::angularVelocity() const { return body_ ? FromBt(body_->getAngularVelocity()) : Vector3::zero(); }
void Rigidbody::SetAngularVelocity(Vector3 velocity) {
  if (!body_) return;
  body_->setAngularVelocity(ToBt(velocity));
  body_->activate(true);
}

Vector3 Rigidbody::position() const {
  // This is Bullet's pose, which can differ from the transform after code has moved the object and
  // before the next sync.
  return body_ ? FromBt(body_->getWorldTransform().getOrigin()) : transform().position();
}
engine::Quaternion Rigidbody::rotation() const {
  return body_ ? FromBt(body_->getWorldTransform().getRotation()) : transform().rotation();
}

void Rigidbody::MovePosition(Vector3 position) {
  if (body_ && isKinematic_) {
    const float dt = engine::Time::fixedDeltaTime();
    // Gives contacts the speed of the move: 0.1 m in a step of 0.02 s is 5 m/s. A dynamic body
    // skips this and is simply placed, with its velocity unchanged.
    if (dt > 0) body_->setLinearVelocity(ToBt((position - this->position()) / dt));
  }
  transform().SetPosition(position);
}

// Unlike MovePosition, this sets no velocity on the body.
void Rigidbody::MoveRotation(engine::Quaternion rotation) { transform().SetRotation(rotation); }

void Rigidbody::AddForce(Vector3 force, ForceMode mode) {
  if (!body_ || isKinematic_) return;
  // Bullet divides by mass, so the modes that ignore mass multiply by it first: a VelocityChange
  // of 3 on a mass of 2 is an impulse of 6, which adds 3 m/s.
  switch (mode) {
    case ForceMode::Force: body_->applyCentralForce(ToBt(force)); break;
    case ForceMode::Acceleration: body_->applyCentralForce(ToBt(force * mass_)); break;
    case ForceMode::Impulse: body_->applyCentralImpulse(ToBt(force)); break;
    case ForceMode::VelocityChange: body_->applyCentralImpulse(ToBt(force * mass_)); break;
  }
  body_->activate(true);
}

void Rigidbody::AddRelativeForce(Vector3 force, ForceMode mode) { AddForce(rotation() * force, mode); }

void Rigidbody::AddForceAtPosition(Vector3 force, Vector3 position, ForceMode mode) {
  if (!body_ || isKinematic_) return;
  // Bullet expects the point as an offset from the centre of mass, in world axes.
  const btVector3 arm = ToBt(position - this->position());
  const bool massless = mode == ForceMode::Acceleration || mode == ForceMode::VelocityChange;
  const btVector3 f = ToBt(massless ? force * mass_ : force);
  if (mode == ForceMode::Force || mode == ForceMode::Acceleration) body_->applyForce(f, arm);
  else body_->applyImpulse(f, arm);
  body_->activate(true);
}

void Rigidbody::AddTorque(Vector3 torque, ForceMode mode) {
  if (!body_ || isKinematic_) return;
  btVector3 t = ToBt(torque);
  if (mode == ForceMode::Acceleration || mode == ForceMode::VelocityChange) {
    // Scale by the inertia about each body axis so that the mass does not matter.
    const btMatrix3x3& basis = body_->getWorldTransform().getBasis();
    const btVector3 inv = body_->getInvInertiaDiagLocal();
    // The transpose of a rotation is its inverse, so this turns the torque into body axes, where
    // inertia is diagonal. Dividing by an inverse inertia of 0.5 doubles that component; an axis
    // with inverse 0 cannot turn and gets 0 instead of a division by zero.
    btVector3 local = basis.transpose() * t;
    for (int i = 0; i < 3; ++i) local[i] = inv[i] > 0 ? local[i] / inv[i] : 0;
    t = basis * local;
  }
  if (mode == ForceMode::Force || mode == ForceMode::Acceleration) body_->applyTorque(t);
  else body_->applyTorqueImpulse(t);
  body_->activate(true);
}

void Rigidbody::AddExplosionForce(float force, Vector3 position, float radius, float upwardsModifier, ForceMode mode) {
  if (!body_ || isKinematic_) return;
  const Vector3 centre = position - Vector3(0, upwardsModifier, 0);
  // Measured from the lowered centre to the body's origin, so upwardsModifier changes the range
  // and falloff as well as the direction.
  const Vector3 offset = this->position() - centre;
  const float distance = offset.magnitude();
  if (radius > 0 && distance > radius) return;
  // With force 500, radius 10 and distance 4 the push is 500 * 0.6 = 300. A radius of 0 or less
  // means no range limit and full force at any distance.
  const float falloff = radius > 0 ? 1.0f - distance / radius : 1.0f;
  // At the centre itself there is no direction to normalise, so the push goes straight up.
  const Vector3 direction = distance > 1e-6f ? offset / distance : Vector3::up();
  AddForce(direction * (force * falloff), mode);
}

Vector3 Rigidbody::GetPointVelocity(Vector3 worldPoint) const {
  if (!body_) return Vector3::zero();
  // Adds the spin's share, angular velocity crossed with the offset from the centre, to the linear
  // velocity.
  return FromBt(body_->getVelocityInLocalPoint(ToBt(worldPoint - position())));
}

void Rigidbody::Sleep() {
  // A kinematic body is left alone because sleeping would replace its DISABLE_DEACTIVATION state.
  if (!body_ || isKinematic_) return;
  body_->setLinearVelocity(btVector3(0, 0, 0));
  body_->setAngularVelocity(btVector3(0, 0, 0));
  body_->forceActivationState(ISLAND_SLEEPING);
}
void Rigidbody::WakeUp() {
  if (body_) body_->activate(true);
}
// A body that Bullet merely considers ready to sleep still counts as awake, and one without a
// Bullet body is never asleep.
bool Rigidbody::IsSleeping() const { return body_ && body_->getActivationState() == ISLAND_SLEEPING; }

}  // namespace physics
