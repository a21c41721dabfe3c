// The car controller of the car-physics kit: drives the rigid body on its object as a Bullet
// raycast vehicle with four wheels (front pair steers, rear pair drives), from throttle, steering
// and brake input. It runs in the physics step; with the engine stopped or input off the car
// rolls and brakes to a stop. Under remote control it simulates nothing and only shows what a
// stream tells it (wheel poses, engine sound).
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/transform.h"

class btRaycastVehicle;

namespace vehicle {

enum WheelPosition { kFrontLeft = 0, kFrontRight = 1, kRearLeft = 2, kRearRight = 3 };

struct CarSettings {
  float wheelRadius = 0.35f;
  float suspensionRestLength = 0.35f;
  float suspensionStiffness = 30.0f;
  float suspensionDamping = 4.4f;
  float suspensionCompression = 2.3f;
  float wheelFriction = 2.0f;
  float rollInfluence = 0.1f;
  float maxEngineForce = 4000.0f;   // newtons at full throttle
  float maxBrakeForce = 120.0f;
  float maxSteerAngle = 30.0f;      // degrees at full steering
  float maxSpeedKmh = 120.0f;
  float minRpm = 800.0f;
  float maxRpm = 6000.0f;
  float minEnginePitch = 0.8f;
  float maxEnginePitch = 2.0f;
};

class CarController final : public engine::Behaviour {
 public:
  CarController();
  ~CarController() override;

  CarSettings settings;
  // The wheel transforms (children of the car), in WheelPosition order; wheel attachment points
  // are read from them when the controller is enabled.
  std::array<engine::Handle<engine::Transform>, 4> wheels;
  // Extra rear wheels that are only shown, turning like the rear pair.
  std::vector<engine::Handle<engine::Transform>> additionalRearWheels;

  void StartEngine() { engineRunning_ = true; }
  void StopEngine() { engineRunning_ = false; }
  bool engineRunning() const { return engineRunning_; }
  // Whether input moves the car.
  bool canControl() const { return canControl_; }
  void SetCanControl(bool on) { canControl_ = on; }
  // The car shows a stream instead of simulating (another client drives it).
  bool remoteControl() const { return remoteControl_; }
  void SetRemoteControl(bool remote) { remoteControl_ = remote; }

  // Throttle −1 (reverse) to 1, steering −1 (left) to 1 (right), brake 0 to 1; clamped.
  void SetInput(float throttle, float steering, float brake);
  float throttleInput() const { return throttle_; }
  float steeringInput() const { return steering_; }
  float brakeInput() const { return brake_; }
  // Braking now (brake pressed, or throttle against the direction of travel).
  bool brakeActive() const { return brakeActive_; }

  // Forward speed in km/h (negative when reversing).
  float speed() const;
  float engineRPM() const { return rpm_; }
  // Sets the engine sound for an engine speed (the owner does this itself each step).
  void UpdateEngineSound(float rpm);
  float enginePitch() const { return enginePitch_; }

  // Local rotation and local height of a wheel's transform, as the stream carries them.
  engine::Quaternion wheelRotation(int wheel) const;
  float wheelHeight(int wheel) const;
  bool wheelGrounded(int wheel) const;

  void OnEnable() override;
  void OnDisable() override;
  void FixedUpdate() override;
  void Update() override;

 private:
  struct Impl;
  void Drive(float dt);
  void PlaceWheels();

  std::unique_ptr<Impl> impl_;
  float throttle_ = 0.0f, steering_ = 0.0f, brake_ = 0.0f;
  float rpm_ = 0.0f;
  float enginePitch_ = 1.0f;
  float wheelSpin_[4] = {0, 0, 0, 0};
  bool engineRunning_ = false;
  bool canControl_ = false;
  bool remoteControl_ = false;
  bool brakeActive_ = false;
};

}  // namespace vehicle
