/*
 * Each frame, moves toward a point behind and above the target, then turns to look one unit above
 * it.
 */
#include "platform/vehicle/follow_camera.h"

#include "platform/engine/time.h"
#include "platform/vehicle/car_controller.h"

namespace vehicle {

using engine::Vector3;

void FollowCamera::SetTarget(CarController& car) { target_ = &car.transform(); }

void FollowCamera::LateUpdate() {
  engine::Transform* target = target_.get();
  if (!target) return;
  Vector3 back = target->forward();
  back.y = 0;
  // A target facing straight up or down has no horizontal direction left to normalize, so the
  // world's forward is used instead.
  back = back.sqrMagnitude() > 1e-6f ? back.normalized() : Vector3::forward();
  const Vector3 desired = target->position() - back * distance + Vector3::up() * height;
  // At 5 per second, a frame of 0.02 s closes 0.1 of the gap.
  const float blend = followSpeed > 0 ? followSpeed * engine::Time::deltaTime() : 1.0f;
  transform().SetPosition(Vector3::Lerp(transform().position(), desired, blend));
  transform().LookAt(target->position() + Vector3::up());
}

}  // namespace vehicle
