// The inactivity detector: a player who touches no key and moves no pointer for the
// catalogue's AFKTimeLimit seconds is warned for the last 10 seconds and then leaves the room.
#pragma once

#include "foundation/driven_behaviour.h"

class vx_AFK : public vx_DrivenBehaviour {
 public:
  void Start() override;
  void OnUpdate() override;

  float TimeLimit = 60.0f;

 private:
  float lastInput_ = 0;
  bool warned_ = false;
  bool kicked_ = false;
};
