// Two devices in one room over the in-process transport: a hit on the victim's copy on the
// shooter's device travels as "SyncDamage", the victim's own device applies it and dies, the
// shooter's device credits the kill, the score and the team score, and both show the line.
#include <gtest/gtest.h>

#include <memory>

#include "app/templates/player_combat.h"
#include "combat/body_part.h"
#include "combat/combat_services.h"
#include "combat/kill_feed.h"
#include "combat/player_damage_manager.h"
#include "match/player_properties.h"
#include "platform/engine/resources.h"
#include "platform/engine/scene.h"
#include "platform/net/local_network.h"
#include "platform/net/network_client.h"
#include "platform/net/network_view.h"
#include "room/server.h"

namespace {

constexpr const char* kTemplate = "CombatTestPlayer";

struct Phone {
  explicit Phone(const std::string& nick) : device(engine::DeviceOptions{nick, 1, {}, {}}), nickName(nick) {}
  engine::Device device;
  std::string nickName;
  net::RoomClient& client() {
    engine::DeviceScope scope(device);
    return device.System<net::NetworkClient>().client();
  }
};

class RoadOfOneKill : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::RegisterTemplate(kTemplate, [](engine::GameObject& root, const nlohmann::json&) {
      AddPlayerCombat(root, PlayerClass::Assault);
    });
    network.AttachServer(&server);
    for (Phone* phone : {&alice, &bob}) {
      engine::DeviceScope scope(phone->device);
      engine::GameObject::Create("KillFeed").AddComponent<vx_KillFeed>();
      auto& nc = phone->device.System<net::NetworkClient>();
      nc.UseLocalNetwork(network);
      nc.client().SetNickName(phone->nickName);
      nc.client().ConnectToRegion("eu", "1", phone->nickName);
    }
    ASSERT_TRUE(Until([&] { return alice.client().isConnectedAndReady() && bob.client().isConnectedAndReady(); }));
    net::RoomOptions options;
    options.customRoomProperties = {{"GameMode", "TDM"}, {"Team1Score", 0}, {"Team2Score", 0}};
    alice.client().CreateRoom("arena", options);
    ASSERT_TRUE(Until([&] { return alice.client().inRoom(); }));
    bob.client().JoinRoom("arena");
    ASSERT_TRUE(Until([&] { return bob.client().inRoom(); }));
    SetTeam(alice, "Delta");
    SetTeam(bob, "Recon");
    {
      engine::DeviceScope scope(bob.device);
      ASSERT_NE(net::Instantiate(kTemplate, {0, 0, 10}, engine::Quaternion::identity()), nullptr);
    }
    ASSERT_TRUE(Until([&] { return VictimOn(alice) != nullptr; }));
    Run(3.5f);  // past spawn protection
  }

  void SetTeam(Phone& phone, const char* team) {
    net::RoomClient& c = phone.client();
    c.SetPlayerProperties(c.localActorNumber(), {{"Team", team}});
    Run(0.1f);
  }

  void Step(float dt = 0.02f) {
    network.Advance(dt);
    network.Pump();
    alice.device.Step(dt);
    bob.device.Step(dt);
  }
  void Run(float seconds) {
    for (float t = 0; t < seconds; t += 0.02f) Step();
  }
  bool Until(const std::function<bool()>& condition) {
    for (int i = 0; i < 2000; ++i) {
      if (condition()) return true;
      Step();
    }
    return false;
  }

  vx_PlayerDamageManager* VictimOn(Phone& phone) {
    engine::DeviceScope scope(phone.device);
    return engine::FindObjectOfType<vx_PlayerDamageManager>();
  }
  // Alice's shot lands on a hit box of her copy of Bob.
  void Shoot(const char* box, float damage) {
    engine::DeviceScope scope(alice.device);
    vx_PlayerDamageManager* copy = engine::FindObjectOfType<vx_PlayerDamageManager>();
    ASSERT_NE(copy, nullptr);
    for (vx_BodyPart* part : copy->gameObject().GetComponentsInChildren<vx_BodyPart>())
      if (part->name() == box) part->GetDamage(damage, "alice", DamageCause::Player, {0, 0, 0}, 0);
  }
  int Prop(Phone& phone, const net::Player* player, const char* key) {
    engine::DeviceScope scope(phone.device);
    return player ? player->customProperties.Get(key).AsInt() : -1;
  }

  net::LocalNetwork network;
  room::Server server{room::ServerConfig{}, network};
  Phone alice{"alice"}, bob{"bob"};
};

TEST_F(RoadOfOneKill, HeadshotKillIsCreditedToTheShooter) {
  Shoot("Head", 90);  // 90 + the head's 20
  Run(0.5f);
  const net::Player* aliceOnAlice = alice.client().localPlayer();
  const net::Player* bobOnBob = bob.client().localPlayer();
  EXPECT_EQ(Prop(alice, aliceOnAlice, "Kills"), 1);
  EXPECT_EQ(Prop(alice, aliceOnAlice, "Score"), 75);
  EXPECT_EQ(Prop(bob, bobOnBob, "Deaths"), 1);
  EXPECT_EQ(alice.client().roomProperties().Get("Team1Score").AsInt(), 1);
  for (Phone* phone : {&alice, &bob}) {
    engine::DeviceScope scope(phone->device);
    const vx_KillFeed* feed = vx_KillFeed::Instance();
    ASSERT_NE(feed, nullptr);
    ASSERT_EQ(feed->History.size(), 1u) << phone->nickName;
    EXPECT_EQ(feed->History[0].Killer, "alice");
    EXPECT_EQ(feed->History[0].Killed, "bob");
    EXPECT_EQ(feed->History[0].HowKill.rfind("HeadShot! [", 0), 0u);
  }
  engine::DeviceScope scope(alice.device);
  EXPECT_EQ(vx_CombatServices::Achievements->front(), "XqvRtm_PwzyKLHaEDA");
}

TEST_F(RoadOfOneKill, EveryCopyAppliesTheSameDamage) {
  {
    vx_BodyPart plain;  // the multiplier is added: 30 + 1
    EXPECT_FLOAT_EQ(plain.MakeDamage(30, "alice", DamageCause::Player, {}, 0).Damage, 31);
  }
  Shoot("Spine", 30);  // 34 points
  Run(0.2f);
  EXPECT_FLOAT_EQ(VictimOn(alice)->health, 66);
  EXPECT_FLOAT_EQ(VictimOn(bob)->health, 66);
  EXPECT_FALSE(VictimOn(bob)->dead);
}

TEST_F(RoadOfOneKill, SuicideCreditsNobody) {
  {
    engine::DeviceScope scope(bob.device);
    VictimOn(bob)->Suicide();
  }
  Run(0.5f);
  EXPECT_EQ(Prop(alice, alice.client().localPlayer(), "Kills"), 0);
  EXPECT_EQ(Prop(bob, bob.client().localPlayer(), "Deaths"), 1);
  engine::DeviceScope scope(alice.device);
  ASSERT_EQ(vx_KillFeed::Instance()->History.size(), 1u);
  EXPECT_EQ(vx_KillFeed::Instance()->History[0].HowKill, "Has committed suicide");
}

TEST_F(RoadOfOneKill, SpawnProtectionRefusesDamage) {
  {
    engine::DeviceScope scope(alice.device);
    VictimOn(alice)->protecTime = 2;
  }
  Shoot("Head", 90);
  Run(0.2f);
  EXPECT_FLOAT_EQ(VictimOn(bob)->health, 100);
  EXPECT_EQ(VictimOn(alice)->HitReactions.size(), 1u);
}

}  // namespace
