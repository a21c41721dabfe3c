// Two devices in one room over the in-process transport: a hit on the victim's copy on the
// shooter's device travels as "SyncDamage", the victim's own device applies it, dies and says
// so with "SyncDeath", the shooter's device credits the kill, the score and the team score, and
// both show the line.
// The owner's copy takes the local game events (healing, round end, damage requests) and the
// death shows the kill camera, the damage indicator and team-mates' death icons.
#include <gtest/gtest.h>

#include <memory>

#include "app/templates/weapon_models.h"
#include "app/templates/player_combat.h"
#include "combat/body_part.h"
#include "combat/combat_services.h"
#include "combat/damage_indicator.h"
#include "combat/hit_marker.h"
#include "combat/death_icon.h"
#include "combat/kill_camera.h"
#include "combat/kill_feed.h"
#include "combat/player_damage_manager.h"
#include "combat/vehicle_occupant.h"
#include "foundation/event_handler.h"
#include "foundation/update_manager.h"
#include "match/player_properties.h"
#include "match/room_callbacks.h"
#include "match/ui_references.h"
#include "platform/engine/audio.h"
#include "platform/engine/resources.h"
#include "platform/engine/scene.h"
#include "platform/net/local_network.h"
#include "platform/net/network_client.h"
#include "platform/net/network_view.h"
#include "room/server.h"
#include "support/device_clock.h"

namespace {

// SetUp registers the player under this name and Instantiate asks for it by the same name; the two
// must agree.
constexpr const char* kTemplate = "CombatTestPlayer";

// A vehicle seat that records the player leaving it by death.
class RecordingSeat : public engine::Behaviour, public vx_VehicleOccupant {
 public:
  // Stays true by default, so at death the player counts as sitting in a vehicle.
  bool isPlayerInsideVehicle() const override { return seated; }
  void DeathExits() override { ++deathExits; }
  bool seated = true;
  int deathExits = 0;
};

// One simulated device with its player's nickname. Each has its own scene, event bus, log and
// network client, so a test can compare what two players see.
struct Phone {
  explicit Phone(const std::string& nick) : device(engine::DeviceOptions{nick, 1, {}, {}}), nickName(nick) {}
  engine::Device device;
  std::string nickName;
  // Enters the phone's own scope for the lookup, so tests can call this without making the device
  // current first.
  net::RoomClient& client() {
    engine::DeviceScope scope(device);
    return device.System<net::NetworkClient>().client();
  }
};

// Alice of Delta shoots and Bob of Recon is the victim. Only Bob has a player object: on his
// device it is the owner's, on Alice's a copy. The tests act on one device, let time run and then
// compare both.
class RoadOfOneKill : public ::testing::Test {
 protected:
  void SetUp() override {
    // The template has to be registered before Bob's spawn below, which looks it up by name.
    engine::RegisterTemplate(kTemplate, [](engine::GameObject& root, const nlohmann::json&) {
      AddPlayerCombat(root, PlayerClass::Assault);
    });
    network.AttachServer(&server);
    for (Phone* phone : {&alice, &bob}) Connect(*phone);
    ASSERT_TRUE(Until([&] { return alice.client().isConnectedAndReady() && bob.client().isConnectedAndReady(); }));
    net::RoomOptions options;
    // Both team scores start at 0, so the single kill of a test shows as 1.
    options.customRoomProperties = {{"GameMode", "TDM"}, {"Team1Score", 0}, {"Team2Score", 0}};
    alice.client().CreateRoom("arena", options);
    // The room must exist before Bob joins it by name, hence the wait between creating and
    // joining.
    ASSERT_TRUE(Until([&] { return alice.client().inRoom(); }));
    bob.client().JoinRoom("arena");
    ASSERT_TRUE(Until([&] { return bob.client().inRoom(); }));
    SetTeam(alice, "Delta");
    SetTeam(bob, "Recon");
    {
      engine::DeviceScope scope(bob.device);
      ASSERT_NE(net::Instantiate(kTemplate, {0, 0, 10}, engine::Quaternion::identity()), nullptr);
    }
    // Shoot hits Alice's copy of Bob, so no test can start until his spawn has reached her device.
    ASSERT_TRUE(Until([&] { return VictimOn(alice) != nullptr; }));
    Run(3.5f);  // past spawn protection
  }

  void Connect(Phone& phone) {
    // The objects created below belong to whichever device is current, so the scope must come
    // first.
    engine::DeviceScope scope(phone.device);
    engine::GameObject::Create("UpdateManager").AddComponent<vx_UpdateManager>();
    engine::GameObject::Create("KillFeed").AddComponent<vx_KillFeed>();
    engine::GameObject::Create("RoomCallbacks").AddComponent<vx_RoomCallbacks>();
    engine::GameObject& hud = engine::GameObject::Create("HUD");
    hud.AddComponent<vx_UIReferences>();
    hud.AddComponent<vx_HitMarker>();
    AddCombatPool();
    auto& nc = phone.device.System<net::NetworkClient>();
    nc.UseLocalNetwork(network);
    nc.client().SetNickName(phone.nickName);
    nc.client().ConnectToRegion("eu", "1", phone.nickName);
    // From here Step drives this phone too. The list does not own it, so the entry must be removed
    // before the phone is destroyed.
    phones.push_back(&phone);
  }

  void SetTeam(Phone& phone, const char* team) {
    net::RoomClient& c = phone.client();
    c.SetPlayerProperties(c.localActorNumber(), {{"Team", team}});
    Run(0.1f);
  }

  // Moves the network first and then each phone by the same time step, so messages and game timers
  // stay on one clock.
  void Step(float dt = 0.02f) {
    network.Advance(dt);
    network.Pump();
    for (Phone* phone : phones) phone->device.Step(dt);
  }
  void Run(float seconds) { clock.For(seconds, 0.02f); }
  bool Until(const std::function<bool()>& condition) { return clock.Until(condition); }

  // Gives the first damage manager on that phone, or null if there is none. The tests look it up
  // afresh because death and respawn can replace the object.
  vx_PlayerDamageManager* VictimOn(Phone& phone) {
    engine::DeviceScope scope(phone.device);
    return engine::FindObjectOfType<vx_PlayerDamageManager>();
  }
  // A damage request raised on Bob's own device's event bus.
  void DamageEventOnBob(float damage) {
    engine::DeviceScope scope(bob.device);
    // The event goes out on Bob's bus alone; to reach Alice's copy the damage has to travel over
    // the network.
    DamageData e;
    e.Damage = damage;
    e.From = "bob";
    e.Cause = DamageCause::Map;
    vx_EventHandler::eDamage(e);
  }
  // Alice's shot lands on a hit box of her copy of Bob.
  void Shoot(const char* box, float damage) {
    engine::DeviceScope scope(alice.device);
    vx_PlayerDamageManager* copy = engine::FindObjectOfType<vx_PlayerDamageManager>();
    // A failed ASSERT leaves just this helper, so the calling test would carry on to its own
    // checks.
    ASSERT_NE(copy, nullptr);
    for (vx_BodyPart* part : copy->gameObject().GetComponentsInChildren<vx_BodyPart>())
      if (part->name() == box) part->GetDamage(damage, "alice", DamageCause::Player, {0, 0, 0}, 0);
  }
  int Prop(Phone& phone, const net::Player* player, const char* key) {
    engine::DeviceScope scope(phone.device);
    // A missing player gives -1, which cannot be mistaken for a count of zero kills.
    return player ? player->customProperties.Get(key).AsInt() : -1;
  }

  // The server takes a reference to the network, so the network is declared before it and
  // destroyed after it.
  net::LocalNetwork network;
  room::Server server{room::ServerConfig{}, network};
  Phone alice{"alice"}, bob{"bob"};
  std::vector<Phone*> phones;
  testsupport::DeviceClock clock{[this] { Step(); }, 2000, false};
};

// The 110 points exceed Bob's 100, so one shot kills. Alice's device writes her kill and score,
// Bob's device writes his death, and each value is read on the device of the player it belongs to.
TEST_F(RoadOfOneKill, HeadshotKillIsCreditedToTheShooter) {
  Shoot("Head", 90);  // 90 + the head's 20
  Run(0.5f);
  const net::Player* aliceOnAlice = alice.client().localPlayer();
  const net::Player* bobOnBob = bob.client().localPlayer();
  EXPECT_EQ(Prop(alice, aliceOnAlice, "Kills"), 1);
  EXPECT_EQ(Prop(alice, aliceOnAlice, "Score"), 75);
  EXPECT_EQ(Prop(bob, bobOnBob, "Deaths"), 1);
  // Team1Score is Delta's, the killer's team.
  EXPECT_EQ(alice.client().roomProperties().Get("Team1Score").AsInt(), 1);
  for (Phone* phone : {&alice, &bob}) {
    engine::DeviceScope scope(phone->device);
    const vx_KillFeed* feed = vx_KillFeed::Instance();
    ASSERT_NE(feed, nullptr);
    // Exactly one line on each device shows that the sender does not add a second one for its own
    // kill.
    ASSERT_EQ(feed->History.size(), 1u) << phone->nickName;
    EXPECT_EQ(feed->History[0].Killer, "alice");
    EXPECT_EQ(feed->History[0].Killed, "bob");
    // Searching backwards from position 0 is a starts-with test; what follows the bracket is left
    // open.
    EXPECT_EQ(feed->History[0].HowKill.rfind("HeadShot! [", 0), 0u);
  }
  engine::DeviceScope scope(alice.device);
  EXPECT_EQ(vx_CombatServices::Achievements->front(), "XqvRtm_PwzyKLHaEDA");
}

// The receiver checks the number and the types of the arguments before calling the method. The
// first call has six arguments instead of seven; the second has seven, but with text where the
// damage number belongs.
TEST_F(RoadOfOneKill, ADamageCallOfTheWrongShapeIsLoggedAndChangesNothing) {
  {
    engine::DeviceScope scope(alice.device);
    net::NetworkObject* copy = net::NetworkView::Get(*VictimOn(alice))->networkObject();
    ASSERT_NE(copy, nullptr);
    // "SyncDamage" without the sender's player reference, then with the damage as text.
    copy->RPC("SyncDamage", net::RpcTarget::Others,
              {net::Value(50.0f), net::Value("alice"), net::Value(int32_t{0}), net::Value(net::Vec3{}),
               net::Value(false), net::Value(int32_t{1})});
    copy->RPC("SyncDamage", net::RpcTarget::Others,
              {net::Value("50"), net::Value("alice"), net::Value(int32_t{0}), net::Value(net::Vec3{}),
               net::Value(false), net::Value(int32_t{1}), net::Value(net::PlayerRef{1})});
  }
  Run(0.3f);
  // Either call, had it been applied, would have taken 50 points.
  EXPECT_FLOAT_EQ(VictimOn(bob)->health, 100);
  EXPECT_TRUE(bob.device.log().Contains("RPC \"SyncDamage\" not delivered: expected 7 arguments, got 6",
                                        engine::LogLevel::Warning));
  EXPECT_TRUE(bob.device.log().Contains("RPC \"SyncDamage\" not delivered: argument 0 has the wrong type",
                                        engine::LogLevel::Warning));
}

// The call carries six values and leaves out the headshot flag; the line must still be added, with
// the flag taken as false.
TEST_F(RoadOfOneKill, AKillFeedLineWithoutTheHeadShotFlagStillShows) {
  {
    engine::DeviceScope scope(alice.device);
    alice.client().FindObject(vx_KillFeed::kViewId)->RPC(
        "AddNewKillFeed", net::RpcTarget::All,
        {net::Value("alice"), net::Value("bob"), net::Value("M4"), net::Value("Delta"), net::Value(int32_t{2}),
         net::Value(int32_t{0})});
  }
  Run(0.2f);
  engine::DeviceScope scope(bob.device);
  ASSERT_EQ(vx_KillFeed::Instance()->History.size(), 1u);
  EXPECT_EQ(vx_KillFeed::Instance()->History[0].Killer, "alice");
  EXPECT_FALSE(vx_KillFeed::Instance()->History[0].HeadShotKill);
}

TEST_F(RoadOfOneKill, EveryCopyAppliesTheSameDamage) {
  {
    vx_BodyPart plain;  // the multiplier is added: 30 + 1
    EXPECT_FLOAT_EQ(plain.MakeDamage(30, "alice", DamageCause::Player, {}, 0).Damage, 31);
  }
  Shoot("Spine", 30);  // 34 points
  Run(0.2f);
  // The Spine box adds 4 to the 30, so 100 falls to 66. Both copies subtract the same amount,
  // because the points sent already include the box's bonus.
  EXPECT_FLOAT_EQ(VictimOn(alice)->health, 66);
  EXPECT_FLOAT_EQ(VictimOn(bob)->health, 66);
  EXPECT_FALSE(VictimOn(bob)->dead);
}

TEST_F(RoadOfOneKill, OnlyTheOwnersCopyDecidesTheDeath) {
  VictimOn(alice)->health = 20;  // Alice's copy lags behind Bob's regeneration
  // The 34 points exhaust the 20 on Alice's copy but leave Bob's own at 66. If the copy could
  // decide, Alice would be credited with killing a player who is still alive.
  Shoot("Spine", 30);
  Run(0.5f);
  EXPECT_FALSE(VictimOn(alice)->dead) << "a copy at zero waits for the owner";
  EXPECT_FALSE(VictimOn(bob)->dead);
  EXPECT_FLOAT_EQ(VictimOn(bob)->health, 66);
  EXPECT_EQ(Prop(alice, alice.client().localPlayer(), "Kills"), 0);

  Shoot("Spine", 70);  // 74 points: the owner's copy dies and tells the others
  Run(0.5f);
  // By now the body may already be gone; both a missing and a dead player count as the death.
  EXPECT_TRUE(VictimOn(bob) == nullptr || VictimOn(bob)->dead);
  EXPECT_EQ(Prop(alice, alice.client().localPlayer(), "Kills"), 1);
  EXPECT_EQ(Prop(bob, bob.client().localPlayer(), "Deaths"), 1);
  engine::DeviceScope scope(alice.device);
  ASSERT_NE(vx_KillFeed::Instance(), nullptr);
  // A single line also shows that the first hit, which emptied only the copy, announced no death.
  EXPECT_EQ(vx_KillFeed::Instance()->History.size(), 1u);
}

TEST_F(RoadOfOneKill, SuicideCreditsNobody) {
  {
    engine::DeviceScope scope(bob.device);
    // Called on Bob's device, since the owner's copy decides the death.
    VictimOn(bob)->Suicide();
  }
  Run(0.5f);
  EXPECT_EQ(Prop(alice, alice.client().localPlayer(), "Kills"), 0);
  EXPECT_EQ(Prop(bob, bob.client().localPlayer(), "Deaths"), 1);
  engine::DeviceScope scope(alice.device);
  ASSERT_EQ(vx_KillFeed::Instance()->History.size(), 1u);
  // Read on Alice's device, so the suicide text has travelled with the death.
  EXPECT_EQ(vx_KillFeed::Instance()->History[0].HowKill, "Has committed suicide");
}

TEST_F(RoadOfOneKill, SpawnProtectionRefusesDamage) {
  {
    engine::DeviceScope scope(alice.device);
    // Protection is set on Alice's copy alone. Bob's health staying at 100 therefore shows that
    // the hit was refused on the shooter's side, where 110 points would otherwise have killed him.
    VictimOn(alice)->protecTime = 2;
  }
  Shoot("Head", 90);
  Run(0.2f);
  EXPECT_FLOAT_EQ(VictimOn(bob)->health, 100);
  // The copy still records the hit reaction although no damage is done.
  EXPECT_EQ(VictimOn(alice)->HitReactions.size(), 1u);
}

}  // namespace

namespace {

TEST_F(RoadOfOneKill, APickUpHealsTheOwnerAndEveryCopyUpToTheMaximum) {
  // The box's 4 points bring the hit to 50, so the first pick-up lifts health from 50 to 80.
  Shoot("Spine", 46);  // 50 points
  Run(0.2f);
  {
    engine::DeviceScope scope(bob.device);
    vx_EventHandler::PickUpEvent(30);
  }
  Run(0.2f);
  EXPECT_FLOAT_EQ(VictimOn(bob)->health, 80);
  EXPECT_FLOAT_EQ(VictimOn(alice)->health, 80);
  {
    engine::DeviceScope scope(alice.device);
    vx_EventHandler::PickUpEvent(30);  // Alice's own bus: not Bob's copy
  }
  {
    engine::DeviceScope scope(bob.device);
    vx_EventHandler::PickUpEvent(50);
  }
  Run(0.2f);
  // 80 and 50 would make 130; the sum stops at the maximum of 100 on both copies.
  EXPECT_FLOAT_EQ(VictimOn(bob)->health, 100);
  EXPECT_FLOAT_EQ(VictimOn(alice)->health, 100);
}

TEST_F(RoadOfOneKill, DamageEventsHurtTheOwnersPlayerUntilTheRoundEnds) {
  DamageEventOnBob(10);
  Run(0.2f);
  EXPECT_FLOAT_EQ(VictimOn(bob)->health, 90);
  EXPECT_FLOAT_EQ(VictimOn(alice)->health, 90);
  {
    engine::DeviceScope scope(bob.device);
    vx_EventHandler::OnRoundEndEvent();
  }
  // The event bus is local and works at once, so no time has to pass before this check.
  EXPECT_FALSE(VictimOn(bob)->DamageEnabled);
  EXPECT_TRUE(VictimOn(alice)->DamageEnabled);  // only the owner's copy takes the event
  DamageEventOnBob(10);
  {
    engine::DeviceScope scope(bob.device);
    // Suicide obeys the same switch as damage: after the round end neither the 10 points nor this
    // call changes Bob.
    VictimOn(bob)->Suicide();
  }
  Run(0.2f);
  EXPECT_FLOAT_EQ(VictimOn(bob)->health, 90);
  EXPECT_FALSE(VictimOn(bob)->dead);
}

TEST_F(RoadOfOneKill, HealthRegeneratesAfterTheWaitAndIsBroadcast) {
  Shoot("LeftLeg", 19);  // 20 points
  Run(2.0f);
  EXPECT_FLOAT_EQ(VictimOn(bob)->health, 80);  // still waiting: 4 s at 1.15 per second
  // The wait lasts 4 / 1.15, about 3.5 s, which leaves roughly 4.5 of the 8 s for healing. At 3
  // points per second health comes to about 93, well inside the wide bounds below.
  Run(6.0f);
  const float regained = VictimOn(bob)->health;
  EXPECT_GT(regained, 85);
  EXPECT_LT(regained, 100.5f);
  // Between two broadcasts the copy can fall 2 s * 3 = 6 points behind; the other half point is
  // slack.
  EXPECT_NEAR(VictimOn(alice)->health, regained, 6.5f);  // a broadcast every 2 s at 3 per second
  EXPECT_GT(VictimOn(alice)->health, 80);
}

TEST_F(RoadOfOneKill, AHitShowsTheVictimsIndicatorAndShakeTheShootersMarkerAndSoundsOnEveryCopy) {
  int shakes = 0;
  {
    engine::DeviceScope scope(bob.device);
    // The handler is stored under this fixture's address and refers to the local counter, so it
    // has to be unsubscribed before the test returns.
    vx_EventHandler::OnLocalPlayerShake->Subscribe(this, [&](float amount, float, float, bool) {
      EXPECT_FLOAT_EQ(amount, 2.5f);
      ++shakes;
    });
  }
  {
    engine::DeviceScope scope(alice.device);
    // The shot's origin is {0, 0, 0} while Bob stands at z = 10; the indicator's angle below comes
    // from that direction.
    for (vx_BodyPart* part : VictimOn(alice)->gameObject().GetComponentsInChildren<vx_BodyPart>())
      if (part->name() == "Spine") part->GetDamage(10, "alice", DamageCause::Player, {0, 0, 0}, 0);
  }
  Run(0.2f);
  EXPECT_EQ(shakes, 1);
  {
    engine::DeviceScope scope(bob.device);
    vx_EventHandler::OnLocalPlayerShake->Unsubscribe(this);
    const vx_DamageIndicator* indicator = VictimOn(bob)->GetComponent<vx_DamageIndicator>();
    ASSERT_NE(indicator, nullptr);
    EXPECT_EQ(indicator->Shown, 1);
    EXPECT_TRUE(indicator->Visible);
    // 180 and -180 are the same direction, so the sign is dropped.
    EXPECT_NEAR(std::abs(indicator->Angle), 180, 0.5f);  // Bob faces north, the shot came from the south
  }
  for (Phone* phone : {&alice, &bob}) {
    engine::DeviceScope scope(phone->device);
    int hitSounds = 0;
    for (const engine::PlayedSound& sound : phone->device.System<engine::AudioLog>().played)
      if (sound.clip.rfind("hit_flesh_", 0) == 0) ++hitSounds;
    // One sound per device: the shooter does not hear the hit a second time when the damage call
    // goes out.
    EXPECT_EQ(hitSounds, 1) << phone->nickName;
  }
  {
    engine::DeviceScope scope(alice.device);
    EXPECT_EQ(vx_HitMarker::Instance()->Shown, 1);  // Alice's crosshair marks her hit
  }
  {
    engine::DeviceScope scope(bob.device);
    EXPECT_EQ(vx_HitMarker::Instance()->Shown, 0);
  }
  Run(2.5f);
  engine::DeviceScope scope(bob.device);
  EXPECT_FALSE(VictimOn(bob)->GetComponent<vx_DamageIndicator>()->Visible);
}

TEST_F(RoadOfOneKill, TheVictimsKillCameraTurnsToTheKillerAndGoesAtTheRespawn) {
  {
    engine::DeviceScope scope(bob.device);
    // The seat goes on Bob's own player, because his device handles the death and must tell the
    // vehicle.
    VictimOn(bob)->gameObject().AddComponent<RecordingSeat>();
  }
  RecordingSeat* seat = nullptr;
  {
    engine::DeviceScope scope(bob.device);
    seat = VictimOn(bob)->GetComponent<RecordingSeat>();
  }
  // Alice stands 10 m south of Bob on Bob's screen.
  {
    engine::DeviceScope scope(bob.device);
    // Alice has no player object in this fixture. The camera finds the killer by name, so an
    // object called "alice" gives it something to turn to.
    engine::GameObject::Create("alice").transform().SetPosition({0, 0, 0});
  }
  Shoot("Head", 90);
  // A short wait, so that the camera is looked at before the respawn removes it.
  Run(0.1f);
  {
    engine::DeviceScope scope(bob.device);
    EXPECT_EQ(seat->deathExits, 1);
    const vx_KillCamera* camera = engine::FindObjectOfType<vx_KillCamera>();
    ASSERT_NE(camera, nullptr);
    EXPECT_TRUE(camera->FollowsKiller);
    EXPECT_EQ(camera->TargetName, "alice");
    const engine::Vector3 forward = camera->transform().forward();
    // A level look due south gives -1; the margin allows for some tilt.
    EXPECT_LT(forward.z, -0.9f);  // looking south, at the killer
    const vx_UIReferences* hud = vx_UIReferences::Instance();
    EXPECT_TRUE(hud->KillCamActive);
    EXPECT_EQ(hud->KillCamKiller, "alice");
  }
  // Six seconds outlast the respawn delay, after which both the camera and its HUD panel must be
  // gone.
  Run(6.0f);
  engine::DeviceScope scope(bob.device);
  EXPECT_EQ(engine::FindObjectOfType<vx_KillCamera>(), nullptr);
  EXPECT_FALSE(vx_UIReferences::Instance()->KillCamActive);
}

TEST_F(RoadOfOneKill, ASuicidesKillCameraLooksAtTheOwnBody) {
  {
    engine::DeviceScope scope(bob.device);
    VictimOn(bob)->Suicide();
  }
  Run(0.1f);
  engine::DeviceScope scope(bob.device);
  const vx_KillCamera* camera = engine::FindObjectOfType<vx_KillCamera>();
  ASSERT_NE(camera, nullptr);
  // With no other killer to follow, the camera targets a part of the fallen body.
  EXPECT_FALSE(camera->FollowsKiller);
  EXPECT_EQ(camera->TargetName, "Pelvis");
}

// A late joiner's copy starts from the owner's current health, also when regeneration has
// moved it past what the buffered hits say.
TEST_F(RoadOfOneKill, ALateJoinerReceivesTheCurrentHealth) {
  Shoot("Spine", 26);  // 30 points
  Run(9.0f);           // the wait, then regeneration
  Phone carol{"carol"};
  // Adds carol to phones, so the waits below step her device along with the other two.
  Connect(carol);
  ASSERT_TRUE(Until([&] { return carol.client().isConnectedAndReady(); }));
  carol.client().JoinRoom("arena");
  ASSERT_TRUE(Until([&] { return VictimOn(carol) != nullptr; }));
  Run(0.2f);
  const float current = VictimOn(bob)->health;
  // The hit left 70 points, so a value above 75 proves that healing has happened. A joiner who
  // just replayed the hit would show 70 and fail the next check.
  EXPECT_GT(current, 75);
  EXPECT_NEAR(VictimOn(carol)->health, current, 1.0f);  // sent at the join, 0.2 s of regeneration ago
  // carol is a local and is destroyed before the fixture, so her pointer must leave the list
  // first.
  phones.pop_back();
}

// Only a team-mate of the victim sees where he fell, and nobody in free-for-all.
class DeathIcons : public RoadOfOneKill {
 protected:
  // Sets Alice's team and the room's mode, lets Bob kill himself and returns the icon visible on
  // Alice's device, or null if she sees none.
  const vx_DeathIcon* IconAliceSeesAfterBobsSuicide(const char* aliceTeam, const char* mode) {
    SetTeam(alice, aliceTeam);
    alice.client().SetRoomProperties({{"GameMode", mode}});
    // The new team and mode must arrive before the death, since they decide whether the icon is
    // shown.
    Run(0.1f);
    {
      engine::DeviceScope scope(bob.device);
      VictimOn(bob)->Suicide();
    }
    Run(0.3f);
    engine::DeviceScope scope(alice.device);
    for (const vx_DeathIcon* icon : engine::FindObjectsOfType<vx_DeathIcon>())
      if (icon->Visible) return icon;
    return nullptr;
  }
};

TEST_F(DeathIcons, ATeamMateSeesWhereTheVictimFellForItsTime) {
  const vx_DeathIcon* icon = IconAliceSeesAfterBobsSuicide("Recon", "TDM");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->Icon, "death_icon");
  EXPECT_FLOAT_EQ(icon->Size, 20);
  // Bob was spawned at z = 10 and has not moved.
  EXPECT_NEAR(icon->transform().position().z, 10, 0.01f);
  Run(5.0f);
  // The icon is hidden when its time is up, not destroyed, so the pointer can still be read.
  EXPECT_FALSE(icon->Visible);
}

TEST_F(DeathIcons, AnEnemySeesNone) { EXPECT_EQ(IconAliceSeesAfterBobsSuicide("Delta", "TDM"), nullptr); }

// Alice is on Bob's team here as in the first test, so the mode alone keeps the icon away.
TEST_F(DeathIcons, FreeForAllShowsNone) { EXPECT_EQ(IconAliceSeesAfterBobsSuicide("Recon", "FFA"), nullptr); }

}  // namespace
