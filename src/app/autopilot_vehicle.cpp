// The autopilot's use of vehicles: choosing one, walking to it, taking a place from the enter
// panel, driving along the navigation mesh at enemies, riding along, and getting out.
#include <algorithm>

#include "app/autopilot.h"
#include "app/sight.h"
#include "match/find_interface.h"
#include "match/player_links.h"
#include "match/player_properties.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/random.h"
#include "platform/nav/nav_mesh.h"
#include "platform/net/network_client.h"
#include "platform/physics/rigidbody.h"
#include "platform/vehicle/car_controller.h"
#include "vehicles/passenger.h"
#include "vehicles/player_car.h"
#include "vehicles/vehicle_manager.h"
#include "vehicles/vehicle_status_check.h"
#include "vehicles/vehicle_ui.h"

using engine::Input;
using engine::Mathf;
using engine::Random;
using engine::Vector2;
using engine::Vector3;

namespace {

// How far a free vehicle may be for a walk to it, and a driven one for a ride in it.
constexpr float kDriveChoiceRange = 30.0f;
constexpr float kRideChoiceRange = 20.0f;
// An enemy this close is fought on foot, not driven at.
constexpr float kFightOnFoot = 18.0f;
// Seconds a new driver waits before setting off, and longer while a team-mate is near who may
// get in.
constexpr float kSetOffAfter = 2.0f;
constexpr float kWaitForMates = 6.0f;
// Seconds between taps on an enter button, and how long a place may stay hidden on the panel
// before the walk is given up.
constexpr float kTapEvery = 1.5f;
constexpr float kPlaceHiddenFor = 1.0f;
constexpr float kCornerReached = 3.5f;
constexpr float kRamDistance = 30.0f;
constexpr float kRoamRadius = 40.0f;
// A walk to a vehicle is given up after this long.
constexpr float kGiveUpWalk = 15.0f;
constexpr float kLowVehicleHealth = 60.0f;

using sight::YawOf;

float Flat(Vector3 a, Vector3 b) { return Vector3::Distance({a.x, 0, a.z}, {b.x, 0, b.z}); }

// Whether `name` is a player of the room (not a bot) on `team`.
bool IsPlayerOfTeam(const std::string& name, Team team) {
  if (name.empty()) return false;
  for (const net::Player* player : net::Client().players())
    if (player->nickName == name) return PlayerProperties::GetPlayerTeam(*player) == team;
  return false;
}

// Whether a team-mate (a player, on foot) is within reach of a vehicle at `at`.
bool MateNear(Vector3 at, Team team) {
  for (engine::GameObject* body : engine::GameObject::FindGameObjectsWithTag("Remote")) {
    if (!body->activeInHierarchy() || Flat(body->transform().position(), at) > kRideChoiceRange) continue;
    const vx_PlayerCar* seat = body->GetComponent<vx_PlayerCar>();
    if (seat && seat->isPlayerInsideVehicle()) continue;
    if (const vx_FlagCarrier* player = GetInterface<vx_FlagCarrier>(*body); player && player->PlayerTeam() == team)
      return true;
  }
  return false;
}

}  // namespace

bool Autopilot::UseVehicle(engine::Transform& body, Team ownTeam, float dt) {
  // Maps without vehicles: nothing to look at, and no draw of the generator either.
  VehicleStatusCheck* table = VehicleStatusCheck::Instance();
  if (!table || table->vehs.empty()) return false;
  vx_PlayerCar* seat = body.gameObject().GetComponent<vx_PlayerCar>();
  if (!seat) return false;
  VehicleUse& use = vehicleUse_;
  if (seat->isInVehicle) {
    if (vx_VehicleManager* vehicle = seat->Vehicle.get()) {
      use.goal.reset();
      DriveVehicle(body, *vehicle, ownTeam, dt);
      return true;
    }
  }
  if (seat->isPassenger) {
    use.goal.reset();
    RideVehicle(body, dt);
    return true;
  }
  use.inFor = 0;
  use.path.clear();
  if (vx_VehicleManager* goal = use.goal.get()) {
    if (GoToVehicle(body, *goal, dt)) return true;
    use.goal.reset();
  }
  use.chooseIn -= dt;
  if (use.chooseIn <= 0) {
    use.chooseIn = Random::Range(2.0f, 4.0f);
    ChooseVehicle(body, ownTeam);
  }
  return false;
}

void Autopilot::ChooseVehicle(const engine::Transform& body, Team ownTeam) {
  const engine::Transform* target = target_.get();
  if (target && Vector3::Distance(target->position(), body.position()) < kFightOnFoot) return;
  VehicleStatusCheck* table = VehicleStatusCheck::Instance();
  const bool drive = Random::value() < 0.3f;
  const bool ride = Random::value() < 0.8f;
  vx_VehicleManager* best = nullptr;
  int bestPlace = -1;
  float bestDistance = kDriveChoiceRange;
  for (const VehicleStatusCheck::VehicleStatus& row : table->vehs) {
    vx_VehicleManager* vehicle = row.vm.get();
    if (!vehicle || vehicle->isDestroyed() || row.passengers.empty() || !vehicle->gameObject().activeInHierarchy())
      continue;
    const float distance = Flat(vehicle->transform().position(), body.position());
    if (distance >= bestDistance) continue;
    const std::string& driver = row.passengers.front().name;
    int place = -1;
    if (driver.empty()) {
      if (drive) place = 0;
    } else if (ride && distance < kRideChoiceRange && IsPlayerOfTeam(driver, ownTeam)) {
      const physics::Rigidbody* rigidbody = vehicle->rigidbody();
      const bool parked = !rigidbody || rigidbody->velocity().magnitude() < 1.5f;
      for (int i = 1; parked && i < static_cast<int>(row.passengers.size()); ++i)
        if (row.passengers[static_cast<std::size_t>(i)].name.empty()) {
          place = i;
          break;
        }
    }
    if (place < 0) continue;
    best = vehicle;
    bestPlace = place;
    bestDistance = distance;
  }
  if (!best) return;
  vehicleUse_.goal = best;
  vehicleUse_.place = bestPlace;
  vehicleUse_.goalFor = 0;
  vehicleUse_.tapIn = 0;
  vehicleUse_.hiddenFor = 0;
}

bool Autopilot::GoToVehicle(engine::Transform& body, vx_VehicleManager& vehicle, float dt) {
  VehicleUse& use = vehicleUse_;
  use.goalFor += dt;
  if (use.goalFor > kGiveUpWalk || vehicle.isDestroyed()) return false;
  const VehicleStatusCheck* table = VehicleStatusCheck::Instance();
  if (!table || table->IsPassengerOnSeat(vehicle, use.place)) return false;
  // In the vehicle's enter zone the panel shows the free places: tap the chosen one.
  vx_VehicleUI* ui = vx_VehicleUI::Instance();
  if (ui && ui->vehicle.get() == &vehicle) {
    Input::SetStick(Vector2::zero());
    ReleaseTrigger();
    use.tapIn -= dt;
    if (!ui->enterButtonShown(use.place)) return (use.hiddenFor += dt) < kPlaceHiddenFor;
    use.hiddenFor = 0;
    if (use.tapIn <= 0) {
      ui->OnEnterClick(use.place);
      use.tapIn = kTapEvery;
    }
    return true;
  }
  if (!WalkTo(body, vehicle.transform().position(), 0.5f, true, dt)) return false;
  ReleaseTrigger();
  return true;
}

void Autopilot::DriveVehicle(engine::Transform& body, vx_VehicleManager& vehicle, Team ownTeam, float dt) {
  VehicleUse& use = vehicleUse_;
  Input::SetStick(Vector2::zero());
  ReleaseTrigger();
  vehicle::CarController* kit = vehicle.carController();
  if (!kit) {
    LeaveVehicle();
    return;
  }
  if (use.inFor == 0) {
    use.leaveAfter = Random::Range(15.0f, 35.0f);
    use.repathIn = 0;
    use.stuckFor = use.reverseFor = 0;
  }
  use.inFor += dt;
  const engine::Transform& car = vehicle.transform();
  const float speed = kit->speed();  // km/h, negative backwards
  if (use.inFor < kSetOffAfter || (use.inFor < kWaitForMates && MateNear(car.position(), ownTeam))) {
    kit->SetInput(0, 0, 1);
    return;
  }
  // Time to fight on foot, or the vehicle is about to blow up: stop and get out.
  const engine::Transform* target = target_.get();
  const bool targetClose = target && Flat(target->position(), car.position()) < 6.0f && Mathf::Abs(speed) < 8.0f;
  if (use.inFor > use.leaveAfter || vehicle.Health < kLowVehicleHealth || targetClose) {
    kit->SetInput(0, 0, 1);
    if (Mathf::Abs(speed) < 5.0f) LeaveVehicle();
    return;
  }
  // The way: along the mesh to the enemy seen, or to a point somewhere on the map.
  use.repathIn -= dt;
  while (!use.path.empty() && Flat(use.path.front(), car.position()) < kCornerReached) use.path.erase(use.path.begin());
  if (use.repathIn <= 0 || use.path.empty()) {
    use.repathIn = target ? 1.0f : 8.0f;
    Vector3 goal;
    bool haveGoal = false;
    nav::NavMeshHit hit;
    if (target) {
      goal = target->position();
      haveGoal = true;
    } else if (use.path.empty()) {
      const Vector2 offset = Random::insideUnitCircle() * kRoamRadius;
      haveGoal = nav::NavMesh::Of(body).SamplePosition(car.position() + Vector3{offset.x, 0, offset.y}, hit, 10.0f);
      goal = hit.position;
    }
    nav::NavMeshPath route;
    if (haveGoal && nav::NavMesh::Of(body).CalculatePath(car.position(), goal, route) && route.corners.size() > 1)
      use.path.assign(route.corners.begin() + 1, route.corners.end());
  }
  Vector3 aim = use.path.empty() ? car.position() + car.forward() : use.path.front();
  const bool ram = target && Flat(target->position(), car.position()) < kRamDistance;
  if (ram) aim = target->position();
  const Vector3 to = aim - car.position();
  const float angle = Mathf::DeltaAngle(YawOf(car.forward()), YawOf(to));
  float steering = Mathf::Clamp(angle / 35.0f, -1.0f, 1.0f);
  // Full speed at an enemy dead ahead (a hard hit is what hurts him); otherwise a pace the
  // turns of the way allow.
  const float pace = ram && Mathf::Abs(angle) < 15.0f ? 200.0f : (Mathf::Abs(angle) > 40.0f ? 20.0f : 45.0f);
  float throttle = speed < pace ? 1.0f : 0.0f;
  float brake = speed > pace + 10.0f ? 0.6f : 0.0f;
  if (Mathf::Abs(angle) > 100.0f && Mathf::Abs(speed) < 10.0f) {
    // The way lies behind: back round.
    throttle = -1;
    steering = -steering;
  }
  if (use.path.empty() && !target) throttle = 0, brake = 1;
  // Stuck against something: back off a little, steering the other way.
  use.stuckFor = throttle != 0 && Mathf::Abs(speed) < 2.0f ? use.stuckFor + dt : 0.0f;
  if (use.stuckFor > 1.5f) {
    use.reverseFor = 1.5f;
    use.stuckFor = 0;
  }
  if (use.reverseFor > 0) {
    use.reverseFor -= dt;
    throttle = -throttle;
    steering = -steering;
    brake = 0;
  }
  kit->SetInput(throttle, steering, brake);
}

void Autopilot::RideVehicle(engine::Transform& body, float dt) {
  VehicleUse& use = vehicleUse_;
  Input::SetStick(Vector2::zero());
  if (use.inFor == 0) use.leaveAfter = Random::Range(15.0f, 40.0f);
  use.inFor += dt;
  const vx_PlayerCar* seat = body.gameObject().GetComponent<vx_PlayerCar>();
  const vx_Passenger* passenger = seat ? seat->Passenger.get() : nullptr;
  const vx_VehicleManager* vehicle = passenger ? passenger->VehicleManager.get() : nullptr;
  const VehicleStatusCheck* table = VehicleStatusCheck::Instance();
  const bool driverGone = !vehicle || !table || !table->IsPassengerOnSeat(*vehicle, 0);
  if (use.inFor > use.leaveAfter || driverGone) {
    ReleaseTrigger();
    LeaveVehicle();
    return;
  }
  // Riding along, the passenger shoots at the enemies he sees.
  if (engine::Transform* target = target_.get()) {
    const Vector3 chest = target->position() + Vector3::up() * 1.2f;
    LookAt(body, chest, dt);
    PullTrigger(body, chest, false, dt);
  } else {
    ReleaseTrigger();
  }
}

void Autopilot::LeaveVehicle() {
  // The exit button, when the HUD shows it (it is up while the player sits in a vehicle).
  if (vx_VehicleUI* ui = vx_VehicleUI::Instance(); ui && ui->exitShown()) ui->OnExitClick();
  vehicleUse_.inFor = 0;
  vehicleUse_.path.clear();
  vehicleUse_.chooseIn = Random::Range(15.0f, 30.0f);
}
