// The vehicle's state stream. The owner of the vehicle's view (its driver's device; before
// anybody drives, the master client) simulates the car and writes, each send interval, the
// chassis (NetworkCar) and then the wheels (NetworkWheels); every other device shows a
// kinematic copy that follows what it reads. Record order of one packet: chassis position,
// rotation, velocity, engine RPM; front-left, front-right, rear-left, rear-right wheel local
// rotations; front-left and rear-left wheel local heights.
#pragma once

#include <array>
#include <vector>

#include "foundation/driven_behaviour.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/transform.h"
#include "platform/net/network_view.h"

namespace physics {
class Rigidbody;
}
namespace vehicle {
class CarController;
}

class NetworkCar final : public vx_DrivenBehaviour, public net::Observed {
 public:
  static constexpr float INTERPOLATION_SPEED = 8;
  static constexpr float MIN_CHASSIS_INTERPOLATION_SPEED = 6;
  static constexpr float MAX_CHASSIS_INTERPOLATION_SPEED = 20;
  static constexpr float SQUARE_DISTANCE_TRESHOLD = 16;
  static constexpr float MAX_NO_UPDATE_TIME = 0.8f;

  engine::Handle<physics::Rigidbody> selfRig;
  engine::Handle<vehicle::CarController> carController;
  float updateTime = 0;
  float chassisInterpolationSpeed = MIN_CHASSIS_INTERPOLATION_SPEED;
  engine::Vector3 networkPos;
  engine::Vector3 rigVelocity;
  engine::Quaternion networkRot = engine::Quaternion::identity();
  float networkRPM = 0;
  float currentRPM = 0;

  void Awake() override;
  void Start() override;
  void OnUpdate() override;
  void OnFixedUpdate() override;
  void OnSerializeView(net::Stream& stream, const net::MessageInfo& info) override;

  // Applies one received chassis record as a copy does (the snap and the blending rate).
  void Receive(engine::Vector3 position, engine::Quaternion rotation, engine::Vector3 velocity, float rpm);
  // One physics step of a copy following the last record.
  void Follow(float step);
  bool receivedAny() const { return received_; }

 private:
  bool owned() const;
  engine::Handle<net::NetworkView> view_;
  bool received_ = false;
};

class NetworkWheels final : public vx_DrivenBehaviour, public net::Observed {
 public:
  static constexpr float WHEEL_ROTATION_SPEED = 10;

  engine::Quaternion flWheelRot = engine::Quaternion::identity(), frWheelRot = engine::Quaternion::identity(),
                     rlWheelRot = engine::Quaternion::identity(), rrWheelRot = engine::Quaternion::identity();
  engine::Handle<engine::Transform> FR, FL, RR, RL;
  float frontY = 0, rearY = 0;
  std::vector<engine::Handle<engine::Transform>> additionalRearWheels;
  engine::Handle<vehicle::CarController> carController;

  void Awake() override;
  void OnUpdate() override;
  void OnSerializeView(net::Stream& stream, const net::MessageInfo& info) override;
  // One frame of a copy following the last record.
  void Follow(float dt);

 private:
  engine::Handle<net::NetworkView> view_;
};
