// The sway of the weapon holder, and the rhythm of the footsteps: a phase advanced every
// physics step by a speed that depends on the movement state. While the player moves, a step
// sounds each time sin(phase) reaches +0.97 and then −0.97 (right foot, left foot).
#pragma once

#include "foundation/driven_behaviour.h"
#include "platform/engine/object.h"

class vx_FirstPersonController;

// The phase and the footstep rhythm, apart from the component.
struct BobPhase {
  static constexpr float kStepPoint = 0.97f;
  float phase = 0;
  // +1: the next step sounds at +0.97; −1: at −0.97.
  int nextFoot = 1;
  // Advances the phase (wrapping at 2π); true when a step sounds.
  bool Advance(float bobSpeed, bool moving);
};

class vx_GunBob : public vx_DrivenBehaviour {
 public:
  void Awake() override;
  void OnFixedUpdate() override;

  // The bob speed of the controller's state (radians per physics step).
  float BobSpeed() const;

  float WalkMultiplier = 0.6f;
  float RunMultiplier = 0.9f;
  float IdleSpeed = 0.02f;
  // When the sway comes from an animation no steps are played.
  bool AnimationBob = false;
  engine::Handle<vx_FirstPersonController> Controller;
  BobPhase Phase;
  int Steps = 0;
};
