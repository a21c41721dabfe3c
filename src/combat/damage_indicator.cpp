/*
 * Aims the indicator at a hit and counts its time down; a new hit restarts the full time.
 */
#include "combat/damage_indicator.h"

#include <cmath>

#include "platform/engine/time.h"
#include "platform/engine/transform.h"

void vx_DamageIndicator::SetIndicator(engine::Vector3 source) {
  Source = source;
  const engine::Vector3 local = transform().InverseTransformPoint(source);
  // x comes first so that straight ahead is 0: local x 3, z 3 gives 45.
  Angle = std::atan2(local.x, local.z) * engine::Mathf::Rad2Deg;
  Visible = true;
  remaining_ = ShowTime;
  ++Shown;
}

void vx_DamageIndicator::OnUpdate() {
  if (!Visible) return;
  remaining_ -= engine::Time::deltaTime();
  if (remaining_ <= 0) Visible = false;
}
