// The look drag turns the body about its vertical axis and tilts the camera, within the tilt
// limits; MouseLook restarts the look from a yaw.
#include <gtest/gtest.h>

#include <cmath>

#include "combat/mouse_controller.h"
#include "foundation/update_manager.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/transform.h"

namespace {

using engine::Vector2;

class MouseLook : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::DeviceScope scope(device);
    engine::GameObject::Create("UpdateManager").AddComponent<vx_UpdateManager>();
    engine::GameObject& body = engine::GameObject::Create("Player");
    engine::GameObject& camera = engine::GameObject::Create("PlayerCamera");
    camera.transform().SetParent(&body.transform(), false);
    look = &body.AddComponent<MouseController>();
    look->CameraTransform = &camera.transform();
    device.Step(0.02f);
  }
  // One frame with `drag` degrees of look drag.
  void Drag(Vector2 drag) {
    engine::DeviceScope scope(device);
    engine::Input::AddLookDelta(drag);
    device.Step(0.02f);
  }
  float Yaw() { return look->transform().eulerAngles().y; }
  // Degrees above the horizon the camera looks.
  float Elevation() {
    const engine::Vector3 f = look->CameraTransform->forward();
    return std::asin(f.y) * engine::Mathf::Rad2Deg;
  }

  engine::Device device{engine::DeviceOptions{"solo", 1, {}, {}}};
  MouseController* look = nullptr;
};

TEST_F(MouseLook, DragTurnsRightAndLooksUpWithinTheLimits) {
  Drag({30, 10});
  EXPECT_NEAR(Yaw(), 30, 0.01f);
  EXPECT_NEAR(Elevation(), 10, 0.01f);
  Drag({-60, 200});  // past the upward limit
  EXPECT_NEAR(Yaw(), 330, 0.01f);
  EXPECT_NEAR(Elevation(), -look->MinimumX, 0.01f);
  Drag({0, -400});  // past the downward limit
  EXPECT_NEAR(Elevation(), -look->MaximumX, 0.01f);
}

TEST_F(MouseLook, NoTurningWhileLookIsOffAndMouseLookRestartsFromAYaw) {
  look->LookEnabled = false;
  Drag({45, 20});
  EXPECT_NEAR(Yaw(), 0, 0.01f);
  look->LookEnabled = true;
  Drag({0, 20});
  {
    engine::DeviceScope scope(device);
    look->MouseLook(90);
  }
  EXPECT_NEAR(Yaw(), 90, 0.01f);
  EXPECT_NEAR(Elevation(), 0, 0.01f);
  Drag({10, 0});
  EXPECT_NEAR(Yaw(), 100, 0.01f);
}

}  // namespace
