// A ladder of the map: three glide points (bottom, middle, top) and two trigger colliders. The
// movement controller climbs it between them (see vx_FirstPersonController).
#pragma once

#include <array>

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"

namespace physics {
class Collider;
}

class vx_Ladder : public engine::Behaviour {
 public:
  static constexpr const char* kTopTriggerName = "TopTrigger";
  static constexpr const char* kBottomTriggerName = "BottomTrigger";
  // Seconds after leaving at the top or jumping off during which the ladder is refused.
  static constexpr float kReuseDelay = 1.5f;

  void Awake() override;

  void ToBottom();
  void ToMiddle();
  void SetToTop();
  void JumpOut();
  engine::Vector3 GetCurrent() const;
  bool CanUse() const;

  bool HasPending() const { return hasPending_; }
  void SetHasPending(bool pending) { hasPending_ = pending; }
  engine::Transform* InsertionPoint() const { return insertionPoint_.get(); }
  void SetInsertionPoint(engine::Transform* point) { insertionPoint_ = point; }

  // 0 bottom, 1 middle, 2 top.
  std::array<engine::Handle<engine::Transform>, 3> Points;
  engine::Handle<physics::Collider> TopCollider;
  engine::Handle<physics::Collider> BottomCollider;
  int CurrentPoint = 0;
  float LastTime = -1000;

 private:
  bool hasPending_ = false;
  engine::Handle<engine::Transform> insertionPoint_;
};
