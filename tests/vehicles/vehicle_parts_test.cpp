// A vehicle's own parts on one device with no room: damage and destruction, the HUD's buttons
// and texts, and the state stream's records and how a copy follows them.
#include <gtest/gtest.h>

#include <memory>

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/transform.h"
#include "platform/net/network_object.h"
#include "platform/net/rpc_args.h"
#include "platform/vehicle/car_controller.h"
#include "vehicles/network_car.h"
#include "vehicles/passenger.h"
#include "vehicles/vehicle_kind.h"
#include "vehicles/vehicle_manager.h"
#include "vehicles/vehicle_status_check.h"
#include "vehicles/vehicle_ui.h"

namespace {

using engine::Quaternion;
using engine::Vector3;

// Drives one heavy and one light vehicle, the occupancy table and the HUD in a single scene,
// mostly by calling their methods directly and reading the result. Damage tests go through
// SetVehicleDamage, HUD tests through the enter detector and button clicks. The stream tests let
// one vehicle write its records and the other read them, or hand a state straight to Receive.
// Receive takes in a state and Follow then moves the copy towards it, so a test can look at the
// vehicle between the two. The wheels' component exists only after a first device step.
class VehicleParts : public ::testing::Test {
 protected:
  VehicleParts() {
    engine::DeviceOptions options;
    options.dataDir = VXFPS_DATA_DIR;
    device_ = std::make_unique<engine::Device>(options);
    scope_ = std::make_unique<engine::DeviceScope>(*device_);
    engine::Scene& scene = engine::ActiveScene();
    table = &scene.CreateGameObject("MatchObject").AddComponent<VehicleStatusCheck>();
    ui = &scene.CreateGameObject("HUD").AddComponent<vx_VehicleUI>();
    heavy = SpawnVehicle(scene, "Heavy", {0, 1.5f, 0}, Quaternion::identity(), VehicleViewIds::kFirstViewId);
    light = SpawnVehicle(scene, "Light", {20, 1, 0}, Quaternion::identity(), VehicleViewIds::kFirstViewId + 1);
  }

  // The scope is declared after the device so that it is destroyed first. The table, HUD and
  // vehicles are plain pointers into the scene and are not freed here.
  std::unique_ptr<engine::Device> device_;
  std::unique_ptr<engine::DeviceScope> scope_;
  VehicleStatusCheck* table = nullptr;
  vx_VehicleUI* ui = nullptr;
  vx_VehicleManager* heavy = nullptr;
  vx_VehicleManager* light = nullptr;
};

TEST_F(VehicleParts, DamageIsScaledByTheMultiplierAndRoundedDown) {
  struct Case {
    int health;
    float multiplier;
    int damage;
    int healthAfter;
    bool destroyed;
  };
  const Case cases[] = {
      {200, 0.45f, 10, 196, false},  // floor(4.5) = 4
      {200, 0.45f, 2, 200, false},   // floor(0.9) = 0
      {200, 0.45f, 0, 200, false},
      {200, 0.45f, -50, 200, false},  // negative damage does not heal
      {9, 1.0f, 9, 0, true},          // exactly 0 destroys
      {9, 1.0f, 8, 1, false},
      {4, 0.45f, 1000, 0, true},      // below 0 is held at 0
  };
  for (const Case& c : cases) {
    // A row that destroys the vehicle leaves its object inactive, and all rows share one vehicle.
    // Switching it on and setting the health again gives the next row a live vehicle: the row
    // after "exactly 0" expects isDestroyed() to be false.
    light->gameObject().SetActive(true);
    light->SyncHealth(c.health, net::MessageInfo{});
    light->DamageMultiplier = c.multiplier;
    // The multiplier is applied before rounding. In the first row 10 × 0.45 = 4.5 becomes 4 and
    // 200 falls to 196; in the last, 450 against a health of 4 stops at 0.
    light->SetVehicleDamage(c.damage);
    EXPECT_EQ(light->Health, c.healthAfter) << c.health << " hit by " << c.damage;
    EXPECT_EQ(light->isDestroyed(), c.destroyed) << c.health << " hit by " << c.damage;
    EXPECT_EQ(light->gameObject().activeSelf(), !c.destroyed) << c.health << " hit by " << c.damage;
  }
  // Relies on the last row having destroyed the vehicle, so a row added to the table belongs
  // before it.
  light->SetVehicleDamage(10);
  EXPECT_EQ(light->Health, 0) << "a wreck takes no more damage";
}

TEST_F(VehicleParts, TheHudShowsHealthWithinItsRangeAndTheSpeedWithoutDecimals) {
  // Health itself accepts values outside the range; ShownHealth limits them to 0 to 1000 when it
  // is read.
  light->Health = 5000;
  EXPECT_EQ(light->ShownHealth(), 1000);
  light->Health = -3;
  EXPECT_EQ(light->ShownHealth(), 0);
  ui->SetHealth(150);
  EXPECT_EQ(ui->VehicleHealthText->text, "150\n<size=14> VEHICLE HEALTH</size>");
  // The speed is rounded to the nearest whole number, not cut off: 47.6 shows as 48.
  ui->UpdateSpeedometer(47.6f);
  EXPECT_EQ(ui->SpeedometerText->text, "48<size=14>\nK/H</size>");
}

TEST_F(VehicleParts, EnterButtonsFollowTheFreePlaces) {
  heavy->OnEnterDetector();
  EXPECT_TRUE(ui->enterPanelShown());
  // The loop runs over all the HUD's buttons, so those beyond the vehicle's own places 0 to 3 must
  // be hidden too.
  for (int place = 0; place < vx_VehicleUI::kMaxPlaces; ++place)
    EXPECT_EQ(ui->enterButtonShown(place), place <= 3) << "driver and three passenger seats: " << place;
  EXPECT_EQ(ui->vehicle.get(), heavy);
  EXPECT_EQ(ui->ps.get(), heavy->passenger());

  // Button 2 asks for passenger seat 1.
  ui->OnEnterClick(2);
  EXPECT_EQ(heavy->passenger()->SeatTriggerID, 1);
  // The HUD keeps the place number, 2, while the vehicle's passenger part gets the seat number, 1.
  // Place 0 is the driver, hence the difference of one.
  EXPECT_EQ(ui->currentSeat, 2);
  EXPECT_FALSE(ui->enterPanelShown());

  // A light vehicle with its driver seat taken shows the passenger button only.
  table->Driver(*light, "anna", Team::Delta);
  // The detector runs again after each change to the table, so the buttons are worked out from the
  // new occupancy. Anna's team is Delta, which does not close the vehicle to a local player of
  // team All.
  light->OnEnterDetector();
  EXPECT_FALSE(ui->enterButtonShown(0));
  EXPECT_TRUE(ui->enterButtonShown(1));
  // With an occupant of the other team (off line the local team is All) nothing shows.
  table->Passenger(*light->passenger(), "zed", Team::All, 0);
  light->OnEnterDetector();
  EXPECT_FALSE(ui->enterPanelShown());
}

TEST_F(VehicleParts, AnExitPressWithNoPlaceOnlyHidesTheEnterPanel) {
  heavy->OnEnterDetector();
  // -1 stands for sitting nowhere. The panel goes away, but the HUD keeps its vehicle and
  // passenger part.
  ui->currentSeat = -1;
  ui->OnExitClick();
  EXPECT_FALSE(ui->enterPanelShown());
  EXPECT_EQ(ui->vehicle.get(), heavy);
  EXPECT_EQ(ui->ps.get(), heavy->passenger());
  EXPECT_EQ(ui->currentSeat, -1);
  // Without a vehicle on the HUD and sitting nowhere, an exit press does nothing.
  ui->vehicle = nullptr;
  ui->OnExitClick();
  EXPECT_EQ(ui->currentSeat, -1);
}

// ---------------------------------------------------------------- the stream

TEST_F(VehicleParts, TheOwnerWritesChassisThenWheelsInTheirOrder) {
  device_->Step(0.02f);  // Start adds the wheels' part
  auto* wheels = heavy->GetComponent<NetworkWheels>();
  ASSERT_TRUE(wheels);
  // Each wheel gets its own angle, so two wheels swapped in the stream would fail the checks
  // below.
  wheels->FL->SetLocalRotation(Quaternion::Euler(10, 0, 0));
  wheels->FR->SetLocalRotation(Quaternion::Euler(20, 0, 0));
  wheels->RL->SetLocalRotation(Quaternion::Euler(30, 0, 0));
  wheels->RR->SetLocalRotation(Quaternion::Euler(40, 0, 0));
  net::Stream stream(true);
  // Both components write to the same stream, one after the other: the chassis fills values 0 to 3
  // and the wheels 4 to 9. Swapping the calls would shift every index checked below.
  heavy->GetComponent<NetworkCar>()->OnSerializeView(stream, net::MessageInfo{});
  wheels->OnSerializeView(stream, net::MessageInfo{});
  const std::vector<net::Value>& v = stream.values();
  ASSERT_EQ(v.size(), 10u);
  EXPECT_EQ(net::ToEngine(v[0].AsVector3()), heavy->transform().position());
  EXPECT_EQ(net::ToEngine(v[1].AsQuaternion()), heavy->transform().rotation());
  EXPECT_TRUE(v[2].is(net::ValueType::Vector3)) << "velocity";
  EXPECT_TRUE(v[3].is(net::ValueType::Float)) << "engine RPM";
  EXPECT_EQ(net::ToEngine(v[4].AsQuaternion()), Quaternion::Euler(10, 0, 0)) << "front left";
  EXPECT_EQ(net::ToEngine(v[5].AsQuaternion()), Quaternion::Euler(20, 0, 0)) << "front right";
  EXPECT_EQ(net::ToEngine(v[6].AsQuaternion()), Quaternion::Euler(30, 0, 0)) << "rear left";
  EXPECT_EQ(net::ToEngine(v[7].AsQuaternion()), Quaternion::Euler(40, 0, 0)) << "rear right";
  // Heights are sent once per axle, taken from the left wheel, so four rotations and two heights
  // make the wheels' six values.
  EXPECT_FLOAT_EQ(v[8].AsFloat(), wheels->FL->localPosition().y);
  EXPECT_FLOAT_EQ(v[9].AsFloat(), wheels->RL->localPosition().y);

  // A reader stores them in the same order.
  auto* copyWheels = light->GetComponent<NetworkWheels>();
  ASSERT_TRUE(copyWheels);
  net::Stream read(stream.values());
  // The wheels read on from where the chassis stopped, so the reading calls must keep the writing
  // order.
  light->GetComponent<NetworkCar>()->OnSerializeView(read, net::MessageInfo{});
  copyWheels->OnSerializeView(read, net::MessageInfo{});
  EXPECT_EQ(light->GetComponent<NetworkCar>()->networkPos, heavy->transform().position());
  EXPECT_EQ(copyWheels->rrWheelRot, Quaternion::Euler(40, 0, 0));
  EXPECT_FLOAT_EQ(copyWheels->rearY, wheels->RL->localPosition().y);
}

TEST_F(VehicleParts, ACopySnapsOverFourMetresAndBlendsBelow) {
  NetworkCar& car = *light->GetComponent<NetworkCar>();
  const Vector3 at = light->transform().position();
  const Vector3 far = at + Vector3{5, 0, 0};
  car.Receive(far, Quaternion::identity(), Vector3::zero(), 0);
  EXPECT_EQ(light->transform().position(), far) << "5 m away: moved at once";
  // Read again because the snap has just moved the vehicle; the next offset of 3.9 m has to count
  // from the new place.
  const Vector3 here = light->transform().position();
  const Vector3 near = here + Vector3{3.9f, 0, 0};
  car.Receive(near, Quaternion::identity(), Vector3::zero(), 0);
  EXPECT_EQ(light->transform().position(), here) << "3.9 m away: blended";
  // Receive left the vehicle where it was. One Follow step must move it part of the way, without
  // reaching the target.
  car.Follow(0.02f);
  EXPECT_GT(light->transform().position().x, here.x);
  EXPECT_LT(light->transform().position().x, here.x + 3.9f);
}

TEST_F(VehicleParts, TheBlendingRateFollowsTheSpeedWithinItsBounds) {
  NetworkCar& car = *light->GetComponent<NetworkCar>();
  // Sending the vehicle's own position keeps the distance at zero, so only the velocity matters. A
  // speed of 30 is held at 20, standing still gives 6, and 12 lies between the bounds and is used
  // as it is.
  car.Receive(light->transform().position(), Quaternion::identity(), {0, 0, 30}, 0);
  EXPECT_FLOAT_EQ(car.chassisInterpolationSpeed, 20);
  car.Receive(light->transform().position(), Quaternion::identity(), Vector3::zero(), 0);
  EXPECT_FLOAT_EQ(car.chassisInterpolationSpeed, 6);
  car.Receive(light->transform().position(), Quaternion::identity(), {0, 0, 12}, 0);
  EXPECT_FLOAT_EQ(car.chassisInterpolationSpeed, 12);
}

TEST_F(VehicleParts, ACopyFreezesWhenThePacketsStop) {
  NetworkCar& car = *light->GetComponent<NetworkCar>();
  // The last state received has a speed of 10, so a copy that went on following it would still be
  // moving.
  car.Receive(light->transform().position(), Quaternion::identity(), {0, 0, 10}, 0);
  for (int i = 0; i < 50; ++i) device_->Step(0.02f);  // one second without a packet
  // Taken after the silent second, since the vehicle may move before the packets count as stopped.
  // Only the Follow call after it must change nothing.
  const Vector3 frozen = light->transform().position();
  car.Follow(0.02f);
  EXPECT_EQ(light->transform().position(), frozen);
}

TEST_F(VehicleParts, ExtraRearWheelsTurnLikeTheRearLeftWheel) {
  device_->Step(0.02f);
  auto* wheels = light->GetComponent<NetworkWheels>();
  ASSERT_TRUE(wheels);
  engine::GameObject& extra = engine::ActiveScene().CreateGameObject("ExtraWheel");
  // With false the local pose is kept as it is, so the height checked below is relative to the
  // vehicle.
  extra.transform().SetParent(&light->transform(), false);
  wheels->additionalRearWheels.emplace_back(&extra.transform());
  // The targets are set directly instead of through a stream. The stream has no record for extra
  // wheels; they take the rear left rotation and the rear height.
  wheels->rlWheelRot = Quaternion::Euler(90, 0, 0);
  wheels->rearY = -0.3f;
  // Rotation is blended, so 100 steps of 0.02 s (2 s) bring it to within one degree, while the
  // height is expected to match exactly.
  for (int i = 0; i < 100; ++i) wheels->Follow(0.02f);
  EXPECT_LT(Quaternion::Angle(extra.transform().localRotation(), Quaternion::Euler(90, 0, 0)), 1.0f);
  EXPECT_FLOAT_EQ(extra.transform().localPosition().y, -0.3f);
  EXPECT_LT(Quaternion::Angle(wheels->RL->localRotation(), Quaternion::Euler(90, 0, 0)), 1.0f);
}

}  // namespace

namespace {

TEST_F(VehicleParts, AStreamFromAnotherThanTheControllerIsIgnored) {
  net::Stream stream(true);
  heavy->GetComponent<NetworkCar>()->OnSerializeView(stream, net::MessageInfo{});
  NetworkCar& copy = *light->GetComponent<NetworkCar>();
  net::Stream forged(stream.values());
  net::MessageInfo stranger;
  // An untouched MessageInfo is accepted in the stream test above, so the sender is what makes the
  // difference here.
  stranger.senderActor = 7;  // not the vehicle's controller
  copy.OnSerializeView(forged, stranger);
  EXPECT_FALSE(copy.receivedAny());
  // Heavy stands at a height of about 1.5, so its record is not zero; a zero networkPos shows that
  // nothing was stored.
  EXPECT_EQ(copy.networkPos, Vector3::zero());
}

}  // namespace
