// The character body: a capsule moved by displacements, with no physics of its own. Each Move
// sweeps the capsule through the world (Bullet convex sweeps) in three moves: up (the rising
// part of the motion plus room to climb a step of `stepOffset`), sideways (sliding along walls
// and along slopes steeper than `slopeLimit`, walking up gentler ones), then down (back onto the
// step and the falling part of the motion). It stops under ceilings, lands on ground and
// reports what it touched. The capsule itself is a collider: queries hit it,
// triggers see it enter and leave, and rigid bodies bounce off it.
#pragma once

#include <cstdint>

#include "platform/physics/collider.h"

namespace physics {

enum CollisionFlags : std::uint8_t {
  kCollidedNone = 0,
  kCollidedSides = 1,
  kCollidedAbove = 2,
  kCollidedBelow = 4,
};

class CharacterController final : public Collider {
 public:
  // Moves by `motion` (metres), as far as the world allows. Returns what the capsule touched.
  CollisionFlags Move(engine::Vector3 motion);

  // Touched ground in the latest Move.
  bool isGrounded() const { return (flags_ & kCollidedBelow) != 0; }
  CollisionFlags collisionFlags() const { return static_cast<CollisionFlags>(flags_); }
  // Distance actually moved by the latest Move over the time step it ran in.
  engine::Vector3 velocity() const { return velocity_; }

  // Full height including both caps, at least twice the radius.
  float height() const { return height_; }
  void SetHeight(float height);
  float radius() const { return radius_; }
  void SetRadius(float radius);
  // Highest step climbed without jumping.
  float stepOffset() const { return stepOffset_; }
  void SetStepOffset(float offset) { stepOffset_ = offset < 0.0f ? 0.0f : offset; }
  // Steepest walkable slope, degrees.
  float slopeLimit() const { return slopeLimit_; }
  void SetSlopeLimit(float degrees) { slopeLimit_ = engine::Mathf::Clamp(degrees, 0.0f, 180.0f); }
  // Gap kept between the capsule and what it touches.
  float skinWidth() const { return skinWidth_; }
  void SetSkinWidth(float width) { skinWidth_ = width < 0.0001f ? 0.0001f : width; }
  // Moves shorter than this are ignored.
  float minMoveDistance() const { return minMoveDistance_; }
  void SetMinMoveDistance(float distance) { minMoveDistance_ = distance < 0.0f ? 0.0f : distance; }

 protected:
  std::unique_ptr<btCollisionShape> MakeShape(engine::Vector3 scale) const override;

 private:
  float height_ = 2.0f;
  float radius_ = 0.5f;
  float stepOffset_ = 0.3f;
  float slopeLimit_ = 45.0f;
  float skinWidth_ = 0.01f;
  float minMoveDistance_ = 0.001f;
  engine::Vector3 velocity_;
  std::uint8_t flags_ = kCollidedNone;
};

}  // namespace physics
