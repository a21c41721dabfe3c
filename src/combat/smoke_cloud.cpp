/*
 * Schedules its own removal at the start and grows a radius that Contains tests against.
 */
#include "combat/smoke_cloud.h"

#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"

void vx_SmokeCloud::Start() { engine::Destroy(gameObject(), Duration); }

void vx_SmokeCloud::Update() {
  age_ += engine::Time::deltaTime();
  // Linear growth, then constant: at age 1 with the defaults the radius is 3 of 6.
  Radius = MaxRadius * engine::Mathf::Clamp01(age_ / GrowTime);
}

bool vx_SmokeCloud::Contains(engine::Vector3 point) const {
  return engine::Vector3::Distance(point, transform().position()) <= Radius;
}
