#include "combat/mouse_controller.h"

#include "platform/engine/input.h"

void MouseController::Start() {
  CharacterYaw = transform().localRotation().eulerAngles().y;
  CameraPitch = 0;
  Apply();
}

void MouseController::OnUpdate() {
  if (!LookEnabled) return;
  const engine::Vector2 drag = engine::Input::lookDelta();
  if (drag.x == 0 && drag.y == 0) return;
  CharacterYaw = engine::Mathf::Repeat(CharacterYaw + drag.x, 360);
  // Looking up is a negative tilt about the camera's right axis.
  CameraPitch = engine::Mathf::Clamp(CameraPitch - drag.y, MinimumX, MaximumX);
  Apply();
}

void MouseController::MouseLook(float y) {
  CharacterYaw = y;
  CameraPitch = 0;
  Apply();
}

void MouseController::Apply() {
  const engine::Quaternion yaw = engine::Quaternion::Euler(0, CharacterYaw, 0);
  // The body and its camera turn in one pose change (one pass over the camera's weapons).
  if (engine::Transform* camera = CameraTransform.get())
    transform().SetLocalRotations(yaw, *camera, engine::Quaternion::Euler(CameraPitch, 0, 0));
  else
    transform().SetLocalRotation(yaw);
}
