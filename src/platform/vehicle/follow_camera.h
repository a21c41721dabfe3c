// The kit's following camera: keeps its object behind and above a target transform, looking at
// it, and catches up smoothly after the frame's movement.
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/transform.h"

namespace vehicle {

class CarController;

class FollowCamera final : public engine::Behaviour {
 public:
  void SetTarget(engine::Transform* target) { target_ = target; }
  void SetTarget(CarController& car);
  engine::Transform* target() const { return target_.get(); }

  float distance = 6.0f;
  float height = 2.5f;
  // How quickly the camera catches up, per second; 0 snaps.
  float followSpeed = 5.0f;

  void LateUpdate() override;

 private:
  engine::Handle<engine::Transform> target_;
};

}  // namespace vehicle
