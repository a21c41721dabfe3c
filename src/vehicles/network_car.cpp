/*
 * Moves a vehicle's state through the network view: the device that owns it writes, the others
 * read a target and blend towards it. OnUpdate switches the car between simulated and following as
 * ownership changes. OnSerializeView checks a whole record before Receive stores it, and
 * OnFixedUpdate then calls Follow in physics steps. The wheels work alike, but blend per frame.
 * Both components register with the view in Awake, and what they write must be read back in the
 * same order.
 */
#include "vehicles/network_car.h"

#include "platform/engine/game_object.h"
#include "platform/engine/time.h"
#include "platform/net/rpc_args.h"
#include "platform/physics/rigidbody.h"
#include "platform/vehicle/car_controller.h"

namespace {
using engine::Quaternion;
using engine::Vector3;

// Takes one value off the stream and converts it; false means that it did not fit the type, so
// that callers can chain reads with && and drop an incomplete record.
bool Read(net::Stream& stream, Vector3& out) {
  const net::Value value = stream.ReceiveNext();
  return net::ReadArg(value, out);
}
bool Read(net::Stream& stream, Quaternion& out) {
  const net::Value value = stream.ReceiveNext();
  return net::ReadArg(value, out);
}
bool Read(net::Stream& stream, float& out) {
  const net::Value value = stream.ReceiveNext();
  return net::ReadArg(value, out);
}

// The owner of the stream is the view's controller; anything else is stale or forged.
bool FromController(const engine::Component& component, const net::MessageInfo& info) {
  const net::NetworkView* view = net::NetworkView::Get(component);
  return view && info.senderActor == view->controllerActorNr();
}
}  // namespace

// ---------------------------------------------------------------- chassis

void NetworkCar::Awake() {
  view_ = net::NetworkView::Get(*this);
  if (net::NetworkView* view = view_.get()) view->AddObserved(*this);
  selfRig = GetComponent<physics::Rigidbody>();
  carController = GetComponent<vehicle::CarController>();
}

void NetworkCar::Start() {
  // Start comes after Awake, so wheels added here register with the view behind the chassis.
  if (!GetComponent<NetworkWheels>()) gameObject().AddComponent<NetworkWheels>();
}

// Outside a room the car counts as owned and is simulated here; inside a room without a view it
// does not.
bool NetworkCar::owned() const {
  const net::NetworkView* view = view_.get();
  return !net::InRoom() || (view && view->isMine());
}

void NetworkCar::OnUpdate() {
  const bool mine = owned();
  // The flag wanted is !mine, so a flag equal to mine is the wrong one and the setter runs just on
  // a change. When ownership arrives here, mine is true and remoteControl() still true: they
  // match, and remote control is switched off. The kinematic flag below follows the same rule.
  if (vehicle::CarController* car = carController.get(); car && car->remoteControl() == mine) car->SetRemoteControl(!mine);
  if (physics::Rigidbody* body = selfRig.get(); body && body->isKinematic() == mine) body->SetKinematic(!mine);
}

void NetworkCar::OnSerializeView(net::Stream& stream, const net::MessageInfo& info) {
  if (!gameObject().activeInHierarchy()) return;  // a wrecked vehicle sends nothing
  if (stream.isWriting()) {
    const physics::Rigidbody* body = selfRig.get();
    const vehicle::CarController* car = carController.get();
    stream.SendNext(net::ToValue(transform().position()));
    stream.SendNext(net::ToValue(transform().rotation()));
    // A missing body or car still sends a zero, which keeps the record at four values for the
    // reader.
    stream.SendNext(net::ToValue(body ? body->velocity() : Vector3::zero()));
    stream.SendNext(net::Value(car ? car->engineRPM() : 0.0f));
    return;
  }
  Vector3 position, velocity;
  Quaternion rotation;
  float rpm = 0;
  // Read into locals first, so that a broken or refused record leaves the last good target in
  // place.
  const bool ok = Read(stream, position) && Read(stream, rotation) && Read(stream, velocity) && Read(stream, rpm);
  if (!ok || !FromController(*this, info)) return;
  Receive(position, rotation, velocity, rpm);
}

void NetworkCar::Receive(Vector3 position, Quaternion rotation, Vector3 velocity, float rpm) {
  networkPos = position;
  networkRot = rotation;
  rigVelocity = velocity;
  networkRPM = rpm;
  received_ = true;
  updateTime = engine::Time::time();
  // The threshold is a squared distance: a copy 5 units off (25 > 16) jumps to the received
  // position, one 3 units off (9) is left to the blending in Follow. Rotation is blended in both
  // cases.
  if ((transform().position() - networkPos).sqrMagnitude() > SQUARE_DISTANCE_TRESHOLD)
    transform().SetPosition(networkPos);
  // A faster car is followed more tightly: speed 12 gives a rate of 12, a parked car still gets 6
  // so that it closes the remaining gap, and anything above 20 gets 20.
  chassisInterpolationSpeed =
      engine::Mathf::Clamp(rigVelocity.magnitude(), MIN_CHASSIS_INTERPOLATION_SPEED, MAX_CHASSIS_INTERPOLATION_SPEED);
}

void NetworkCar::OnFixedUpdate() {
  // Before the first record networkPos holds no real place, and following it would drag the car
  // away from where it was parked.
  if (owned() || !net::IsConnected() || !received_) return;
  Follow(engine::Time::fixedDeltaTime());
}

void NetworkCar::Follow(float step) {
  const float e = engine::Time::time() - updateTime;
  // After 0.8 seconds without a record the copy stops, as it would otherwise run on along its last
  // velocity.
  if (e >= MAX_NO_UPDATE_TIME) return;
  const Quaternion rotation = Quaternion::Lerp(transform().rotation(), networkRot, INTERPOLATION_SPEED * step);
  // Aims at where the car should be by now: at velocity 10 and 0.1 seconds since the record, 1
  // unit past networkPos.
  const Vector3 target = networkPos + rigVelocity * e;
  // The rate times the step is the share of the gap closed: with a 0.02 second step, 6 closes 12%
  // and 20 closes 40%.
  const Vector3 position = Vector3::Lerp(transform().position(), target, chassisInterpolationSpeed * step);
  transform().SetPositionAndRotation(position, rotation);
  currentRPM = engine::Mathf::Lerp(currentRPM, networkRPM, INTERPOLATION_SPEED * step);
  if (vehicle::CarController* car = carController.get()) car->UpdateEngineSound(currentRPM);
}

// ---------------------------------------------------------------- wheels

void NetworkWheels::Awake() {
  view_ = net::NetworkView::Get(*this);
  if (net::NetworkView* view = view_.get()) view->AddObserved(*this);
  carController = GetComponent<vehicle::CarController>();
  // Without a car controller the wheel handles stay empty; writing then sends defaults and Follow
  // skips them.
  if (vehicle::CarController* car = carController.get()) {
    FL = car->wheels[vehicle::kFrontLeft];
    FR = car->wheels[vehicle::kFrontRight];
    RL = car->wheels[vehicle::kRearLeft];
    RR = car->wheels[vehicle::kRearRight];
    additionalRearWheels = car->additionalRearWheels;
  }
}

void NetworkWheels::OnSerializeView(net::Stream& stream, const net::MessageInfo& info) {
  if (!gameObject().activeInHierarchy()) return;
  if (stream.isWriting()) {
    const engine::Transform* wheels[4] = {FL.get(), FR.get(), RL.get(), RR.get()};
    for (const engine::Transform* wheel : wheels)
      stream.SendNext(net::ToValue(wheel ? wheel->localRotation() : Quaternion::identity()));
    // One height per axle: the left wheel's stands for both sides when read back.
    stream.SendNext(net::Value(FL ? FL->localPosition().y : 0.0f));
    stream.SendNext(net::Value(RL ? RL->localPosition().y : 0.0f));
    return;
  }
  Quaternion fl, fr, rl, rr;
  float front = 0, rear = 0;
  const bool ok = Read(stream, fl) && Read(stream, fr) && Read(stream, rl) && Read(stream, rr) && Read(stream, front) &&
                  Read(stream, rear);
  if (!ok || !FromController(*this, info)) return;
  flWheelRot = fl, frWheelRot = fr, rlWheelRot = rl, rrWheelRot = rr;
  frontY = front, rearY = rear;
}

void NetworkWheels::OnUpdate() {
  const net::NetworkView* view = view_.get();
  // Until a stream has arrived the heights are still 0, and following them would move the wheels
  // off their places.
  if (!net::InRoom() || !view || !view->isBound() || view->isMine() || view->networkObject()->lastStreamTime < 0) return;
  Follow(engine::Time::deltaTime());
}

void NetworkWheels::Follow(float dt) {
  const float t = WHEEL_ROTATION_SPEED * dt;
  const auto turn = [t](engine::Transform* wheel, Quaternion towards, float y) {
    if (!wheel) return;
    const Vector3 p = wheel->localPosition();
    // Height is set outright while rotation is blended; x and z stay the wheel's own.
    wheel->SetLocalPositionAndRotation({p.x, y, p.z}, Quaternion::Lerp(wheel->localRotation(), towards, t));
  };
  turn(FL.get(), flWheelRot, frontY);
  turn(FR.get(), frWheelRot, frontY);
  turn(RL.get(), rlWheelRot, rearY);
  turn(RR.get(), rrWheelRot, rearY);
  // Extra rear wheels have no values in the stream and copy the rear-left one.
  for (const auto& extra : additionalRearWheels) turn(extra.get(), rlWheelRot, rearY);
}
