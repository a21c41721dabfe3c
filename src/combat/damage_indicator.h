// The on-screen damage indicator of the local player, as a headless model: after a hit it
// points towards the damage source for ShowTime seconds. Angle is measured in the player's
// view: 0 straight ahead, 90 to the right, -90 to the left, 180 behind.
#pragma once

#include "foundation/driven_behaviour.h"
#include "platform/engine/math.h"

class vx_DamageIndicator : public vx_DrivenBehaviour {
 public:
  // Points at `source` (a world position) as seen from this object's transform.
  void SetIndicator(engine::Vector3 source);
  void OnUpdate() override;

  float ShowTime = 2.0f;
  bool Visible = false;
  float Angle = 0;
  engine::Vector3 Source;
  // Hits shown since the object was created.
  int Shown = 0;

 private:
  float remaining_ = 0;
};
