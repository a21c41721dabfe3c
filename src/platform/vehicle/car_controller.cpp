/*
 * Drives a rigid body as a four-wheeled Bullet raycast vehicle. Enabling builds the vehicle from
 * the settings and the wheel transforms, and disabling tears it down. The vehicle is not
 * registered with the physics world here; each fixed step turns the stored input into steering,
 * engine force and braking and advances the vehicle itself. Each frame then copies the simulated
 * wheel poses to the visible transforms. Under remote control both paths stop, leaving wheels and
 * sound to outside callers.
 */
#include "platform/vehicle/car_controller.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "platform/physics/bullet_convert.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/world.h"

namespace vehicle {

using engine::Mathf;
using engine::Vector3;

namespace {

// Wheel rays hit solid scenery and bodies, never the car itself or triggers.
struct WheelRaycaster : btVehicleRaycaster {
  WheelRaycaster(btCollisionWorld& w, const btCollisionObject& c) : world(w), chassis(c) {}
  void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
    struct Closest : btCollisionWorld::ClosestRayResultCallback {
      Closest(const btVector3& f, const btVector3& t, const btCollisionObject& c) : ClosestRayResultCallback(f, t), chassis(c) {}
      // Replaces Bullet's usual group and mask test, so collision filters play no part in what a
      // wheel can stand on.
      bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return object != &chassis && object->hasContactResponse();
      }
      const btCollisionObject& chassis;
    } cb(from, to, chassis);
    world.rayTest(from, to, cb);
    if (!cb.hasHit()) return nullptr;
    result.m_hitPointInWorld = cb.m_hitPointWorld;
    result.m_hitNormalInWorld = cb.m_hitNormalWorld.normalized();
    // The fraction runs from 0 at the ray's start to 1 at its end. Bullet casts over rest length
    // plus radius, 0.70 m with the default settings, so 0.75 means ground at 0.525 m and a
    // suspension length of 0.175 m.
    result.m_distFraction = cb.m_closestHitFraction;
    // Bullet treats any non-null result as ground contact.
    return const_cast<btCollisionObject*>(cb.m_collisionObject);
  }
  btCollisionWorld& world;
  const btCollisionObject& chassis;
};

}  // namespace

struct CarController::Impl {
  physics::World* world = nullptr;
  engine::Handle<physics::Rigidbody> body;
  btRigidBody* chassis = nullptr;
  btRaycastVehicle::btVehicleTuning tuning;
  // The vehicle keeps a plain pointer to this raycaster. Members are destroyed in reverse order,
  // so it has to stay declared before the vehicle.
  std::unique_ptr<WheelRaycaster> raycaster;
  std::unique_ptr<btRaycastVehicle> vehicle;
  // Wheel contacts of the latest step (placing the wheels clears Bullet's own flags).
  bool grounded[4] = {false, false, false, false};
};

CarController::CarController() : impl_(std::make_unique<Impl>()) {}
CarController::~CarController() = default;

// An early return leaves the vehicle unbuilt, and the step and frame methods then do nothing until
// the next enable. Suspension, friction and wheel sizes are copied into Bullet here, so changing
// them later takes effect only after enabling again; force, brake, steering and speed limits are
// read afresh in each step.
void CarController::OnEnable() {
  auto* body = GetComponent<physics::Rigidbody>();
  if (!body || !body->bulletBody()) {
    engine::Debug::LogError("Car controller needs an enabled rigid body on " + name());
    return;
  }
  for (const auto& wheel : wheels)
    if (!wheel) {
      engine::Debug::LogError("Car controller needs four wheel transforms on " + name());
      return;
    }
  Impl& m = *impl_;
  m.world = &gameObject().scene().System<physics::World>();
  m.body = body;
  m.chassis = body->bulletBody();
  m.tuning.m_suspensionStiffness = settings.suspensionStiffness;
  m.tuning.m_suspensionDamping = settings.suspensionDamping;
  m.tuning.m_suspensionCompression = settings.suspensionCompression;
  m.tuning.m_frictionSlip = settings.wheelFriction;
  // Bullet takes this value in centimetres: a rest length of 0.35 m gives 35.
  m.tuning.m_maxSuspensionTravelCm = settings.suspensionRestLength * 100.0f;
  m.raycaster = std::make_unique<WheelRaycaster>(m.world->dynamics(), *m.chassis);
  m.vehicle = std::make_unique<btRaycastVehicle>(m.tuning, m.chassis, m.raycaster.get());
  m.vehicle->setCoordinateSystem(0, 1, 2);  // right x, up y, forward z
  for (int i = 0; i < 4; ++i) {
    const Vector3 local = transform().InverseTransformPoint(wheels[static_cast<std::size_t>(i)]->position());
    // Each wheel's ray points down the car's own y axis, and the first two wheels are flagged as
    // front wheels. The returned reference points into Bullet's wheel array, which the next
    // addWheel may reallocate, so it is used only within this pass.
    btWheelInfo& info = m.vehicle->addWheel(physics::ToBt(local), btVector3(0, -1, 0), btVector3(-1, 0, 0),
                                            settings.suspensionRestLength, settings.wheelRadius, m.tuning, i < 2);
    info.m_rollInfluence = settings.rollInfluence;
  }
  m.vehicle->resetSuspension();
  rpm_ = engineRunning_ ? settings.minRpm : 0.0f;
}

void CarController::OnDisable() {
  // The vehicle goes first because it points to the raycaster.
  impl_->vehicle.reset();
  impl_->raycaster.reset();
  impl_->chassis = nullptr;
  impl_->body.reset();
}

// Only stores the values; the next Drive() uses them. They are kept while the engine is off or
// control is denied, and apply as soon as both are on.
void CarController::SetInput(float throttle, float steering, float brake) {
  throttle_ = Mathf::Clamp(throttle, -1.0f, 1.0f);
  steering_ = Mathf::Clamp(steering, -1.0f, 1.0f);
  brake_ = Mathf::Clamp01(brake);
}

// Bullet refreshes this speed when the vehicle is stepped, so between steps it is the latest
// step's value.
float CarController::speed() const { return impl_->vehicle ? impl_->vehicle->getCurrentSpeedKmHour() : 0.0f; }

void CarController::UpdateEngineSound(float rpm) {
  // The floor of 1 avoids dividing by zero when both rpm limits are equal. With the defaults, 3400
  // rpm lies halfway through the 5200 rpm range and gives a pitch of 1.4.
  const float range = std::max(settings.maxRpm - settings.minRpm, 1.0f);
  enginePitch_ = Mathf::Lerp(settings.minEnginePitch, settings.maxEnginePitch, (rpm - settings.minRpm) / range);
}

void CarController::FixedUpdate() {
  if (remoteControl_) return;
  Impl& m = *impl_;
  // The body may have been disabled or destroyed under the vehicle.
  if (!m.vehicle || !m.body || m.body->bulletBody() != m.chassis || m.body->isKinematic()) return;
  // The check above compares pointers because chassis is a raw pointer: if the rigid body has
  // built a new Bullet body since enabling, the car stays undriven until it is enabled again.
  Drive(engine::Time::deltaTime());
}

// Works out all forces from the speed before this step, applies them, then steps the vehicle.
// FixedUpdate() has already checked that the vehicle and its body exist. When it returns early for
// a sleeping car, brakeActive_ is up to date but the wheel contacts and rpm_ keep their last
// values.
void CarController::Drive(float dt) {
  btRaycastVehicle& v = *impl_->vehicle;
  const float kmh = v.getCurrentSpeedKmHour();
  const bool driving = engineRunning_ && canControl_;
  const float throttle = driving ? throttle_ : 0.0f;
  const float steering = driving ? steering_ : 0.0f;
  // Throttle against the direction of travel brakes first.
  const bool against = (kmh > 1.0f && throttle < 0.0f) || (kmh < -1.0f && throttle > 0.0f);
  float brake = driving ? brake_ : 0.0f;
  // At 40 km/h forward, throttle -0.6 with brake 0.2 brakes at 0.6 and gives no engine force. Once
  // the speed is down to 1 km/h, the same throttle no longer counts as against and drives the car
  // in reverse.
  if (against) brake = std::max(brake, std::fabs(throttle));
  brakeActive_ = brake > 0.01f;
  // Rolling resistance when nobody drives.
  const float brakeForce = (brakeActive_ ? brake : (driving ? 0.0f : 0.05f)) * settings.maxBrakeForce;
  // The limit cuts the force off at once instead of fading it, and the absolute value makes it
  // hold in reverse too.
  const float force = !against && std::fabs(kmh) < settings.maxSpeedKmh ? throttle * settings.maxEngineForce : 0.0f;
  const float steer = steering * settings.maxSteerAngle * Mathf::Deg2Rad;
  // A car nobody drives that has come to rest sleeps like any resting body, without casting for
  // its wheels, until a driver or a hit wakes it.
  if (!driving && !impl_->chassis->isActive()) return;
  for (int i = 0; i < 4; ++i) {
    v.setSteeringValue(i < 2 ? steer : 0.0f, i);
    // The force is set per wheel, so full throttle puts maxEngineForce on both rear wheels: 8000 N
    // together with the default 4000.
    v.applyEngineForce(i < 2 ? 0.0f : force, i);
    v.setBrake(brakeForce, i);
  }
  // A sleeping body would not move under the wheel forces, and this also keeps the car from
  // falling asleep while a driver sits idle.
  if (driving) impl_->chassis->activate(true);
  v.updateAction(&impl_->world->dynamics(), dt);
  for (int i = 0; i < 4; ++i) impl_->grounded[i] = v.getWheelInfo(i).m_raycastInfo.m_isInContact;
  // The rpm follows road speed alone, with no gears or throttle: 60 of 120 km/h gives 800 + 5200 *
  // 0.5 = 3400. Clamping holds it at maxRpm when the car rolls faster than its limit.
  rpm_ = engineRunning_ ? settings.minRpm + (settings.maxRpm - settings.minRpm) *
                                                Mathf::Clamp01(std::fabs(kmh) / settings.maxSpeedKmh)
                        : 0.0f;
  if (engineRunning_) UpdateEngineSound(rpm_);
}

void CarController::Update() {
  if (remoteControl_ || !impl_->vehicle) return;
  // A sleeping car's wheels stay where they are.
  if (!(engineRunning_ && canControl_) && impl_->chassis && !impl_->chassis->isActive()) return;
  PlaceWheels();
}

void CarController::PlaceWheels() {
  btRaycastVehicle& v = *impl_->vehicle;
  for (int i = 0; i < 4; ++i) {
    engine::Transform* wheel = wheels[static_cast<std::size_t>(i)].get();
    if (!wheel) continue;
    // Must run before the pose is read, as it computes that pose. Passing true uses the motion
    // state's interpolated chassis transform, which keeps the wheels in line with the body between
    // physics steps.
    v.updateWheelTransform(i, true);
    const btTransform& pose = v.getWheelInfo(i).m_worldTransform;
    wheel->SetPositionAndRotation(physics::FromBt(pose.getOrigin()), physics::FromBt(pose.getRotation()));
  }
  // Runs after the loop so that the extra wheels copy this frame's rear-left rotation. Their
  // position is left alone, so they do not follow the suspension.
  if (engine::Transform* rear = wheels[kRearLeft].get())
    for (const auto& extra : additionalRearWheels)
      if (extra) extra->SetLocalRotation(rear->localRotation());
}

// An index outside 0 to 3 or a missing transform gives the identity rotation, so callers need not
// check first.
engine::Quaternion CarController::wheelRotation(int wheel) const {
  if (wheel < 0 || wheel > 3 || !wheels[static_cast<std::size_t>(wheel)]) return engine::Quaternion::identity();
  return wheels[static_cast<std::size_t>(wheel)]->localRotation();
}

float CarController::wheelHeight(int wheel) const {
  if (wheel < 0 || wheel > 3 || !wheels[static_cast<std::size_t>(wheel)]) return 0.0f;
  return wheels[static_cast<std::size_t>(wheel)]->localPosition().y;
}

bool CarController::wheelGrounded(int wheel) const {
  // Without a vehicle the answer is false, whatever contacts the last step left behind.
  return impl_->vehicle && wheel >= 0 && wheel < 4 && impl_->grounded[wheel];
}

}  // namespace vehicle
