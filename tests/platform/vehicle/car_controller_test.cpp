/*
 * Drives a four-wheeled car over a flat floor in steps of 0.02 s and checks how it rests,
 * accelerates, steers, brakes and is followed by a camera. The fixture builds floor, body and
 * wheels and lets the car settle before each test. The car then has neither a running engine nor
 * control, so a driving test calls Drive first. Input is set once and holds over the steps that
 * follow.
 */
#include <gtest/gtest.h>

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/follow_camera.h"
#include "platform/vehicle/vehicle_registry.h"

namespace {

using engine::GameObject;
using engine::Vector3;
using vehicle::CarController;

class Car : public ::testing::Test {
 protected:
  void SetUp() override {
    GameObject& floor = GameObject::Create("floor");
    // The box is 1 high and centred at -0.5, so its top lies at y = 0.
    floor.transform().SetPosition({0, -0.5f, 0});
    floor.AddComponent<physics::BoxCollider>().SetSize({400, 1, 400});

    body = &GameObject::Create("car");
    body->SetTag("Vehicle");
    body->transform().SetPosition({0, 1, 0});
    body->AddComponent<physics::BoxCollider>().SetSize({1.8f, 0.6f, 4});
    body->AddComponent<physics::Rigidbody>().SetMass(1200);
    // The front pair (+z) comes first, and left (-x) before right in each pair. The loop index
    // ties each corner to its slot in the controller's wheels.
    const Vector3 corners[4] = {{-0.8f, -0.1f, 1.4f}, {0.8f, -0.1f, 1.4f}, {-0.8f, -0.1f, -1.4f}, {0.8f, -0.1f, -1.4f}};
    body->SetActive(false);  // wheels first, then the controller wakes with them
    car = &body->AddComponent<CarController>();
    for (int i = 0; i < 4; ++i) {
      GameObject& wheel = GameObject::Create("wheel" + std::to_string(i));
      wheel.transform().SetParent(&body->transform(), false);
      // Set after parenting, because the corner is measured from the body and not from the world.
      wheel.transform().SetLocalPosition(corners[i]);
      car->wheels[static_cast<std::size_t>(i)] = &wheel.transform();
    }
    body->SetActive(true);
    // 50 steps of 0.02 s are one second.
    Steps(50);  // settle on the suspension
  }
  void Steps(int count) {
    for (int i = 0; i < count; ++i) device.Step(0.02f);
  }
  void Drive() {
    car->StartEngine();
    car->SetCanControl(true);
  }

  // The scope refers to the device, so it is declared after it and destroyed before it.
  engine::Device device;
  engine::DeviceScope scope{device};
  GameObject* body = nullptr;
  CarController* car = nullptr;
};

TEST_F(Car, RestsOnItsWheels) {
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(car->wheelGrounded(i)) << i;
  EXPECT_NEAR(car->speed(), 0.0f, 0.5f);
  EXPECT_GT(body->transform().position().y, 0.6f);
  // Compares diagonally opposite corners, so a lean forward or to the side would show as a
  // difference.
  EXPECT_NEAR(car->wheelHeight(vehicle::kFrontLeft), car->wheelHeight(vehicle::kRearRight), 0.05f);
}

TEST_F(Car, AcceleratesForwardAndReportsSpeed) {
  Drive();
  car->SetInput(1, 0, 0);
  const engine::Quaternion wheelBefore = car->wheelRotation(vehicle::kRearLeft);
  Steps(150);
  EXPECT_GT(car->speed(), 20.0f);
  // speed is in km/h and the velocity in metres per second, hence 3.6: the 20 asked for above is
  // about 5.6 m/s, reached within 3 s.
  EXPECT_NEAR(car->speed(), body->GetComponent<physics::Rigidbody>()->velocity().magnitude() * 3.6f, 1.0f);
  EXPECT_GT(body->transform().position().z, 5.0f);
  EXPECT_NEAR(body->transform().position().x, 0.0f, 0.5f);
  EXPECT_NE(car->wheelRotation(vehicle::kRearLeft), wheelBefore) << "wheels turn";
  EXPECT_GT(car->engineRPM(), car->settings.minRpm);
  EXPECT_GT(car->enginePitch(), car->settings.minEnginePitch);
}

TEST_F(Car, SteersRightAndBrakes) {
  Drive();
  car->SetInput(1, 0, 0);
  Steps(100);
  car->SetInput(0.5f, 1, 0);
  Steps(100);
  EXPECT_GT(body->transform().position().x, 2.0f) << "turned right";
  // DeltaAngle brings the yaw into the range -180 to 180. A left turn to 350 degrees reads as -10
  // and fails, where the raw angle would pass.
  const float yaw = engine::Mathf::DeltaAngle(0, body->transform().eulerAngles().y);
  EXPECT_GT(yaw, 20.0f);
  const float before = car->speed();
  car->SetInput(0, 0, 1);
  // After 0.1 s the car is still rolling, so the brake can be seen at work. The 4 s that follow
  // bring it to a stop.
  Steps(5);
  EXPECT_TRUE(car->brakeActive());
  Steps(200);
  EXPECT_LT(car->speed(), before);
  EXPECT_NEAR(car->speed(), 0.0f, 1.0f);
}

TEST_F(Car, StoppedEngineOrNoInputDoesNotDrive) {
  car->SetCanControl(true);
  // Full throttle is set once and stays set through all three phases, so only the engine and the
  // control switch decide whether the car moves.
  car->SetInput(1, 0, 0);
  Steps(100);
  EXPECT_NEAR(car->speed(), 0.0f, 0.5f) << "engine off";
  car->StartEngine();
  car->SetCanControl(false);
  Steps(100);
  EXPECT_NEAR(car->speed(), 0.0f, 0.5f) << "input off";
  car->SetCanControl(true);
  Steps(50);
  EXPECT_GT(car->speed(), 5.0f);
}

TEST_F(Car, RegistryAndFollowingCamera) {
  vehicle::VehicleRegistry::RegisterPlayerVehicle(car);
  EXPECT_EQ(vehicle::VehicleRegistry::playerVehicle(), car);
  GameObject& cam = GameObject::Create("vehicle camera");
  auto& follow = cam.AddComponent<vehicle::FollowCamera>();
  follow.SetTarget(*car);
  // With a follow speed of 0 the camera stands at its place after one step, so the offset can be
  // compared directly.
  follow.followSpeed = 0;
  Steps(1);
  const Vector3 offset = cam.transform().position() - body->transform().position();
  EXPECT_NEAR(offset.z, -follow.distance, 0.2f) << "behind";
  EXPECT_NEAR(offset.y, follow.height, 0.2f) << "above";
  EXPECT_GT(Vector3::Dot(cam.transform().forward(), Vector3(0, 0, 1)), 0.8f) << "looking at the car";
  // The registry drops its pointer within the next step. From here on body and car no longer point
  // to live objects and must not be used.
  engine::Destroy(*body);
  Steps(1);
  EXPECT_EQ(vehicle::VehicleRegistry::playerVehicle(), nullptr);
  Steps(1);  // a camera without a target stays put
}

}  // namespace
