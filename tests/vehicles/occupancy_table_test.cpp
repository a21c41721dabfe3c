// The occupancy table on vehicles built from the shipped kinds, off line (no room).
#include <gtest/gtest.h>

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/physics/rigidbody.h"
#include "vehicles/passenger.h"
#include "vehicles/vehicle_kind.h"
#include "vehicles/vehicle_manager.h"
#include "vehicles/vehicle_status_check.h"

namespace {

using Entry = VehicleStatusCheck::PassengerProperties;

// Checks the occupancy table in a scene that holds the table and one vehicle of each shipped kind.
// Entry 0 of a vehicle's row is the driver and passenger seat n is entry n + 1, a shift the tests
// keep crossing. Driver and Passenger write an occupant into a row, and GetEmpty,
// IsPassengerOnSeat and GetVehicle read the rows back. MayGrant and Reserve cover the gap between
// a granted place and the event that fills it. A separate test loads the kinds from their data
// files and compares a spawned vehicle with the kind it came from.
class OccupancyTable : public ::testing::Test {
 protected:
  OccupancyTable() {
    engine::DeviceOptions options;
    options.dataDir = VXFPS_DATA_DIR;
    device_ = std::make_unique<engine::Device>(options);
    // ActiveScene() takes no device, so the scope has to be in place before the scene is asked
    // for.
    scope_ = std::make_unique<engine::DeviceScope>(*device_);
    engine::Scene& scene = engine::ActiveScene();
    // The tests find a row for each vehicle although the fixture never adds one, so the table is
    // put in the scene ahead of the spawns.
    table = &scene.CreateGameObject("MatchObject").AddComponent<VehicleStatusCheck>();
    light = SpawnVehicle(scene, "Light", {0, 1, 0}, engine::Quaternion::identity(), VehicleViewIds::kFirstViewId);
    heavy = SpawnVehicle(scene, "Heavy", {10, 1, 0}, engine::Quaternion::identity(), VehicleViewIds::kFirstViewId + 1);
  }
  vx_Passenger& SeatsOf(vx_VehicleManager* vm) { return *vm->passenger(); }

  // Members are destroyed in reverse order, so the scope goes before the device it refers to. The
  // raw pointers below own nothing.
  std::unique_ptr<engine::Device> device_;
  std::unique_ptr<engine::DeviceScope> scope_;
  VehicleStatusCheck* table = nullptr;
  vx_VehicleManager* light = nullptr;
  vx_VehicleManager* heavy = nullptr;
};

TEST_F(OccupancyTable, RowsFollowTheKindsSeats) {
  ASSERT_TRUE(light && heavy);
  ASSERT_EQ(table->vehs.size(), 2u);
  EXPECT_EQ(table->Status(*light)->passengers.size(), 2u);
  EXPECT_EQ(table->Status(*heavy)->passengers.size(), 4u) << "3 passenger seats and the driver";
  EXPECT_EQ(table->GetEmpty(*heavy, Team::Recon), (std::vector<int>{0, 1, 2, 3}));
  // Heavy's entries run from 0 to 3; an index on either side of that range answers false.
  EXPECT_FALSE(table->IsPassengerOnSeat(*heavy, 4));
  EXPECT_FALSE(table->IsPassengerOnSeat(*heavy, -1));
}

TEST_F(OccupancyTable, AnEnemyInsideBlocksEveryPlace) {
  table->Passenger(SeatsOf(heavy), "recon1", Team::Recon, 1);
  EXPECT_TRUE(table->IsPassengerOnSeat(*heavy, 2)) << "seat 1 is entry 2";
  // The team handed to GetEmpty is the one whose presence closes the vehicle. For a Delta player
  // that is Recon, so recon1 leaves no place; for a Recon player only the taken entry 2 drops out.
  EXPECT_EQ(table->GetEmpty(*heavy, vx_VehicleManager::OtherTeam(Team::Delta)), std::vector<int>{});
  EXPECT_EQ(table->GetEmpty(*heavy, vx_VehicleManager::OtherTeam(Team::Recon)), (std::vector<int>{0, 1, 3}));
  // Free-for-all: everyone is All, so any occupant blocks everybody else.
  table->Driver(*light, "solo", Team::All);
  EXPECT_EQ(table->GetEmpty(*light, vx_VehicleManager::OtherTeam(Team::All)), std::vector<int>{});
  // A player without a team is blocked only by occupants of team All.
  EXPECT_EQ(table->GetEmpty(*heavy, vx_VehicleManager::OtherTeam(Team::None)), (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(table->GetEmpty(*light, vx_VehicleManager::OtherTeam(Team::None)), std::vector<int>{});
}

TEST_F(OccupancyTable, APlayerWhoLeavesIsClearedEverywhere) {
  table->Driver(*light, "anna", Team::Delta);
  // This flag and isOcuped below are set by hand, so that CheckAll has vehicle and seat state to
  // clear besides the table's entries.
  light->RemoteInVehicle = true;
  table->Passenger(SeatsOf(heavy), "anna", Team::Delta, 1);
  SeatsOf(heavy).Seats[1].isOcuped = true;
  table->Passenger(SeatsOf(heavy), "ben", Team::Delta, 0);

  // 7 is neither a found entry nor the -1 of a failed search, so the checks prove that GetVehicle
  // writes the index.
  int index = 7;
  EXPECT_EQ(table->GetVehicle("anna", index), light);
  EXPECT_EQ(index, 0);
  table->CheckAll("anna");
  EXPECT_FALSE(light->RemoteInVehicle);
  EXPECT_FALSE(table->IsPassengerOnSeat(*light, 0));
  EXPECT_FALSE(table->IsPassengerOnSeat(*heavy, 2));
  EXPECT_FALSE(SeatsOf(heavy).isSeatOcuped(1)) << "seat 1 freed with entry 2";
  EXPECT_TRUE(table->IsPassengerOnSeat(*heavy, 1)) << "others stay";
  EXPECT_EQ(table->GetVehicle("anna", index), nullptr);
  EXPECT_EQ(index, -1);
}

TEST_F(OccupancyTable, TheMasterDoesNotGrantAPlaceTwice) {
  EXPECT_TRUE(table->MayGrant(*light, 0, "anna", Team::Delta));
  table->Reserve(*light, 0, "anna", Team::Delta);
  EXPECT_FALSE(table->MayGrant(*light, 0, "ben", Team::Delta)) << "granted to anna, her event not yet here";
  EXPECT_TRUE(table->MayGrant(*light, 0, "anna", Team::Delta)) << "asking again is fine";
  EXPECT_TRUE(table->MayGrant(*light, 1, "ben", Team::Delta));
  // The reservation is for entry 0 and carl asks for entry 1: like an occupant, a reservation
  // holds off the other team from the whole vehicle.
  EXPECT_FALSE(table->MayGrant(*light, 1, "carl", Team::Recon)) << "an enemy holds the reservation";
  table->Driver(*light, "anna", Team::Delta);  // her event ends the reservation
  // Without this second event anna would still be the driver, and ben would be refused for that
  // reason.
  table->Driver(*light, "", Team::None);
  EXPECT_TRUE(table->MayGrant(*light, 0, "ben", Team::Delta));
  // A reservation that never turns into an event runs out.
  table->Reserve(*light, 0, "anna", Team::Delta);
  // 200 steps of 0.02 s make 4 s, by which time the reservation must have lapsed.
  for (int i = 0; i < 200; ++i) device_->Step(0.02f);
  EXPECT_TRUE(table->MayGrant(*light, 0, "ben", Team::Delta));
}

}  // namespace

namespace {

TEST(VehicleKinds, TheShippedKindsReadFromTheirFiles) {
  engine::DeviceOptions options;
  options.dataDir = VXFPS_DATA_DIR;
  engine::Device device(options);
  engine::DeviceScope scope(device);
  EXPECT_EQ(VehicleKindIds(), (std::vector<std::string>{"Heavy", "Light"}));
  const std::optional<VehicleKind> light = LoadVehicleKind("Light");
  const std::optional<VehicleKind> heavy = LoadVehicleKind("Heavy");
  ASSERT_TRUE(light && heavy);
  // A kind lists passenger seats only. The driver is extra, which is why these 1 and 3 seats
  // become rows of 2 and 4 entries.
  EXPECT_EQ(light->passengers.size(), 1u);
  EXPECT_EQ(heavy->passengers.size(), 3u);
  EXPECT_GT(heavy->mass, light->mass);
  EXPECT_GT(heavy->health, light->health);
  EXPECT_EQ(light->initialHealth, light->health);

  engine::Scene& scene = engine::ActiveScene();
  vx_VehicleManager* spawned = SpawnVehicle(scene, *heavy, {0, 2, 0}, engine::Quaternion::identity(), 101);
  ASSERT_TRUE(spawned);
  EXPECT_EQ(spawned->Health, heavy->health);
  EXPECT_EQ(spawned->InitialHealth, heavy->initialHealth);
  EXPECT_EQ(spawned->RespawnIn, heavy->respawnIn);
  EXPECT_FLOAT_EQ(spawned->rigidbody()->mass(), heavy->mass);
  EXPECT_EQ(spawned->passenger()->seatCount(), 3);
  EXPECT_EQ(spawned->gameObject().tag(), vx_VehicleManager::VehicleTag);

  EXPECT_FALSE(LoadVehicleKind("Hovercraft")) << "an unknown kind is logged and refused";
  EXPECT_EQ(SpawnVehicle(scene, "Hovercraft", {}, engine::Quaternion::identity(), 102), nullptr);
  EXPECT_EQ(SpawnVehicle(scene, *light, {}, engine::Quaternion::identity(), 7), nullptr) << "outside the vehicles' ids";
}

}  // namespace
