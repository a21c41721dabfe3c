// The cloud of a smoke grenade: it grows to its full radius, stays, and is gone after Duration
// seconds. It only hides; it does no damage.
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/math.h"

class vx_SmokeCloud : public engine::Behaviour {
 public:
  void Start() override;
  void Update() override;
  // Whether a point lies inside the cloud now.
  bool Contains(engine::Vector3 point) const;

  float Duration = 18;
  float MaxRadius = 6;
  float GrowTime = 2;
  float Radius = 0;

 private:
  float age_ = 0;
};
