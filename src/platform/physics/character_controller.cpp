#include "platform/physics/character_controller.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

#include "platform/engine/game_object.h"
#include "platform/engine/time.h"
#include "platform/physics/physics.h"
#include "platform/physics/world.h"

namespace physics {

using engine::Vector3;

namespace {
constexpr int kSlideIterations = 4;
constexpr int kRecoveryIterations = 4;
}  // namespace

void CharacterController::SetHeight(float height) {
  height_ = std::max(height, 0.0f);
  ShapeChanged();
}

void CharacterController::SetRadius(float radius) {
  radius_ = std::max(radius, 0.001f);
  ShapeChanged();
}

std::unique_ptr<btCollisionShape> CharacterController::MakeShape(Vector3 scale) const {
  const float r = std::max(radius_ * std::max(std::fabs(scale.x), std::fabs(scale.z)), 0.001f);
  const float h = std::max(height_ * std::fabs(scale.y), 2.0f * r);
  return std::make_unique<btCapsuleShape>(r, h - 2.0f * r);
}

CollisionFlags CharacterController::Move(Vector3 motion) {
  if (!world()) return kCollidedNone;
  World& world = *this->world();
  const float dt = engine::Time::deltaTime();
  if (motion.magnitude() < minMoveDistance_) {
    velocity_ = Vector3::zero();
    return kCollidedNone;
  }
  const float cosSlope = std::cos(slopeLimit_ * engine::Mathf::Deg2Rad);
  const Vector3 start = worldCenter();
  Vector3 pos = start;
  std::uint8_t flags = kCollidedNone;

  // Out of anything the capsule has come to overlap (a body that landed in it, a spawn inside).
  for (int i = 0; i < kRecoveryIterations; ++i) {
    const Vector3 push = world.CharacterPenetration(*this, pos);
    if (push.sqrMagnitude() < 1e-10f) break;
    pos += push + push.normalized() * skinWidth_;
  }

  // Moves the capsule towards `delta`, stopping `skinWidth` short of what it meets. Returns
  // the distance travelled and fills `hit` when blocked.
  auto sweep = [&](Vector3 delta, RaycastHit* hit) {
    const float length = delta.magnitude();
    if (length < 1e-6f) return 0.0f;
    const Vector3 dir = delta / length;
    RaycastHit h;
    if (!world.SweepCharacter(*this, pos, pos + dir * (length + skinWidth_), &h) || h.distance > length + skinWidth_) {
      pos += delta;
      return length;
    }
    const float facing = std::max(-Vector3::Dot(dir, h.normal), 0.2f);
    const float travelled = engine::Mathf::Clamp(h.distance - skinWidth_ / facing, 0.0f, length);
    pos += dir * travelled;
    if (hit) *hit = h;
    return travelled < length ? travelled : length - 1e-6f;
  };
  auto blocked = [](float travelled, Vector3 delta) { return travelled < delta.magnitude(); };

  // Slides along what is met: walkable slopes are climbed along their plane, anything steeper
  // is treated as a wall (its horizontal normal) so that sliding never climbs it.
  auto slide = [&](Vector3 delta, bool vertical) {
    for (int i = 0; i < kSlideIterations && delta.sqrMagnitude() > 1e-10f; ++i) {
      RaycastHit hit;
      const float travelled = sweep(delta, &hit);
      if (!blocked(travelled, delta)) break;
      const Vector3 dir = delta.normalized();
      delta -= dir * travelled;
      Vector3 n = hit.normal;
      if (n.y >= cosSlope) {
        flags |= kCollidedBelow;
        if (!vertical) delta = Vector3::ProjectOnPlane(delta, n);
        else delta = Vector3::zero();
        continue;
      }
      if (n.y < -0.5f) flags |= kCollidedAbove;
      else flags |= kCollidedSides;
      if (!vertical && std::fabs(n.y) < 0.999f) n = Vector3(n.x, 0, n.z).normalized();
      delta = Vector3::ProjectOnPlane(delta, n);
      if (!vertical) delta.y = std::min(delta.y, 0.0f);
    }
  };

  const Vector3 horizontal(motion.x, 0, motion.z);
  const float rise = std::max(motion.y, 0.0f);
  const float fall = std::max(-motion.y, 0.0f);
  const float climb = horizontal.sqrMagnitude() > 1e-12f ? stepOffset_ : 0.0f;

  // 1. Up: the upward part of the motion, plus room to climb a step.
  float raised = 0.0f;
  if (rise + climb > 0.0f) {
    RaycastHit hit;
    const float up = sweep(Vector3(0, rise + climb, 0), &hit);
    if (up < rise) flags |= kCollidedAbove;
    raised = std::max(up - rise, 0.0f);
  }
  // 2. Sideways.
  slide(horizontal, false);
  // 3. Down: back onto the step, plus the downward part of the motion. Whatever stops the
  // capsule here is ground, steep or not (a step's edge included); steep ground only keeps the
  // capsule from walking up it.
  if (raised + fall > 0.0f) {
    const Vector3 down(0, -(raised + fall), 0);
    if (blocked(sweep(down, nullptr), down)) flags |= kCollidedBelow;
  }

  const Vector3 moved = pos - start;
  transform().SetPosition(transform().position() + moved);
  world.PoseChanged(*this);
  velocity_ = dt > 0 ? moved / dt : Vector3::zero();
  flags_ = flags;
  return static_cast<CollisionFlags>(flags);
}

}  // namespace physics
