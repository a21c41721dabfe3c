// Vehicles across devices: the master arbitrates the driver seat, passengers ride along with
// the driver's stream, an explosion kills everyone inside once and the vehicle comes back
// empty, late joiners see who sits where, and a driver who leaves frees his vehicle.
#include "match_fixture.h"

#include <algorithm>
#include <deque>
#include <tuple>

#include "combat/kill_feed.h"
#include "match/flag_info.h"
#include "combat/player_damage_manager.h"
#include "match/player_properties.h"
#include "platform/engine/animator.h"
#include "platform/physics/rigidbody.h"
#include "platform/vehicle/car_controller.h"
#include "vehicles/passenger.h"
#include "vehicles/player_car.h"
#include "vehicles/vehicle_kind.h"
#include "vehicles/vehicle_manager.h"
#include "vehicles/vehicle_status_check.h"
#include "vehicles/vehicle_ui.h"

namespace scenario {
namespace {

using engine::Vector3;

// Open ground of the arena: the light one facing south at x = 11, the heavy one facing east.
void AddArenaVehicles(engine::Scene& scene) {
  // The view ids are fixed here and not handed out at run time. Each device builds its own scene,
  // and messages about a vehicle find the same one on another device only if both gave it the same
  // id.
  SpawnVehicle(scene, "Light", {11, 1, 10}, engine::Quaternion::Euler(0, 180, 0), VehicleViewIds::kFirstViewId);
  SpawnVehicle(scene, "Heavy", {2, 1.5f, -15}, engine::Quaternion::Euler(0, 90, 0), VehicleViewIds::kFirstViewId + 1);
}

// Fixture for several devices that each hold their own copy of the two vehicles. A test adds
// devices, brings them into a running match with Start, acts on one device inside On, lets time
// pass with Seconds, and then compares what the devices show. Without that wait a change made on
// one device has not yet reached the others.
class Vehicles : public MatchFixture {
 protected:
  engine::Device& AddCarDevice(const std::string& nick) {
    engine::Device& device = AddDevice(nick);
    On(device, [&] {
      // The builder is only stored here and runs when the scene is built. Tests therefore add the
      // device before it enters the room, so that its arena already contains both vehicles.
      device.scenes().RegisterScene(kScene, [](engine::Scene& scene) {
        BuildMatchScene(scene, Arena());
        AddArenaVehicles(scene);
      });
    });
    return device;
  }
  // Players in the room, in their teams (1 Delta, 2 Recon), playing and spawned.
  void Start(const std::vector<std::pair<engine::Device*, int>>& players, const char* mode = "TDM") {
    for (auto& [device, team] : players) {
      // Only the first player listed brings room settings; the others pass an empty table and join
      // his room. That makes the order of the list matter: the tests put Ann first and rely on her
      // being the master.
      Enter(*device, players.front().first == device ? TeamRoom(mode, 600, 0) : net::Table{});
      Step(5);
    }
    Step(10);
    for (auto& [device, team] : players) {
      JoinTeam(*device, team);
      Step(5);  // each sees the teams as the one before left them
    }
    // The last player to enter is asked, so the start of the match must have reached him over the
    // network.
    ASSERT_TRUE(Until([&] { return Manager(*players.back().first).GameMatchState == MatchState::Playing; }));
    Seconds(3.5f);
    for (auto& [device, team] : players) {
      ASSERT_TRUE(Manager(*device).OurPlayer) << Client(*device).nickName();
      // The team is checked as well as the spawn, because the seat rules in the tests depend on
      // who is on whose side.
      ASSERT_EQ(static_cast<int>(Manager(*device).LocalPlayerTeam()), team) << Client(*device).nickName();
    }
    Seconds(3.5f);  // past spawn protection
  }

  vx_VehicleManager& Car(engine::Device& d, const char* kind) {
    return *On(d, [&]() -> vx_VehicleManager* {
      // The argument true includes inactive objects. A destroyed vehicle is deactivated, and the
      // tests still need to find it to check that it is a wreck.
      for (vx_VehicleManager* vm : engine::FindObjectsOfType<vx_VehicleManager>(true))
        if (vm->Kind == kind) return vm;
      // Throwing keeps the returned reference valid: a wrong kind ends the test here and no null
      // pointer is dereferenced.
      throw std::runtime_error("no vehicle");
    });
  }
  VehicleStatusCheck& Table(engine::Device& d) { return *Find<VehicleStatusCheck>(d); }
  std::string Entry(engine::Device& d, const char* kind, int index) {
    // Index 0 is the driver and index k + 1 is passenger seat k; an empty name means the place is
    // free. For example, the Heavy's seat 2 is entry 3. The index is not checked here, so callers
    // must stay within the vehicle's row.
    return Table(d).Status(Car(d, kind))->passengers[static_cast<size_t>(index)].name;
  }
  void AskToDrive(engine::Device& d, const char* kind) {
    // This only sends the request, without going through the enter zone or the HUD. The answer
    // comes from the master, so callers let time pass before they look at the seat.
    On(d, [&] { Car(d, kind).OnEnter(); });
  }
  // Through the HUD, as a player standing in the enter zone taps button `place`.
  void TapEnter(engine::Device& d, const char* kind, int place) {
    On(d, [&] {
      // The detector goes first because the click names only a place and not a vehicle.
      Car(d, kind).OnEnterDetector();
      vx_VehicleUI::Instance()->OnEnterClick(place);
    });
  }
  vx_PlayerDamageManager& Health(engine::Device& d) {
    return *On(d, [&] { return Manager(d).OurPlayer->GetComponent<vx_PlayerDamageManager>(); });
  }
  int DeathsOf(engine::Device& observer, const std::string& nick) {
    // The properties are read from the observer's own player list, so the result shows what has
    // reached that device and not what the player knows about himself.
    for (const net::Player* p : On(observer, [] { return net::PlayerList(); }))
      if (p->nickName == nick) return PlayerProperties::GetDeaths(*p);
    // A player who is not in the room gives -1, which cannot be mistaken for an expected count of
    // 0 or 1.
    return -1;
  }
};

TEST_F(Vehicles, TwoPlayersRaceForTheDriverSeatAndTheMasterGivesItToOne) {
  engine::Device& ann = AddCarDevice("Ann");
  engine::Device& bob = AddCarDevice("Bob");
  engine::Device& cid = AddCarDevice("Cid");
  Start({{&ann, 1}, {&bob, 2}, {&cid, 1}});

  AskToDrive(bob, "Light");
  // No step runs between the two requests, so neither device can know of the other's when it asks.
  // Only the master can settle it.
  AskToDrive(cid, "Light");
  EXPECT_TRUE(Health(bob).IsInvulnerable()) << "while the request is open";
  Seconds(1);

  const bool bobDrives = Car(bob, "Light").LocalInVehicle;
  const bool cidDrives = Car(cid, "Light").LocalInVehicle;
  // The two flags must differ, so this fails when both got the seat and also when neither did.
  // Which of them wins is left open, and the rest of the test follows the result.
  ASSERT_NE(bobDrives, cidDrives) << "exactly one of them drives";
  const std::string driver = bobDrives ? "Bob" : "Cid";
  for (engine::Device* d : {&ann, &bob, &cid}) EXPECT_EQ(Entry(*d, "Light", 0), driver) << Client(*d).nickName();
  engine::Device& loser = bobDrives ? cid : bob;
  // The protection given while a request is open must end with a refusal too, or the loser would
  // walk on unable to be hurt.
  EXPECT_FALSE(Health(loser).IsInvulnerable());
  EXPECT_FALSE(On(loser, [&] { return Manager(loser).OurPlayer->GetComponent<vx_PlayerCar>()->isInVehicle; }));
  engine::Device& winner = bobDrives ? bob : cid;
  EXPECT_TRUE(On(winner, [&] { return Car(winner, "Light").view()->isMine(); })) << "the driver owns the vehicle";
}

TEST_F(Vehicles, WalkingIntoTheEnterZoneShowsTheFreePlacesAndLeavingItHidesThem) {
  engine::Device& ann = AddCarDevice("Ann");
  engine::Device& bob = AddCarDevice("Bob");
  Start({{&ann, 1}, {&bob, 2}});
  const auto place = [&](engine::Device& d, Vector3 at) {
    On(d, [&] { Manager(d).OurPlayer->transform().SetPosition(at); });
    // The short wait lets the physics notice that the body has entered or left the zone.
    Seconds(0.3f);
  };
  const auto hud = [&](engine::Device& d) { return On(d, [] { return vx_VehicleUI::Instance(); }); };
  const Vector3 light = On(ann, [&] { return Car(ann, "Light").transform().position(); });
  place(ann, light + Vector3{-2.0f, -0.5f, 0});
  EXPECT_TRUE(On(ann, [&] { return hud(ann)->enterButtonShown(0) && hud(ann)->enterButtonShown(1); }));
  // The Light offers two places, the driver's and seat 0, so the button for a second passenger
  // stays hidden.
  EXPECT_FALSE(On(ann, [&] { return hud(ann)->enterButtonShown(2); }));
  EXPECT_FALSE(On(bob, [&] { return hud(bob)->enterPanelShown(); })) << "another player's body is not Bob's";
  // Ann's tap takes the driver seat; Bob, of the other team, then finds no place.
  On(ann, [&] { hud(ann)->OnEnterClick(0); });
  Seconds(0.5f);
  ASSERT_EQ(Entry(bob, "Light", 0), "Ann");
  place(bob, light + Vector3{2.0f, -0.5f, 0});
  EXPECT_FALSE(On(bob, [&] { return hud(bob)->enterPanelShown(); }));
  On(ann, [&] { hud(ann)->OnExitClick(); });
  Seconds(0.5f);
  place(bob, light + Vector3{2.5f, -0.5f, 0.5f});  // moving inside the zone: no new entry
  // Bob was in the zone before Ann got out, and his panel is filled on entry. He has to go out,
  // ten metres away, and come back for the free seat to be offered.
  place(bob, light + Vector3{10, 0, 0});
  place(bob, light + Vector3{2.0f, -0.5f, 0});
  EXPECT_TRUE(On(bob, [&] { return hud(bob)->enterButtonShown(0); })) << "free again";
  place(bob, light + Vector3{10, 0, 0});
  EXPECT_FALSE(On(bob, [&] { return hud(bob)->enterPanelShown(); }));
}

TEST_F(Vehicles, ARequestAnsweredForSomeoneElseOrNotByTheMasterIsIgnored) {
  engine::Device& ann = AddCarDevice("Ann");
  engine::Device& bob = AddCarDevice("Bob");
  Start({{&ann, 1}, {&bob, 2}});
  // Bob claims the driver seat for Ann, and tells himself the master said yes.
  On(bob, [&] {
    // Bob sends four messages that are not his to send: a request in Ann's name, a grant addressed
    // to himself, and two announcements that Ann has taken a place. The buffered ones are also
    // kept for players who join later, so accepting one would leave a lasting wrong entry.
    net::NetworkView* view = Car(bob, "Light").view();
    view->RPC(vx_VehicleManager::kMasterCheckCar, net::RpcTarget::MasterClient, std::string("Ann"), Team::Delta);
    view->RPC(vx_VehicleManager::kGetInCar, *net::LocalPlayer(), std::string("Bob"), true);
    view->RPC(vx_VehicleManager::kInAndOutEvent, net::RpcTarget::OthersBuffered, true, std::string("Ann"), Team::Delta);
    Manager(bob).OurPlayer->GetComponent<vx_PlayerCar>()->photonView()->RPC(
        vx_PlayerCar::kRpcPassengerEvent, net::RpcTarget::OthersBuffered, true, 0, Car(bob, "Light").view()->viewId(),
        std::string("Ann"), Team::Delta);
  });
  // The messages get a full second to arrive before Ann makes a real request, so that her entry
  // afterwards comes from that request.
  Seconds(1);
  // Ann drives; Bob of the other team asks for her passenger seat naming her team.
  AskToDrive(ann, "Light");
  On(bob, [&] {
    // The request names Delta, but Bob joined team 2. The master has to go by the team the room
    // holds for the sender and not by the one in the message.
    Car(bob, "Light").passenger()->SeatTriggerID = 0;
    Car(bob, "Light").view()->RPC(vx_Passenger::kMasterCheckSeat, net::RpcTarget::MasterClient, 0, std::string("Bob"),
                                  Team::Delta);
  });
  Seconds(1);
  EXPECT_FALSE(On(bob, [&] { return Car(bob, "Light").passenger()->IsLocalIn; })) << "the room says he is Recon";
  // With Ann out, both entries must be empty on both devices. A name left in either would come
  // from one of Bob's messages.
  On(ann, [&] { Car(ann, "Light").OnExit(); });
  Seconds(0.5f);
  for (engine::Device* d : {&ann, &bob}) {
    EXPECT_EQ(Entry(*d, "Light", 0), "") << Client(*d).nickName();
    EXPECT_EQ(Entry(*d, "Light", 1), "") << Client(*d).nickName();
  }
  EXPECT_FALSE(Car(ann, "Light").LocalInVehicle);
  EXPECT_FALSE(Car(bob, "Light").LocalInVehicle);
}

TEST_F(Vehicles, APassengerOnAnotherDeviceSeesTheDriversMovementWithinTheInterpolationDelay) {
  engine::Device& ann = AddCarDevice("Ann");
  engine::Device& bob = AddCarDevice("Bob");
  engine::Device& cid = AddCarDevice("Cid");
  Start({{&ann, 1}, {&bob, 2}, {&cid, 1}});
  TapEnter(cid, "Light", 0);  // Cid drives (not the master: the vehicle is handed to him)
  Seconds(0.5f);
  // Place 1 on the HUD is passenger seat 0, which is entry 1 in the table.
  TapEnter(ann, "Light", 1);  // Ann takes passenger seat 0
  Seconds(0.5f);
  ASSERT_TRUE(Car(cid, "Light").LocalInVehicle);
  ASSERT_TRUE(On(ann, [&] { return Car(ann, "Light").passenger()->IsLocalIn; }));
  // Ownership has to move to Cid because the owner's device is the one that simulates the vehicle
  // and streams its movement to the others.
  EXPECT_TRUE(On(cid, [&] { return Car(cid, "Light").view()->isMine(); }));
  EXPECT_EQ(Entry(ann, "Light", 1), "Ann");
  EXPECT_EQ(Entry(cid, "Light", 1), "Ann");
  EXPECT_EQ(Entry(bob, "Light", 1), "Ann");
  EXPECT_TRUE(On(ann, [&] { return vx_VehicleUI::Instance()->exitShown(); }));
  EXPECT_TRUE(On(cid, [&] { return vx_VehicleUI::Instance()->drivingShown(); }));

  // What each player shows of himself: the driver his body (the vehicle shows him inside) and
  // not his first-person view, the passenger keeps his view and looks around; both copies sit
  // with their animation's "Vehicle" at 2 and 1.
  const auto parts = [&](engine::Device& d, const std::string& nick) {
    // The tuple holds, in order: first-person view active, body active, the animator's "Vehicle"
    // value, movement script enabled, look script enabled. The checks below pick from it by index.
    return On(d, [&] {
      for (vx_PlayerCar* car : engine::FindObjectsOfType<vx_PlayerCar>(true))
        if (car->name() == nick) {
          engine::Transform& root = car->transform();
          const auto* animator = root.Find("RemoteBody")->gameObject().GetComponent<engine::Animator>();
          // Another device's copy has no first-person view at all.
          const engine::Transform* view = root.Find("CameraHolder");
          // A missing view counts as hidden, because the null test comes before the object is
          // touched.
          return std::tuple{view && view->gameObject().activeSelf(),
                            root.Find("RemoteBody")->gameObject().activeSelf(), animator->GetInteger("Vehicle"),
                            car->PlayerScripts[0]->enabled(), car->PlayerScripts[1]->enabled()};
        }
      throw std::runtime_error("no player " + nick);
    });
  };
  EXPECT_EQ(std::get<0>(parts(cid, "Cid")), false) << "the driver's first-person view is hidden";
  EXPECT_EQ(std::get<1>(parts(cid, "Cid")), true) << "his body shows inside";
  EXPECT_EQ(std::get<3>(parts(cid, "Cid")), false) << "his movement is off";
  // The animation value is read on Bob's device, since the sitting pose has to reach players who
  // only watch.
  EXPECT_EQ(std::get<2>(parts(bob, "Cid")), 2);
  EXPECT_EQ(std::get<0>(parts(ann, "Ann")), true) << "the passenger keeps his view";
  EXPECT_EQ(std::get<3>(parts(ann, "Ann")), false) << "his movement is off";
  EXPECT_EQ(std::get<4>(parts(ann, "Ann")), true) << "he looks around";
  EXPECT_EQ(std::get<2>(parts(bob, "Ann")), 1);

  On(cid, [&] { Car(cid, "Light").carController()->SetInput(1, 0, 0); });
  std::deque<Vector3> driven;  // the driver's positions of the last half second, newest last
  // A step lasts 0.02 s, so the 25 positions kept cover half a second, and the 100 frames make two
  // seconds of driving.
  for (int frame = 0; frame < 100; ++frame) {
    Step();
    driven.push_back(On(cid, [&] { return Car(cid, "Light").transform().position(); }));
    if (driven.size() > 25) driven.pop_front();
  }
  const Vector3 start{11, 1, 10};
  // This must hold first: with a parked car the copy would match the driver's position however
  // badly the stream worked.
  EXPECT_GT(Vector3::Distance(driven.back(), start), 5.0f) << "the car moved";
  const Vector3 copy = On(ann, [&] { return Car(ann, "Light").transform().position(); });
  // The copy lags behind the driver by the interpolation delay, so it is compared with each of the
  // recent positions and not just the newest. It passes if it is within one metre of the closest
  // one.
  float nearest = 1e9f;
  for (const Vector3& p : driven) nearest = std::min(nearest, Vector3::Distance(p, copy));
  EXPECT_LT(nearest, 1.0f) << "the copy is where the driver was a moment ago";
  // On the passenger's device the stream moves the vehicle. If its body were not kinematic, local
  // physics would push against the received positions.
  EXPECT_TRUE(On(ann, [&] { return Car(ann, "Light").rigidbody()->isKinematic(); }));
  EXPECT_TRUE(On(ann, [&] { return Car(ann, "Light").carController()->remoteControl(); }));
  // Ann rides along on her own device, in her seat.
  const Vector3 annSeat = On(ann, [&] { return Manager(ann).OurPlayer->transform().position(); });
  // Ann's position is not checked against the seat exactly, only that she has moved along with the
  // vehicle, which is by now more than 5 m from where she got in.
  EXPECT_LT(Vector3::Distance(annSeat, copy), 1.5f);
  // Speedometer on the driver's HUD.
  EXPECT_NE(On(cid, [&] { return vx_VehicleUI::Instance()->SpeedometerText->text; }), "0<size=14>\nK/H</size>");

  // Both get out: everything as it was on foot.
  On(cid, [&] { vx_VehicleUI::Instance()->OnExitClick(); });
  On(ann, [&] { vx_VehicleUI::Instance()->OnExitClick(); });
  Seconds(1.5f);
  // On foot again means: view on, body hidden from himself, animation value 0, movement and
  // looking both enabled.
  EXPECT_EQ(parts(cid, "Cid"), std::tuple(true, false, 0, true, true));
  EXPECT_EQ(parts(ann, "Ann"), std::tuple(true, false, 0, true, true));
  EXPECT_EQ(std::get<2>(parts(bob, "Cid")), 0);
  EXPECT_EQ(std::get<2>(parts(bob, "Ann")), 0);
  EXPECT_FALSE(On(cid, [&] { return vx_VehicleUI::Instance()->drivingShown(); }));
  EXPECT_TRUE(On(cid, [&] { return Car(cid, "Light").view()->isMine(); })) << "the vehicle stays with its last driver";
}

TEST_F(Vehicles, APlayerChangesPlacesAndEveryDeviceFollows) {
  engine::Device& ann = AddCarDevice("Ann");
  engine::Device& bob = AddCarDevice("Bob");
  engine::Device& cid = AddCarDevice("Cid");
  Start({{&ann, 1}, {&bob, 2}, {&cid, 1}});
  // Inside this test the local type hides the fixture's Step function, so time is advanced with
  // Seconds.
  struct Step {
    int place;                       // HUD button Cid taps: 0 the driver, k + 1 seat k
    std::vector<std::string> entries;  // the Heavy's row afterwards, on every device
  };
  // The HUD place and the table entry share the same numbering. Tapping 3 takes seat 2 and fills
  // entry 3. Every row holds a single name, so a move that does not clear the old place shows up
  // as a second one.
  const Step steps[] = {
      {1, {"", "Cid", "", ""}},
      {3, {"", "", "", "Cid"}},  // seat 0 to seat 2
      {0, {"Cid", "", "", ""}},  // seat 2 to the driver seat
      {2, {"", "", "Cid", ""}},  // driver seat to seat 1
  };
  for (const Step& step : steps) {
    // The HUD is pointed at the Heavy by hand, because Cid stays with the same vehicle from the
    // second step on and does not walk into its zone again.
    On(cid, [&] {
      vx_VehicleUI* ui = vx_VehicleUI::Instance();
      ui->vehicle = &Car(cid, "Heavy");
      ui->ps = Car(cid, "Heavy").passenger();
      ui->OnEnterClick(step.place);
    });
    Seconds(0.5f);
    for (engine::Device* d : {&ann, &bob, &cid})
      for (int entry = 0; entry < 4; ++entry)
        EXPECT_EQ(Entry(*d, "Heavy", entry), step.entries[static_cast<size_t>(entry)])
            << Client(*d).nickName() << " after place " << step.place << ", entry " << entry;
    // Seat k is taken exactly when the tapped place was k + 1. After place 3 only seat 2 is
    // occupied, and after place 0 none is.
    for (int seat = 0; seat < 3; ++seat)
      EXPECT_EQ(Car(ann, "Heavy").passenger()->isSeatOcuped(seat), step.place == seat + 1) << "seat " << seat;
    // Ann's copy counts as driven only while Cid has the driver seat; a passenger alone must not
    // set this.
    EXPECT_EQ(Car(ann, "Heavy").RemoteInVehicle, step.place == 0);
  }
  // Cid sits in seat 1, where the Heavy's seat puts him, on his device and on Ann's.
  const Vector3 seatLocal = Car(cid, "Heavy").passenger()->Seats[1].Position;
  EXPECT_LT(Vector3::Distance(On(cid, [&] { return Manager(cid).OurPlayer->transform().localPosition(); }), seatLocal), 0.01f);
  int seen = 0;
  On(ann, [&] {
    for (vx_PlayerCar* car : engine::FindObjectsOfType<vx_PlayerCar>())
      if (car->name() == "Cid") {
        ++seen;
        EXPECT_LT(Vector3::Distance(car->transform().localPosition(), seatLocal), 0.01f);
      }
  });
  // The check inside the loop would be skipped without notice if Cid's copy were missing, so the
  // number of copies found is checked as well.
  EXPECT_EQ(seen, 1);
  // The exit button leaves the seat; he stands at its exit point, upright.
  On(cid, [&] { vx_VehicleUI::Instance()->OnExitClick(); });
  Seconds(0.5f);
  EXPECT_EQ(Entry(ann, "Heavy", 2), "");
  const engine::Transform& body = On(cid, [&]() -> engine::Transform& { return Manager(cid).OurPlayer->transform(); });
  // Without a parent he no longer moves with the vehicle, and the small angle shows that he did
  // not keep its tilt.
  EXPECT_EQ(body.parent(), nullptr);
  EXPECT_LT(Vector3::Angle(body.up(), Vector3::up()), 1.0f);
}

TEST_F(Vehicles, AnExplosionKillsDriverAndPassengerOnceAndTheVehicleComesBackEmpty) {
  engine::Device& ann = AddCarDevice("Ann");
  engine::Device& bob = AddCarDevice("Bob");
  engine::Device& cid = AddCarDevice("Cid");
  Start({{&ann, 1}, {&bob, 2}, {&cid, 1}});
  // Each device has its own copy of this value, so all three are raised. That way the blast kills
  // whichever device works out the damage.
  for (engine::Device* d : {&ann, &bob, &cid}) On(*d, [&] { Car(*d, "Light").ExplosionPlayerDamage = 500; });
  AskToDrive(cid, "Light");
  Seconds(0.5f);
  On(ann, [&] {
    Car(ann, "Light").passenger()->SeatTriggerID = 0;
    Car(ann, "Light").passenger()->EnterInSeat();
  });
  Seconds(0.5f);
  ASSERT_EQ(Entry(bob, "Light", 0), "Cid");
  ASSERT_EQ(Entry(bob, "Light", 1), "Ann");

  On(cid, [&] { Car(cid, "Light").carController()->SetInput(1, 0, 0); });
  Seconds(1.5f);
  const Vector3 exitPoint = On(cid, [&] { return Car(cid, "Light").ExitPoint->position(); });
  // The vehicle has to be well away from its starting point. Otherwise the later check that it
  // came back to within one metre would prove nothing.
  ASSERT_GT(Vector3::Distance(exitPoint, On(cid, [&] { return Car(cid, "Light").InitialPosition; })), 3.0f);

  On(bob, [&] { Car(bob, "Light").CarDamage(1000); });  // Bob shoots it up
  Step();
  // The player object may already be gone one step after the explosion, so the position is
  // compared only if it still exists.
  if (engine::GameObject* body = On(cid, [&] { return Manager(cid).OurPlayer.get(); })) {
    EXPECT_GT(Vector3::Distance(On(cid, [&] { return body->transform().position(); }), exitPoint), 0.5f)
        << "a driver killed by the explosion is not put at the exit point";
  }
  Seconds(0.5f);
  for (engine::Device* d : {&ann, &bob, &cid}) {
    const std::string who = Client(*d).nickName();
    EXPECT_TRUE(Car(*d, "Light").isDestroyed()) << who;
    EXPECT_FALSE(Car(*d, "Light").gameObject().activeSelf()) << who;
    EXPECT_EQ(DeathsOf(*d, "Ann"), 1) << who;
    EXPECT_EQ(DeathsOf(*d, "Cid"), 1) << who;
    EXPECT_EQ(DeathsOf(*d, "Bob"), 0) << who;
    // The feed is counted separately from the deaths. If several devices reported the same death,
    // the victim could still have one death while the feed showed two lines.
    const auto& history = Find<vx_KillFeed>(*d)->History;
    for (const char* victim : {"Ann", "Cid"})
      EXPECT_EQ(std::count_if(history.begin(), history.end(),
                              [&](const KillFeed& l) { return l.Killed == victim && l.GunID == kVehicleDamageGunID; }),
                1)
          << who << " sees one vehicle kill of " << victim;
  }

  // Half a second has already passed since the explosion and another half is added here, so the
  // check comes about a second after the vehicle is due back.
  Seconds(static_cast<float>(Car(cid, "Light").RespawnIn) + 0.5f);
  for (engine::Device* d : {&ann, &bob, &cid}) {
    const std::string who = Client(*d).nickName();
    vx_VehicleManager& car = Car(*d, "Light");
    EXPECT_TRUE(car.gameObject().activeSelf()) << who;
    EXPECT_FALSE(car.isDestroyed()) << who;
    // Full health, empty seats and the starting position are checked together on every device,
    // since a copy that missed the reset would differ in at least one of them.
    EXPECT_EQ(car.Health, car.InitialHealth) << who;
    EXPECT_EQ(Entry(*d, "Light", 0), "") << who;
    EXPECT_EQ(Entry(*d, "Light", 1), "") << who;
    EXPECT_FALSE(car.passenger()->isSeatOcuped(0)) << who;
    EXPECT_FALSE(car.RemoteInVehicle) << who;
    EXPECT_LT(Vector3::Distance(car.transform().position(), car.InitialPosition), 1.0f) << who;
  }
  for (const char* nick : {"Ann", "Bob", "Cid"}) {
    for (const net::Player* p : On(ann, [] { return net::PlayerList(); }))
      if (p->nickName == nick) {
        // Bob did the shooting, yet his count stays at 0 like the others'.
        EXPECT_EQ(PlayerProperties::GetKills(*p), 0) << "nobody is credited a vehicle kill";
      }
  }
}

TEST_F(Vehicles, ADriverShotDeadLeavesTheVehicleAndTheShooterIsCredited) {
  engine::Device& ann = AddCarDevice("Ann");
  engine::Device& bob = AddCarDevice("Bob");
  Start({{&ann, 1}, {&bob, 2}});
  AskToDrive(ann, "Light");
  Seconds(0.5f);
  ASSERT_EQ(Entry(bob, "Light", 0), "Ann");
  On(bob, [&] {
    for (vx_PlayerDamageManager* copy : engine::FindObjectsOfType<vx_PlayerDamageManager>())
      if (!copy->isMine()) {
        DamageData shot;
        shot.Damage = 500;
        // The kill is credited by this name, which is why Bob's count is checked at the end.
        shot.From = "Bob";
        copy->GetDamage(shot);
      }
  });
  Seconds(0.5f);
  for (engine::Device* d : {&ann, &bob}) {
    EXPECT_EQ(Entry(*d, "Light", 0), "") << Client(*d).nickName();
    EXPECT_FALSE(Car(*d, "Light").RemoteInVehicle) << Client(*d).nickName();
    EXPECT_EQ(DeathsOf(*d, "Ann"), 1) << Client(*d).nickName();
  }
  // Ann's own device must let go as well: her local state and her driving controls are separate
  // from the table entry the others see.
  EXPECT_FALSE(Car(ann, "Light").LocalInVehicle);
  EXPECT_FALSE(On(ann, [&] { return vx_VehicleUI::Instance()->drivingShown(); }));
  for (const net::Player* p : On(ann, [] { return net::PlayerList(); }))
    if (p->nickName == "Bob") {
      EXPECT_EQ(PlayerProperties::GetKills(*p), 1);
    }
  // The vehicle is whole and free for the next driver.
  AskToDrive(bob, "Light");
  Seconds(0.5f);
  // Bob is on the other team, so he gets the seat only if the master has dropped Ann from the
  // vehicle completely.
  EXPECT_EQ(Entry(ann, "Light", 0), "Bob");
}

TEST_F(Vehicles, ADriverTakesTheEnemyFlagByDrivingIntoIt) {
  engine::Device& ann = AddCarDevice("Ann");
  engine::Device& bob = AddCarDevice("Bob");
  Start({{&ann, 1}, {&bob, 2}}, "CTF");
  const auto carrier = [&](engine::Device& d) {
    return On(d, [&]() -> std::string {
      // The cast gives null when nobody carries the flag, and the result is then an empty name.
      const auto* body = dynamic_cast<const engine::Component*>(vx_FlagInfo::BlueFlag->get()->CarryingPlayer());
      return body ? body->gameObject().name() : "";
    });
  };
  const Vector3 reconFlag = On(ann, [] { return vx_FlagInfo::BlueFlag->get()->transform().position(); });
  // An empty vehicle pushed into the flag takes nothing.
  On(ann, [&] { Car(ann, "Light").transform().SetPosition(reconFlag + Vector3{0, 0.8f, 0}); });
  Step(5);
  EXPECT_EQ(carrier(bob), "");
  // The vehicle is taken back to its starting place before Ann gets in, so that it meets the flag
  // afresh with a driver inside. Otherwise it would already be standing in the flag.
  On(ann, [&] { Car(ann, "Light").transform().SetPosition({11, 1, 10}); });
  Step(5);
  AskToDrive(ann, "Light");
  Seconds(0.5f);
  On(ann, [&] { Car(ann, "Light").transform().SetPosition(reconFlag + Vector3{0, 0.8f, 0}); });
  Seconds(0.5f);
  EXPECT_EQ(carrier(ann), "Ann");
  // Bob's device has to agree, because the flag's carrier is shared by the whole room.
  EXPECT_EQ(carrier(bob), "Ann");
}

TEST_F(Vehicles, ALateJoinerSeesTheOccupiedSeats) {
  engine::Device& ann = AddCarDevice("Ann");
  engine::Device& bob = AddCarDevice("Bob");
  Start({{&ann, 1}, {&bob, 2}});
  AskToDrive(ann, "Light");
  On(bob, [&] {
    // The trigger id chooses the seat that EnterInSeat asks for. Seat 2 appears as entry 3 in the
    // table.
    Car(bob, "Heavy").passenger()->SeatTriggerID = 2;
    Car(bob, "Heavy").passenger()->EnterInSeat();
  });
  Seconds(1);
  ASSERT_EQ(Entry(bob, "Light", 0), "Ann");
  ASSERT_EQ(Entry(ann, "Heavy", 3), "Bob");

  // The damage is done before Cid arrives, so he can learn of it only from the state handed to a
  // joining player.
  On(bob, [&] { Car(bob, "Heavy").CarDamage(100); });  // floor(0.35 × 100) = 35
  Seconds(0.5f);
  engine::Device& cid = AddCarDevice("Cid");
  Enter(cid);
  Seconds(1);
  EXPECT_EQ(Car(cid, "Heavy").Health, Car(ann, "Heavy").Health);
  EXPECT_EQ(Car(cid, "Heavy").Health, Car(cid, "Heavy").InitialHealth - 35);
  EXPECT_EQ(Car(cid, "Light").InitialPosition, Car(ann, "Light").InitialPosition);
  EXPECT_EQ(Entry(cid, "Light", 0), "Ann");
  EXPECT_EQ(Entry(cid, "Heavy", 3), "Bob");
  EXPECT_TRUE(Car(cid, "Light").RemoteInVehicle);
  EXPECT_TRUE(Car(cid, "Heavy").passenger()->isSeatOcuped(2));
  // The second argument is the team opposing the one that asks. Bob, of Recon, sits in entry 3, so
  // Recon players may take entries 0, 1 and 2, while for Delta the vehicle is closed and the list
  // is empty.
  EXPECT_EQ(On(cid, [&] { return Table(cid).GetEmpty(Car(cid, "Heavy"), vx_VehicleManager::OtherTeam(Team::Recon)); }),
            (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(On(cid, [&] { return Table(cid).GetEmpty(Car(cid, "Heavy"), vx_VehicleManager::OtherTeam(Team::Delta)); }),
            std::vector<int>{});
  // Their copies sit in the vehicles on Cid's device.
  int seen = 0;
  On(cid, [&] {
    for (vx_PlayerCar* car : engine::FindObjectsOfType<vx_PlayerCar>()) {
      // The comparison adds one for each of the two names, so the total of 2 proves that both seat
      // checks below were reached.
      seen += car->name() == "Ann" || car->name() == "Bob";
      if (car->name() == "Ann") {
        EXPECT_TRUE(car->isInVehicle && car->transform().IsChildOf(Car(cid, "Light").transform()));
      }
      if (car->name() == "Bob") {
        EXPECT_TRUE(car->isPassenger && car->transform().IsChildOf(Car(cid, "Heavy").transform()));
      }
    }
  });
  EXPECT_EQ(seen, 2);
}

TEST_F(Vehicles, ALateJoinerSeesAWreckAsAWreckUntilItComesBack) {
  engine::Device& ann = AddCarDevice("Ann");
  engine::Device& bob = AddCarDevice("Bob");
  Start({{&ann, 1}, {&bob, 2}});
  // The wreck is made before Cid joins, so no explosion happens while he is present; he has to be
  // told of the state.
  On(bob, [&] { Car(bob, "Light").CarDamage(1000); });
  Seconds(0.5f);
  ASSERT_TRUE(Car(ann, "Light").isDestroyed());
  engine::Device& cid = AddCarDevice("Cid");
  Enter(cid);
  Seconds(0.5f);
  EXPECT_TRUE(Car(cid, "Light").isDestroyed());
  EXPECT_FALSE(Car(cid, "Light").gameObject().activeSelf());
  // About a second has gone by since the explosion, so waiting the full respawn time again ends
  // safely after the vehicle's return.
  Seconds(static_cast<float>(Car(ann, "Light").RespawnIn));
  EXPECT_FALSE(Car(cid, "Light").isDestroyed());
  EXPECT_EQ(Car(cid, "Light").Health, Car(cid, "Light").InitialHealth);
}

TEST_F(Vehicles, APlayerObjectThatGoesWhileInsideFreesItsPlaceEverywhere) {
  engine::Device& ann = AddCarDevice("Ann");
  engine::Device& bob = AddCarDevice("Bob");
  engine::Device& cid = AddCarDevice("Cid");
  Start({{&ann, 1}, {&bob, 2}, {&cid, 1}});
  AskToDrive(cid, "Light");
  Seconds(0.5f);
  On(ann, [&] {
    Car(ann, "Light").passenger()->SeatTriggerID = 0;
    Car(ann, "Light").passenger()->EnterInSeat();
  });
  Seconds(0.5f);
  ASSERT_EQ(Entry(bob, "Light", 0), "Cid");
  ASSERT_EQ(Entry(bob, "Light", 1), "Ann");
  // A new round takes both player objects away (the players stay in the room).
  On(cid, [&] { Manager(cid).DestroyPlayer(true); });
  On(ann, [&] { Manager(ann).DestroyPlayer(true); });
  Seconds(0.5f);
  for (engine::Device* d : {&ann, &bob, &cid}) {
    const std::string who = Client(*d).nickName();
    EXPECT_EQ(Entry(*d, "Light", 0), "") << who;
    EXPECT_EQ(Entry(*d, "Light", 1), "") << who;
    EXPECT_FALSE(Car(*d, "Light").passenger()->isSeatOcuped(0)) << who;
    // The table, the seat and the two driving flags are separate pieces of state. One left set
    // would block the place or show a driver who is not there.
    EXPECT_FALSE(Car(*d, "Light").LocalInVehicle) << who;
    EXPECT_FALSE(Car(*d, "Light").RemoteInVehicle) << who;
  }
  EXPECT_FALSE(On(cid, [&] { return Manager(cid).carCamera->activeSelf(); })) << "the vehicle camera is off again";
}

TEST_F(Vehicles, TheDriversDeviceLeavesWhileDrivingAndTheVehicleIsFreedEverywhere) {
  engine::Device& ann = AddCarDevice("Ann");
  engine::Device& bob = AddCarDevice("Bob");
  engine::Device& cid = AddCarDevice("Cid");
  Start({{&ann, 1}, {&bob, 2}, {&cid, 1}});
  AskToDrive(cid, "Light");
  Seconds(0.5f);
  On(ann, [&] {
    Car(ann, "Light").passenger()->SeatTriggerID = 0;
    Car(ann, "Light").passenger()->EnterInSeat();
  });
  Seconds(0.5f);
  On(cid, [&] { Car(cid, "Light").carController()->SetInput(1, 0, 0); });
  Seconds(1);
  ASSERT_EQ(Entry(bob, "Light", 0), "Cid");
  ASSERT_EQ(Entry(bob, "Light", 1), "Ann");

  // Cid leaves the room at full throttle without getting out first, so the remaining devices must
  // clear his seat themselves.
  On(cid, [&] { Client(cid).LeaveRoom(); });
  Seconds(1);
  for (engine::Device* d : {&ann, &bob}) {
    const std::string who = Client(*d).nickName();
    EXPECT_EQ(Entry(*d, "Light", 0), "") << who;
    EXPECT_FALSE(Car(*d, "Light").RemoteInVehicle) << who;
    EXPECT_EQ(Entry(*d, "Light", 1), "Ann") << who << ": the passenger stays";
    // Ann of Delta keeps entry 1, so a teammate, for whom Recon is the opposing team, is offered
    // entry 0 only.
    EXPECT_EQ(On(*d, [&] { return Table(*d).GetEmpty(Car(*d, "Light"), Team::Recon); }), std::vector<int>{0}) << who;
  }
  EXPECT_TRUE(On(ann, [&] { return Car(ann, "Light").view()->isMine(); })) << "the master takes the vehicle over";
  // As the new owner, Ann's device has to simulate the vehicle, so its body must answer to physics
  // again.
  EXPECT_FALSE(On(ann, [&] { return Car(ann, "Light").rigidbody()->isKinematic(); }));
  // And the passenger may move over to drive it now.
  On(ann, [&] { Car(ann, "Light").passenger()->ExitSeat(); });
  AskToDrive(ann, "Light");
  Seconds(0.5f);
  // The result is read on Bob's device, which shows that the vehicle accepts a new driver and that
  // the others hear of it.
  EXPECT_EQ(Entry(bob, "Light", 0), "Ann");
}

}  // namespace
}  // namespace scenario
