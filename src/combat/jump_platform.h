// A jump pad: the local player entering its trigger is launched upwards, and the landing after
// the launch never hurts.
#pragma once

#include "platform/engine/audio.h"
#include "platform/engine/component.h"

class vx_JumpPlatform : public engine::Behaviour {
 public:
  void OnTriggerEnter(physics::Collider& other) override;

  float JumpForce = 20;
  engine::AudioClip JumpSound;
};
