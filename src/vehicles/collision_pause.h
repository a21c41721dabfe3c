// What the vehicle manager needs of the vehicle's collision evaluation: pausing it from the
// explosion to the respawn. The collision component implements it; a vehicle without one has
// nothing to pause.
#pragma once

class vx_CollisionPause {
 public:
  virtual ~vx_CollisionPause() = default;
  virtual void SetStopDetect(bool stop) = 0;
};
