/*
 * Turns the drag of the current frame into two rotation axes, which GetInput scales by frame time
 * and sensitivity.
 */
#include "economy/touch_pad_customizer.h"

#include <cmath>

#include "platform/engine/input.h"
#include "platform/engine/time.h"

void TouchPadCustomizer::Update() {
  const engine::Vector2 d = engine::Input::lookDelta();
  // A zero drag must leave here, since the angle below divides by its length.
  if (!pointer || d.sqrMagnitude() == 0) {
    Horizontal = Vertical = 0;
    return;
  }
  Horizontal = d.x;
  // A mostly sideways drag does not tilt.
  const float angle = std::acos(std::clamp(d.y / d.magnitude(), -1.0f, 1.0f)) * engine::Mathf::Rad2Deg;
  // The angle is measured from straight up: a drag of (3, 4) is at about 37 degrees and tilts by
  // 2, while (10, 2) is at about 79 and gives 0.
  Vertical = angle < 60 || angle > 120 ? d.y * 0.5f : 0;
}

engine::Vector2 TouchPadCustomizer::GetInput(float sensitivity) const {
  const float dt = engine::Time::deltaTime();
  return {dt * Horizontal * sensitivity, dt * Vertical * sensitivity};
}
