// A vehicle's collisions on the arena's vehicle: the driver's device runs a player over and
// hurts him (credited to the driver, as a fall with a killer), hard impacts hurt the vehicle at
// most once in half a second, and nothing is evaluated for the vehicle's own colliders, for
// objects tagged "NonDamage", on a passenger's device, or while no one drives.
#include "match_fixture.h"

#include "combat/player_damage_manager.h"
#include "platform/engine/game_object.h"
#include "platform/physics/collider.h"
#include "platform/physics/collision.h"
#include "platform/physics/rigidbody.h"
#include "platform/vehicle/car_controller.h"
#include "vehicles/passenger.h"
#include "vehicles/player_car.h"
#include "vehicles/vehicle_collision.h"
#include "vehicles/vehicle_manager.h"
#include "vehicles/vehicle_ui.h"

namespace scenario {
namespace {

using engine::Vector3;

class VehicleCollisions : public MatchFixture {
 protected:
  // Ann (Delta, master) and Bob (Delta too, so that he may ride along) past spawn protection.
  void SetUp() override {
    ann = &AddArenaDevice("Ann");
    bob = &AddArenaDevice("Bob");
    StartMatch(*ann, *bob, TeamRoom("TDM", 600, 0), 1, 1);
    Seconds(4);
  }

  // A device whose arena has its vehicle, parked from the map's placement as a match does.
  engine::Device& AddArenaDevice(const std::string& nick) {
    engine::Device& device = AddDevice(nick);
    On(device, [&] {
      device.scenes().RegisterScene(kScene, [](engine::Scene& scene) {
        static const map::MapData arena = ArenaWithItsVehicle();
        BuildMatchScene(scene, arena);
      });
    });
    return device;
  }

  vx_VehicleManager& Vehicle(engine::Device& d) { return *Find<vx_VehicleManager>(d); }
  vx_VehicleCollision& Collision(engine::Device& d) { return *Find<vx_VehicleCollision>(d); }
  vx_PlayerDamageManager& Body(engine::Device& d) {
    return *On(d, [&] { return Manager(d).OurPlayer->GetComponent<vx_PlayerDamageManager>(); });
  }

  void Drive(engine::Device& driver) {
    On(driver, [&] { Vehicle(driver).OnEnter(); });
    ASSERT_TRUE(Until([&] { return Vehicle(driver).isPlayerIn(); }, 200));
  }

  // A contact of the vehicle on `device` with `other`, at an impact speed, from the side.
  void Touch(engine::Device& device, physics::Collider& other, float impactSpeed, Vector3 normal = {1, 0, 0}) {
    On(device, [&] {
      physics::Collision c;
      c.collider = &other;
      c.gameObject = &other.gameObject();
      c.transform = &other.transform();
      c.relativeVelocity = {impactSpeed, 0, 0};
      c.contacts.push_back({other.transform().position(), normal, -0.01f, nullptr, &other});
      Collision(device).OnCollisionEnter(c);
    });
  }

  int VehicleHealth(engine::Device& d) { return On(d, [&] { return Vehicle(d).Health; }); }

  engine::Device* ann = nullptr;
  engine::Device* bob = nullptr;
};

TEST_F(VehicleCollisions, TheDriverRunsAPlayerOverAndTheDamageIsHis) {
  Drive(*ann);
  // Bob stands 12 m ahead of the vehicle; Ann drives straight at him.
  const Vector3 ahead = On(*ann, [&] {
    const engine::Transform& car = Vehicle(*ann).transform();
    return car.position() + car.forward() * 12.0f;
  });
  On(*bob, [&] { Manager(*bob).OurPlayer->transform().SetPosition({ahead.x, 0.1f, ahead.z}); });
  Seconds(0.5f);
  On(*ann, [&] { Vehicle(*ann).carController()->SetInput(1, 0, 0); });
  // The kit drives from the physics step with what the thumbs last gave it.
    ASSERT_TRUE(Until([&] { return Body(*bob).health < 100 || Body(*bob).dead; }, 300)) << "never hit";
  EXPECT_EQ(Body(*bob).m_LastShot, "Ann") << "a run-over is the driver's";
  const float taken = 100 - Body(*bob).health;
  // The vehicle goes faster than 1 m/s, so the player is hurt, by an impact of a few m/s.
  EXPECT_GT(taken, 1.0f);
  EXPECT_LT(taken, 100.0f);
  // Bob is one root object of the queue: touching him again in the next second does nothing.
  engine::GameObject* bobOnAnn = On(*ann, [&] {
    for (engine::GameObject* body : engine::GameObject::FindGameObjectsWithTag("Remote")) return body;
    return static_cast<engine::GameObject*>(nullptr);
  });
  ASSERT_NE(bobOnAnn, nullptr);
  const float before = Body(*bob).health;
  Touch(*ann, *On(*ann, [&] { return bobOnAnn->GetComponentInChildren<physics::Collider>(); }), 30);
  Seconds(0.3f);
  EXPECT_EQ(Body(*bob).health, before);
}

TEST_F(VehicleCollisions, HardImpactsHurtTheVehicleOnceInHalfASecond) {
  Drive(*ann);
  const auto wall = [&](const char* name) {
    return On(*ann, [&] {
      engine::GameObject& w = engine::GameObject::Create(name);
      w.transform().SetPosition({0, 50, 0});
      return &w.AddComponent<physics::BoxCollider>();
    });
  };
  physics::Collider *first = wall("First"), *second = wall("Second"), *third = wall("Third"), *ground = wall("Ground");
  const int full = VehicleHealth(*ann);
  // Head-on at 21: 31.5 damage, the vehicle is asked to lose 2, and 0.45 × 2 floors to 0.
  Touch(*ann, *first, 21);
  Seconds(0.6f);
  EXPECT_EQ(VehicleHealth(*ann), full);
  // Head-on at 60: asked 6, loses floor(2.7) = 2 on every device; another wall 0.3 s later
  // does nothing, a third 0.6 s after the first hurts again.
  Touch(*ann, *second, 60);
  Seconds(0.3f);
  Touch(*ann, *third, 60);
  Seconds(0.3f);
  EXPECT_EQ(VehicleHealth(*ann), full - 2);
  EXPECT_EQ(VehicleHealth(*bob), full - 2);
  Touch(*ann, *ground, 60);
  Seconds(0.3f);
  EXPECT_EQ(VehicleHealth(*ann), full - 4);
  // Landing at 40 (the ground pushes the vehicle up): the threshold is 44, nothing happens; at
  // 45 it hurts.
  Seconds(1.2f);
  Touch(*ann, *ground, 40, {0, 1, 0});
  Seconds(0.6f);
  EXPECT_EQ(VehicleHealth(*ann), full - 4);
  Seconds(1.2f);
  Touch(*ann, *ground, 45, {0, 1, 0});
  Seconds(0.3f);
  EXPECT_EQ(VehicleHealth(*ann), full - 4 - 1) << "asked 4, loses floor(1.8)";
}

TEST_F(VehicleCollisions, NothingIsEvaluatedForOwnPartsNonDamageAPassengerOrNoDriver) {
  physics::Collider& prop = *On(*ann, [&] {
    engine::GameObject& p = engine::GameObject::Create("Barrel");
    p.SetTag(vx_VehicleCollision::kNonDamageTag);
    p.transform().SetPosition({0, 50, 0});
    return &p.AddComponent<physics::BoxCollider>();
  });
  physics::Collider& ownBody = *On(*ann, [&] { return Vehicle(*ann).GetComponent<physics::Collider>(); });
  // Nobody drives: nothing is evaluated.
  Touch(*ann, prop, 60);
  EXPECT_TRUE(Collision(*ann).cols().empty());
  Drive(*ann);
  Touch(*ann, prop, 60);
  Touch(*ann, ownBody, 60);
  EXPECT_TRUE(Collision(*ann).cols().empty());
  // Cid (Delta too) joins and rides along; his device evaluates nothing, whatever his copy of
  // the vehicle touches.
  engine::Device& third = AddArenaDevice("Cid");
  engine::Device* cid = &third;
  Enter(*cid);
  Step(10);
  JoinTeam(*cid, 1);
  ASSERT_TRUE(Until([&] { return Manager(*cid).OurPlayer.get() != nullptr; }, 400));
  Seconds(4);
  On(*cid, [&] {
    const engine::Transform& car = Vehicle(*cid).transform();
    Manager(*cid).OurPlayer->transform().SetPosition(car.position() + car.right() * 2.5f - Vector3{0, 0.9f, 0});
  });
  ASSERT_TRUE(Until([&] { return On(*cid, [&] { return vx_VehicleUI::Instance()->enterButtonShown(1); }); }, 100));
  On(*cid, [&] { vx_VehicleUI::Instance()->OnEnterClick(1); });
  ASSERT_TRUE(Until([&] { return On(*cid, [&] { return Manager(*cid).OurPlayer->GetComponent<vx_PlayerCar>()->isPassenger; }); }, 200));
  physics::Collider& wallOnCid = *On(*cid, [&] {
    engine::GameObject& w = engine::GameObject::Create("Wall");
    w.transform().SetPosition({0, 50, 0});
    return &w.AddComponent<physics::BoxCollider>();
  });
  const int full = VehicleHealth(*cid);
  Touch(*cid, wallOnCid, 60);
  Seconds(0.5f);
  EXPECT_TRUE(Collision(*cid).cols().empty());
  EXPECT_EQ(VehicleHealth(*cid), full);
  EXPECT_EQ(VehicleHealth(*ann), full);
}

}  // namespace
}  // namespace scenario
