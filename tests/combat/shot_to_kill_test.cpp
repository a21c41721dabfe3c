// The road of one kill with real shots, on two and three devices in one room over the
// in-process transport: the shooter's machine gun casts its camera ray, its pooled bullets ray
// cast every frame and find a hit box of the victim's copy; the victim's own device applies
// "SyncDamage", dies and respawns after the delay at a spawn point of his team; the shooter's
// device credits kill, score and team score; every device shows the kill-feed line in its
// colours. A suicide, a fall death and a death zone credit nobody.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "app/templates/weapon_models.h"
#include "app/templates/player_combat.h"
#include "combat/gun.h"
#include "combat/death_zone.h"
#include "combat/gun_manager.h"
#include "combat/kill_feed.h"
#include "combat/player_damage_manager.h"
#include "foundation/update_manager.h"
#include "match/game_data.h"
#include "match/game_manager.h"
#include "match/game_texts.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/resources.h"
#include "platform/engine/scene.h"
#include "platform/engine/transform.h"
#include "platform/net/local_network.h"
#include "platform/net/network_client.h"
#include "platform/physics/collider.h"
#include "room/server.h"
#include "support/device_clock.h"

namespace {

// Plays whole kills through several simulated devices that share one network and one server inside
// the test process. SetUp connects the phones, puts them in one room, gives each its own managers
// and spawns a player on each. After that a test acts on one phone, lets time pass through Run or
// Until, and reads the outcome from the phones' own copies of players, properties and kill feed.
// Engine lookups work on the device whose DeviceScope is open, so a scope has to be opened before
// objects are created or searched for.
struct Phone {
  Phone(const std::string& nick, Team side) : device(engine::DeviceOptions{nick, 1, {}, {}}), nickName(nick), team(side) {}
  engine::Device device;
  std::string nickName;
  Team team;
  net::RoomClient& client() {
    engine::DeviceScope scope(device);
    return device.System<net::NetworkClient>().client();
  }
};

// Spawn points: Delta at the origin looking north, Recon 12 m north looking south.
constexpr engine::Vector3 kDeltaSpawn{0, 0, 0};
constexpr engine::Vector3 kReconSpawn{0, 0, 12};

// The test parameter is the number of phones. With three, carol is a bystander whose device must
// show the same result as the two involved.
class ShotToKill : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    engine::RegisterTemplate("Player1_Assault", [](engine::GameObject& root, const nlohmann::json&) {
      AddPlayerCombat(root, PlayerClass::Assault);
    });
    network.AttachServer(&server);
    phones.push_back(std::make_unique<Phone>("alice", Team::Delta));
    phones.push_back(std::make_unique<Phone>("bob", Team::Recon));
    if (GetParam() > 2) phones.push_back(std::make_unique<Phone>("carol", Team::Delta));
    // The scope makes these objects belong to this phone, which gives each device its own update
    // manager, feed and bullet pool. The local network has to be chosen before ConnectToRegion.
    for (auto& phone : phones) {
      engine::DeviceScope scope(phone->device);
      engine::GameObject::Create("UpdateManager").AddComponent<vx_UpdateManager>();
      engine::GameObject::Create("KillFeed").AddComponent<vx_KillFeed>();
      AddCombatPool();
      auto& nc = phone->device.System<net::NetworkClient>();
      nc.UseLocalNetwork(network);
      nc.client().SetNickName(phone->nickName);
      nc.client().ConnectToRegion("eu", "1", phone->nickName);
    }
    ASSERT_TRUE(Until([&] {
      for (auto& phone : phones)
        if (!phone->client().isConnectedAndReady()) return false;
      return true;
    }));
    net::RoomOptions options;
    // Both scores start at 0 in the room itself, so the tests can read them as numbers even when
    // nobody has scored.
    options.customRoomProperties = {{"GameMode", "TDM"}, {"Team1Score", 0}, {"Team2Score", 0}};
    phones[0]->client().CreateRoom("arena", options);
    ASSERT_TRUE(Until([&] { return phones[0]->client().inRoom(); }));
    // Starts at 1 because phone 0 created the room and is already in it.
    for (std::size_t i = 1; i < phones.size(); ++i) {
      phones[i]->client().JoinRoom("arena");
      ASSERT_TRUE(Until([&] { return phones[i]->client().inRoom(); }));
    }
    for (auto& phone : phones) {
      engine::DeviceScope scope(phone->device);
      engine::GameObject& match = engine::GameObject::Create("GameManager");
      auto& manager = match.AddComponent<vx_GameManager>();
      // Yaw 0 and yaw 180 turn the two spawn points towards each other, so alice's straight shots
      // meet bob without any aiming.
      AddSpawnPoint(manager, kDeltaSpawn, 0, Team::Delta);
      AddSpawnPoint(manager, kReconSpawn, 180, Team::Recon);
      // Carol stands aside, out of the line of fire.
      if (phone->nickName == "carol") {
        // This changes the list on carol's device only. Her single Delta point is then 6 m to the
        // side, while alice's manager keeps the one at the origin.
        manager.DeltaSpawnPoint.clear();
        AddSpawnPoint(manager, {6, 0, 0}, 0, Team::Delta);
      }
    }
    // Five frames of 0.02 s let the new managers start before Instance() is used to spawn.
    Run(0.1f);
    for (auto& phone : phones) {
      engine::DeviceScope scope(phone->device);
      vx_GameManager::Instance()->SpawnPlayer(phone->team);
    }
    // Alice's device must hold a copy of each player, since her bullets can only hit the copy of
    // bob that exists there.
    ASSERT_TRUE(Until([&] { return CopiesOn(alice()) == static_cast<int>(phones.size()); }));
    Run(3.5f);  // past spawn protection
    // A steady aim: no spread and no recoil on the shooter's rifle.
    engine::DeviceScope scope(alice().device);
    vx_Gun* rifle = AliceGun();
    ASSERT_NE(rifle, nullptr);
    ASSERT_EQ(rifle->Info.Type, GunType::Machinegun);
    // The current spread is cleared along with its default and maximum; otherwise the value
    // already in use would still scatter the first shots.
    rifle->DefaultSpreat = rifle->DefaultMaxSpread = rifle->spread = 0;
    rifle->RecoilAmount = 0;
  }

  static void AddSpawnPoint(vx_GameManager& manager, engine::Vector3 at, float yaw, Team team) {
    engine::GameObject& point = engine::GameObject::Create("Spawn");
    point.transform().SetPosition(at);
    point.transform().SetRotation(engine::Quaternion::Euler(0, yaw, 0));
    manager.RegisterSpawnPoint(point.transform(), team);
  }

  Phone& alice() { return *phones[0]; }
  Phone& bob() { return *phones[1]; }

  // The network moves first, so that messages that are due arrive before the devices run their
  // frame. All devices advance by the same dt.
  void Step(float dt = 0.02f) {
    network.Advance(dt);
    network.Pump();
    for (auto& phone : phones) phone->device.Step(dt);
  }
  void Run(float seconds) { clock.For(seconds, 0.02f); }
  // With steps of 0.02 s the default limit of 2000 is 40 s of game time, and a limit of 200 is 4
  // s. A false result means that the condition never held in that time.
  bool Until(const std::function<bool()>& condition, int steps = 2000) { return clock.Until(condition, steps); }

  // Counts dead players as well as living ones, unlike PlayerOf.
  int CopiesOn(Phone& phone) {
    engine::DeviceScope scope(phone.device);
    return static_cast<int>(engine::FindObjectsOfType<vx_PlayerDamageManager>().size());
  }
  // Searches the current device, so the caller must have alice's scope open. The result is null
  // while there is no gun manager.
  vx_Gun* AliceGun() {
    vx_GunManager* weapons = engine::FindObjectOfType<vx_GunManager>();
    return weapons ? weapons->GetCurrentWeapon() : nullptr;
  }
  // The player object owned by `owner`, as `viewer`'s device sees it.
  vx_PlayerDamageManager* PlayerOf(Phone& viewer, Phone& owner) {
    engine::DeviceScope scope(viewer.device);
    for (vx_PlayerDamageManager* player : engine::FindObjectsOfType<vx_PlayerDamageManager>()) {
      const net::NetworkView* view = net::NetworkView::Get(*player);
      if (view && view->owner() && view->owner()->nickName == owner.nickName && !player->dead) return player;
    }
    return nullptr;
  }
  // The button stays down across frames until it is released with false.
  void HoldFire(bool held) {
    engine::DeviceScope scope(alice().device);
    engine::Input::SetButton("Fire", held);
  }
  // Reads the phone's own local player. The -1 keeps a missing player apart from a real count of
  // 0.
  int Prop(Phone& phone, const char* key) {
    engine::DeviceScope scope(phone.device);
    const net::Player* player = phone.client().localPlayer();
    return player ? player->customProperties.Get(key).AsInt() : -1;
  }

  // Declaration order matters: the server takes a reference to the network, and members are
  // destroyed in reverse, so the phones go before the server and the server before the network.
  net::LocalNetwork network;
  room::Server server{room::ServerConfig{}, network};
  std::vector<std::unique_ptr<Phone>> phones;
  testsupport::DeviceClock clock{[this] { Step(); }, 2000, false};
};

TEST_P(ShotToKill, HeadshotsFromTheRifleKillAndTheVictimRespawnsWithHisTeam) {
  HoldFire(true);
  // PlayerOf looks at bob's own device here, so the wait ends when the victim himself counts as
  // dead, not when alice's copy does.
  ASSERT_TRUE(Until([&] { return PlayerOf(bob(), bob()) == nullptr; }, 200)) << "bob never died";
  HoldFire(false);
  // Gives the credit, the properties and the feed line time to reach the other devices.
  Run(0.5f);
  {
    engine::DeviceScope scope(alice().device);
    EXPECT_GE(AliceGun()->ShotsFired, 3);
  }
  EXPECT_EQ(Prop(alice(), "Kills"), 1);
  EXPECT_EQ(Prop(alice(), "Score"), 75);
  EXPECT_EQ(Prop(bob(), "Deaths"), 1);
  EXPECT_EQ(alice().client().roomProperties().Get("Team1Score").AsInt(), 1);
  for (auto& phone : phones) {
    engine::DeviceScope scope(phone->device);
    const vx_KillFeed* feed = vx_KillFeed::Instance();
    // Stops the test on an empty history before entry 0 is read.
    ASSERT_EQ(feed->History.size(), 1u) << phone->nickName;
    EXPECT_EQ(feed->History[0].Killer, "alice");
    EXPECT_EQ(feed->History[0].Killed, "bob");
    EXPECT_EQ(feed->History[0].HowKill, "HeadShot! [M4A1]");
    // A Delta killer in team colour 1, the victim in team colour 2, the own name highlighted.
    const vx_GameData* data = vx_GameData::Instance();
    // On alice's phone only her name has SelfColor, on bob's only his, and on carol's both names
    // keep their team colours.
    const engine::Color killer = phone->nickName == "alice" ? feed->SelfColor : data->Team1Color;
    const engine::Color killed = phone->nickName == "bob" ? feed->SelfColor : data->Team2Color;
    EXPECT_EQ(feed->History[0].KillerColor, killer) << phone->nickName;
    EXPECT_EQ(feed->History[0].KilledColor, killed) << phone->nickName;
  }
  float respawnTime = 5;
  {
    engine::DeviceScope scope(bob().device);
    respawnTime = vx_GameData::Instance()->PlayerRespawnTime;
  }
  // About 0.5 s has already passed since the death. With a delay of 5 s, this run ends near 4.5 s,
  // when bob must still be gone; the next wait allows 3 s more.
  Run(respawnTime - 1.0f);
  EXPECT_EQ(PlayerOf(bob(), bob()), nullptr) << "respawned before the delay";
  ASSERT_TRUE(Until([&] { return PlayerOf(bob(), bob()) != nullptr; }, 150));
  const engine::Vector3 at = PlayerOf(bob(), bob())->transform().position();
  EXPECT_NEAR(at.x, kReconSpawn.x, 0.01f);
  EXPECT_NEAR(at.z, kReconSpawn.z, 0.01f);
  // The new player reaches alice's device later than bob's, so her copy needs a wait of its own
  // before its health is read.
  ASSERT_TRUE(Until([&] { return PlayerOf(alice(), bob()) != nullptr; }, 100));
  EXPECT_FLOAT_EQ(PlayerOf(alice(), bob())->health, 100);
}

TEST_P(ShotToKill, SpawnProtectionRefusesTheShots) {
  {
    engine::DeviceScope scope(alice().device);
    // Protection is set on alice's copy of bob, not on his own. Its 3 s outlast the 0.3 s of
    // firing and the 0.3 s left for bullets and messages to arrive.
    PlayerOf(alice(), bob())->protecTime = 3;
  }
  HoldFire(true);
  Run(0.3f);
  HoldFire(false);
  Run(0.3f);
  EXPECT_FLOAT_EQ(PlayerOf(bob(), bob())->health, 100);
  EXPECT_EQ(Prop(alice(), "Kills"), 0);
}

TEST_P(ShotToKill, ASuicideCreditsNobodyAndTheVictimRespawnsWithHisTeam) {
  {
    engine::DeviceScope scope(bob().device);
    // Called on bob's own copy, the one his device controls.
    PlayerOf(bob(), bob())->Suicide();
  }
  Run(0.5f);
  EXPECT_EQ(Prop(bob(), "Deaths"), 1);
  for (auto& phone : phones) {
    EXPECT_EQ(Prop(*phone, "Kills"), 0) << phone->nickName;
    EXPECT_EQ(Prop(*phone, "Score"), 0) << phone->nickName;
    // Prop opens a scope of its own; this one is for the feed lookup, which must find the instance
    // on the phone being checked.
    engine::DeviceScope scope(phone->device);
    const vx_KillFeed* feed = vx_KillFeed::Instance();
    ASSERT_EQ(feed->History.size(), 1u) << phone->nickName;
    EXPECT_EQ(feed->History[0].Killer, "bob");
    EXPECT_EQ(feed->History[0].Killed, "");
    EXPECT_EQ(feed->History[0].HowKill, "Has committed suicide");
  }
  EXPECT_EQ(alice().client().roomProperties().Get("Team2Score").AsInt(), 0);
  ASSERT_TRUE(Until([&] { return PlayerOf(bob(), bob()) != nullptr; }, 400));
  EXPECT_NEAR(PlayerOf(bob(), bob())->transform().position().z, kReconSpawn.z, 0.01f);
}

TEST_P(ShotToKill, AFallDeathCreditsNobody) {
  {
    engine::DeviceScope scope(bob().device);
    // 150 is more than the full health of 100, so one fall is enough to kill.
    PlayerOf(bob(), bob())->GetFallDamage(150);
  }
  Run(0.5f);
  EXPECT_EQ(Prop(bob(), "Deaths"), 1);
  for (auto& phone : phones) {
    EXPECT_EQ(Prop(*phone, "Kills"), 0) << phone->nickName;
    engine::DeviceScope scope(phone->device);
    const vx_KillFeed* feed = vx_KillFeed::Instance();
    ASSERT_EQ(feed->History.size(), 1u) << phone->nickName;
    EXPECT_EQ(feed->History[0].HowKill, vx_GameTexts::DeathByFall);
  }
  EXPECT_EQ(alice().client().roomProperties().Get("Team1Score").AsInt(), 0);
  EXPECT_EQ(alice().client().roomProperties().Get("Team2Score").AsInt(), 0);
}

TEST_P(ShotToKill, StayingInADeathZoneCountsDownToASuicide) {
  // Stays open for the whole test, so the zone, the body and the final feed lookup all belong to
  // bob's device.
  engine::DeviceScope scope(bob().device);
  vx_DeathZone& zone = engine::GameObject::Create("OutOfBounds").AddComponent<vx_DeathZone>();
  engine::GameObject& body = engine::GameObject::Create("Body");
  // The tagged body hangs under bob's living player, which ties the collider handed to the zone to
  // him.
  body.transform().SetParent(&PlayerOf(bob(), bob())->transform(), false);
  body.SetTag("Player");
  physics::Collider& collider = body.AddComponent<physics::BoxCollider>();

  // The trigger methods are called directly, so the test does not depend on movement or on the
  // physics step.
  zone.OnTriggerEnter(collider);
  EXPECT_TRUE(zone.KillZoneVisible);
  EXPECT_EQ(zone.KillZoneText, "Return to the battle area<color=red><size=25>05</size>s</color>");
  // Just over two seconds, so that two one-second ticks have passed and the text goes from 05 to
  // 03.
  Run(2.01f);
  EXPECT_EQ(zone.KillZoneText, "Return to the battle area<color=red><size=25>03</size>s</color>");
  zone.OnTriggerExit(collider);
  EXPECT_FALSE(zone.KillZoneVisible);
  EXPECT_EQ(zone.CountDown, 5);
  // Three seconds were left at the exit. A countdown that kept running would end within these 4 s
  // and kill bob.
  Run(4.0f);
  ASSERT_NE(PlayerOf(bob(), bob()), nullptr) << "left in time";

  zone.OnTriggerEnter(collider);
  // The second entry counts from 5 again: bob is alive after 4.9 s and dead by 5.5 s, still before
  // his respawn.
  Run(4.9f);
  ASSERT_NE(PlayerOf(bob(), bob()), nullptr);
  Run(0.6f);
  EXPECT_EQ(PlayerOf(bob(), bob()), nullptr);
  EXPECT_FALSE(zone.KillZoneVisible);
  EXPECT_EQ(Prop(bob(), "Deaths"), 1);
  for (auto& phone : phones) EXPECT_EQ(Prop(*phone, "Kills"), 0) << phone->nickName;
  EXPECT_EQ(vx_KillFeed::Instance()->History.at(0).HowKill, "Has committed suicide");
}

INSTANTIATE_TEST_SUITE_P(Devices, ShotToKill, ::testing::Values(2, 3),
                         [](const auto& info) { return std::to_string(info.param) + "Devices"; });

}  // namespace
