// The frame cost of vehicles on one device: N vehicles driven by the car kit on open ground
// (what the driver's device pays), and N copies following a stream (what every other device
// pays), each with the frame's physics step.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/vehicle/car_controller.h"
#include "vehicles/network_car.h"
#include "vehicles/vehicle_kind.h"
#include "vehicles/vehicle_manager.h"

namespace {

// Simulated seconds per step, shared by the settling steps, the timed steps and the stream's
// clock.
constexpr float kFrame = 0.02f;

// The device and its scope have to exist before the floor is made, because the floor goes into the
// active scene. The floor box is 1 high and centred at y = -0.5, so its top lies at y = 0.
struct Ground {
  Ground() {
    engine::DeviceOptions options;
    options.dataDir = VXFPS_DATA_DIR;
    device = std::make_unique<engine::Device>(options);
    scope = std::make_unique<engine::DeviceScope>(*device);
    engine::GameObject& floor = engine::ActiveScene().CreateGameObject("Floor");
    floor.transform().SetPosition({0, -0.5f, 0});
    floor.AddComponent<physics::BoxCollider>().SetSize({2000, 1, 2000});
  }
  // Alternates the two kinds, 8 units apart along x, so 16 vehicles span x = 0 to 120. Each gets
  // its own view id, counted up from the first.
  std::vector<vx_VehicleManager*> Spawn(int count) {
    std::vector<vx_VehicleManager*> cars;
    for (int i = 0; i < count; ++i)
      cars.push_back(SpawnVehicle(engine::ActiveScene(), i % 2 ? "Heavy" : "Light", {i * 8.0f, 1.5f, 0},
                                  engine::Quaternion::identity(), VehicleViewIds::kFirstViewId + i));
    // 50 steps of 0.02 s simulate one second before the caller's timed loop begins.
    for (int i = 0; i < 50; ++i) device->Step(kFrame);  // Start, settle
    return cars;
  }
  // Declared before the scope so that it is destroyed after it: members go in reverse order, and
  // the scope refers to this device.
  std::unique_ptr<engine::Device> device;
  std::unique_ptr<engine::DeviceScope> scope;
};

void DrivenVehicles(benchmark::State& state) {
  Ground ground;
  for (vx_VehicleManager* car : ground.Spawn(static_cast<int>(state.range(0)))) {
    // Set up once, outside the timed loop, so an iteration measures the step alone.
    vehicle::CarController& kit = *car->carController();
    kit.SetEnabled(true);
    kit.StartEngine();
    kit.SetCanControl(true);
    kit.SetInput(1, 0.2f, 0);
  }
  for (auto _ : state) ground.device->Step(kFrame);
  state.counters["vehicles"] = static_cast<double>(state.range(0));
}
// The run with 0 vehicles gives the cost of stepping the bare floor, to subtract from the others.
BENCHMARK(DrivenVehicles)->Arg(0)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);

void FollowingCopies(benchmark::State& state) {
  Ground ground;
  std::vector<vx_VehicleManager*> cars = ground.Spawn(static_cast<int>(state.range(0)));
  // Made kinematic only after Spawn has settled them; from here forces and gravity no longer move
  // the bodies.
  for (vx_VehicleManager* car : cars) car->rigidbody()->SetKinematic(true);
  float t = 0;
  for (auto _ : state) {
    // Advanced before the packet test, so the first iteration computes 1 and follows without a
    // packet.
    t += kFrame;
    for (vx_VehicleManager* car : cars) {
      auto* chassis = car->GetComponent<NetworkCar>();
      // A packet every third frame, as at about 16 sends per second.
      if (static_cast<int>(t / kFrame) % 3 == 0)
        chassis->Receive(car->transform().position() + engine::Vector3{0, 0, 0.3f}, engine::Quaternion::identity(),
                         {0, 0, 15}, 3000);
      chassis->Follow(kFrame);
      car->GetComponent<NetworkWheels>()->Follow(kFrame);
    }
    // One step per iteration for all copies together, after each has followed.
    ground.device->Step(kFrame);
  }
  state.counters["vehicles"] = static_cast<double>(state.range(0));
}
BENCHMARK(FollowingCopies)->Arg(0)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);

}  // namespace
