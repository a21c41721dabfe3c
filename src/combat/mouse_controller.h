// The owner's look: every frame the look drag (engine::Input::lookDelta(), in degrees: x turns
// right, y looks up) turns the body about its vertical axis and tilts the player camera, the
// tilt kept within MaximumX/MinimumX. The movement controller walks along the body's facing and
// the guns aim along the camera. MouseLook(y) restarts the look from a yaw (leaving a vehicle).
#pragma once

#include "foundation/driven_behaviour.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/transform.h"

class MouseController : public vx_DrivenBehaviour {
 public:
  void Start() override;
  void OnUpdate() override;

  // The camera straight ahead, the body facing yaw `y` (degrees).
  void MouseLook(float y);

  // The camera the drag tilts (the player camera).
  engine::Handle<engine::Transform> CameraTransform;
  // Degrees the camera may look down (MaximumX) and up (MinimumX, negative).
  float MinimumX = -85;
  float MaximumX = 85;
  // Turning stops while false (the menu is open, the player drives).
  bool LookEnabled = true;

  // The remembered look: the body's yaw and the camera's tilt, in degrees.
  float CharacterYaw = 0;
  float CameraPitch = 0;

 private:
  void Apply();
};
