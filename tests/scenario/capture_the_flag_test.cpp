// Capture the flag on the test arena: bodies walk into the flags' and capture zones' physics
// triggers. Taking, dropping on the carrier's death, returning by timer and by a defender's
// touch, re-taking during the return countdown, capturing, and a late joiner replaying it all;
// bots taking, carrying and capturing, chasing an enemy carrier and escorting their own; and no
// flags in the other modes.
#include "match_fixture.h"

#include <algorithm>
#include <map>
#include <set>

#include "app/templates/player_template.h"
#include "bots/ai_health.h"
#include "bots/ai_shooter_agent.h"
#include "combat/player_damage_manager.h"
#include "foundation/event_handler.h"
#include "match/flag_info.h"
#include "match/flag_trigger.h"
#include "match/player_properties.h"
#include "platform/nav/nav_mesh_agent.h"

namespace scenario {
namespace {

// The arena's flags: Delta's home at (-16, 0, 16), Recon's at (16, 0, -16); each team's capture
// zone stands on its own flag's home.
const engine::Vector3 kDeltaHome{-16, 0, 16};
const engine::Vector3 kReconHome{16, 0, -16};
const engine::Vector3 kMidfield{0, 0, -15};

class FlagMatch : public MatchFixture {
 protected:
  void StartFlagMatch(const char* mode, bool withBots) {
    ann = &AddDevice("Ann");  // master client, Delta
    bob = &AddDevice("Bob");  // Recon
    net::Table room = TeamRoom(mode, 300, 0);
    if (withBots) room.Set(PropertiesKeys::WithBots, net::Value(true));
    const int team = std::string(mode) == "FFA" ? 0 : 1;
    StartMatch(*ann, *bob, room, team, team == 0 ? 0 : 2);
  }

  // The device's copy of a team's flag.
  vx_FlagInfo& Flag(engine::Device& d, Team owner) {
    return *On(d, [&] { return owner == Team::Recon ? vx_FlagInfo::BlueFlag->get() : vx_FlagInfo::RedFlag->get(); });
  }
  engine::Vector3 Where(engine::Device& d, Team owner) {
    return On(d, [&] { return Flag(d, owner).transform().position(); });
  }
  // Nickname of the carrier on that device, empty when nobody carries the flag.
  std::string Carrier(engine::Device& d, Team owner) {
    return On(d, [&]() -> std::string {
      const auto* carrier = dynamic_cast<const engine::Component*>(Flag(d, owner).CarryingPlayer());
      return carrier ? carrier->gameObject().name() : "";
    });
  }
  // Puts the device's own body at `position`; the next physics steps report what it entered.
  void Walk(engine::Device& d, engine::Vector3 position) {
    On(d, [&] { Manager(d).OurPlayer->transform().SetPosition(position); });
    Step(5);
  }
  // The player dies of a fall once his spawn protection is over: his own device sends the
  // damage as a landing does, and every copy learns of it through the damage sync.
  void Die(engine::Device& player) {
    const auto damage = [&] { return Manager(player).OurPlayer->GetComponent<vx_PlayerDamageManager>(); };
    ASSERT_TRUE(Until([&] { return On(player, [&] { return !damage()->isProtectionEnable(); }); }));
    On(player, [&] { damage()->GetFallDamage(1000); });
    Step(3);
  }
  // The player's next life has begun (the respawn after a death).
  bool Respawned(engine::Device& player) {
    return On(player, [&] { return Manager(player).OurPlayer && vx_GameManager::isAlive.get(); });
  }

  // Records the kill-feed notices a device raises, as "killer|text|team|weapon".
  std::vector<std::string>& Feed(engine::Device& d) {
    std::vector<std::string>& feed = feeds_[&d];
    On(d, [&] {
      vx_EventHandler::OnKillFeed->Subscribe(&feed, [&feed](const std::string& killer, const std::string&,
                                                            const std::string& text, const std::string& team, int weapon,
                                                            int) { feed.push_back(killer + "|" + text + "|" + team + "|" + std::to_string(weapon)); });
    });
    return feed;
  }
  void TearDown() override {
    for (auto& [device, feed] : feeds_) On(*device, [&] { vx_EventHandler::OnKillFeed->Unsubscribe(&feed); });
  }

  engine::Device* ann = nullptr;
  engine::Device* bob = nullptr;
  std::map<engine::Device*, std::vector<std::string>> feeds_;
};

class CaptureTheFlag : public FlagMatch {
 protected:
  void SetUp() override { StartFlagMatch("CTF", false); }
};

TEST_F(CaptureTheFlag, TakingTheEnemyFlagAndCapturingItScoresForTheTeam) {
  std::vector<std::string>& bobsFeed = Feed(*bob);
  // Touching his own flag at home does nothing.
  Walk(*bob, kReconHome);
  EXPECT_EQ(Carrier(*bob, Team::Recon), "");
  Walk(*bob, kMidfield);

  Walk(*bob, kDeltaHome);
  for (engine::Device* d : {ann, bob}) EXPECT_EQ(Carrier(*d, Team::Delta), "Bob");
  ASSERT_FALSE(bobsFeed.empty());
  EXPECT_EQ(bobsFeed.back(), "Bob|Obtained at the Delta flag|Recon|777");
  // The flag rides with its carrier.
  Walk(*bob, kMidfield);
  EXPECT_LT((Where(*bob, Team::Delta) - kMidfield).magnitude(), 1.5f);

  const int scoreBefore = PlayerProperties::GetPlayerScore(*Client(*bob).localPlayer());
  Walk(*bob, kReconHome);  // Recon's capture zone
  ASSERT_TRUE(Until([&] { return Settings(*ann).Team_2_Score == 1; }));
  Step(3);
  for (engine::Device* d : {ann, bob}) {
    EXPECT_EQ(Carrier(*d, Team::Delta), "");
    EXPECT_TRUE(On(*d, [&] { return Flag(*d, Team::Delta).IsHome(); }));
    EXPECT_EQ(Settings(*d).Team_2_Score, 1);
    EXPECT_EQ(Settings(*d).Team_1_Score, 0);
  }
  EXPECT_EQ(bobsFeed.back(), "Bob|Has capture Flag|Recon|777");
  const int bonus = PlayerProperties::GetPlayerScore(*Client(*bob).localPlayer()) - scoreBefore;
  EXPECT_GE(bonus, 150);
  EXPECT_LE(bonus, 199);
  // Walking out and in again with no flag scores nothing more.
  Walk(*bob, kMidfield);
  Walk(*bob, kReconHome);
  Step(10);
  EXPECT_EQ(Settings(*ann).Team_2_Score, 1);
}

TEST_F(CaptureTheFlag, DroppedWhereTheCarrierDiesAndReturnedByTheTimer) {
  Walk(*ann, kReconHome);
  ASSERT_EQ(Carrier(*bob, Team::Recon), "Ann");
  Walk(*ann, kMidfield);
  Die(*ann);
  for (engine::Device* d : {ann, bob}) {
    EXPECT_EQ(Carrier(*d, Team::Recon), "");
    EXPECT_LT((Where(*d, Team::Recon) - kMidfield).magnitude(), 1.5f);
    EXPECT_FALSE(On(*d, [&] { return Flag(*d, Team::Recon).IsHome(); }));
  }
  Seconds(9);
  EXPECT_FALSE(On(*bob, [&] { return Flag(*bob, Team::Recon).IsHome(); }));
  Seconds(1.5f);  // ReturnTime 10 s
  for (engine::Device* d : {ann, bob}) EXPECT_TRUE(On(*d, [&] { return Flag(*d, Team::Recon).IsHome(); }));
}

TEST_F(CaptureTheFlag, DefenderTouchReturnsADroppedFlagAndAnEnemyRetakesIt) {
  Walk(*ann, kReconHome);
  Walk(*ann, kMidfield);
  Die(*ann);
  // Bob defends Recon: his touch sends the dropped flag home at once.
  Walk(*bob, kMidfield);
  for (engine::Device* d : {ann, bob}) {
    EXPECT_TRUE(On(*d, [&] { return Flag(*d, Team::Recon).IsHome(); }));
    EXPECT_EQ(Carrier(*d, Team::Recon), "");
  }
  Walk(*bob, kReconHome);  // standing at his own flag at home changes nothing
  EXPECT_EQ(Carrier(*ann, Team::Recon), "");
}

TEST_F(CaptureTheFlag, FlagRetakenDuringItsReturnCountdownStaysWithTheCarrier) {
  Walk(*ann, kReconHome);
  Walk(*ann, kMidfield);
  Die(*ann);
  ASSERT_TRUE(Until([&] { return Respawned(*ann); }));
  Step(2);
  Walk(*ann, kMidfield);
  for (engine::Device* d : {ann, bob}) EXPECT_EQ(Carrier(*d, Team::Recon), "Ann");
  Seconds(10);  // the countdown of the drop ends: "OnReturn", then the carrier holds it again
  for (engine::Device* d : {ann, bob}) EXPECT_EQ(Carrier(*d, Team::Recon), "Ann");
  EXPECT_LT((Where(*ann, Team::Recon) - kMidfield).magnitude(), 1.5f);
}

TEST_F(CaptureTheFlag, LateJoinerSeesTheFlagsWhereTheStoredCallsPutThem) {
  Walk(*bob, kDeltaHome);  // Bob carries Delta's flag
  Walk(*ann, kReconHome);
  const engine::Vector3 dropSpot{-5, 0, -15};
  Walk(*ann, dropSpot);
  Die(*ann);  // Recon's flag lies at the drop spot
  engine::Device& cat = AddDevice("Cat");
  Enter(cat);
  ASSERT_TRUE(Until([&] { return Carrier(cat, Team::Delta) == "Bob"; }));
  Step(2);
  EXPECT_EQ(Carrier(cat, Team::Recon), "");
  EXPECT_LT((Where(cat, Team::Recon) - dropSpot).magnitude(), 1.5f);
  // The countdown runs on the master client; its "OnReturn" reaches the late joiner too.
  Seconds(10);
  EXPECT_TRUE(On(cat, [&] { return Flag(cat, Team::Recon).IsHome(); }));
}

// Flags and capture zones exist only in capture the flag: elsewhere walking over a flag's home
// and into a zone takes nothing and scores nothing.
class FlagsInOtherModes : public FlagMatch, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override { StartFlagMatch(GetParam(), false); }
};

TEST_P(FlagsInOtherModes, AreNotInPlay) {
  for (engine::Device* d : {ann, bob}) {
    EXPECT_EQ(Find<vx_FlagInfo>(*d), nullptr);
    EXPECT_EQ(Find<FlagTrigger>(*d), nullptr);
  }
  Walk(*bob, kDeltaHome);
  Walk(*bob, kReconHome);
  Walk(*ann, kReconHome);
  Walk(*ann, kDeltaHome);
  Step(10);
  for (engine::Device* d : {ann, bob}) {
    EXPECT_EQ(Settings(*d).Team_1_Score, 0);
    EXPECT_EQ(Settings(*d).Team_2_Score, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, FlagsInOtherModes, ::testing::Values("TDM", "FFA", "DM"));

// Bots in a capture-the-flag room of eight: Ann (Delta, the master client) and Bob (Recon)
// with three bots on each side.
class BotsPlayForTheFlags : public FlagMatch {
 protected:
  void SetUp() override {
    StartFlagMatch("CTF", true);
    ASSERT_TRUE(Until([&] { return Bots().size() == 6; }));
  }

  std::vector<vx_AIShooterAgent*> Bots() {
    return On(*ann, [] {
      std::vector<vx_AIShooterAgent*> bots;
      for (vx_AIShooterAgent* bot : engine::FindObjectsOfType<vx_AIShooterAgent>())
        if (!bot->death) bots.push_back(bot);
      return bots;
    });
  }
  vx_AIShooterAgent* BotOf(Team team) {
    for (vx_AIShooterAgent* bot : Bots())
      if (bot->AITeam == team) return bot;
    return nullptr;
  }
  // Every bot stands still where it is and decides nothing: the test moves them by hand.
  void FreezeBots() {
    On(*ann, [&] {
      for (vx_AIShooterAgent* bot : Bots()) {
        bot->SetEnabled(false);
        if (nav::NavMeshAgent* agent = bot->Agent.get()) agent->SetEnabled(false);
      }
    });
  }
  void Put(vx_AIShooterAgent& bot, engine::Vector3 position) {
    On(*ann, [&] { bot.transform().SetPosition(position); });
    Step(5);
  }
  engine::Transform* BodyOf(engine::Device& player) {
    return On(*ann, [&]() -> engine::Transform* {
      const std::string name = Client(player).localPlayer()->nickName;
      for (vx_PlayerBody* body : engine::FindObjectsOfType<vx_PlayerBody>())
        if (body->gameObject().name() == name) return &body->transform();
      return nullptr;
    });
  }
};

TEST_F(BotsPlayForTheFlags, ABotTakesTheEnemyFlagCarriesItAndCapturesOnceForItsTeam) {
  std::vector<std::string>& annsFeed = Feed(*ann);
  FreezeBots();
  vx_AIShooterAgent* recon = BotOf(Team::Recon);
  ASSERT_TRUE(recon);
  const std::string name = recon->AIName();
  Put(*recon, kDeltaHome);
  for (engine::Device* d : {ann, bob}) EXPECT_EQ(Carrier(*d, Team::Delta), name);
  // The master client runs the bot, so its feed names the bot and the bot's team, once for
  // the three hit boxes that touched the flag.
  EXPECT_EQ(std::count(annsFeed.begin(), annsFeed.end(), name + "|Obtained at the Delta flag|Recon|777"), 1);
  Put(*recon, kMidfield);
  EXPECT_LT((Where(*ann, Team::Delta) - kMidfield).magnitude(), 1.5f);
  // Three hit boxes enter the zone at once: one capture, one point.
  Put(*recon, kReconHome);
  ASSERT_TRUE(Until([&] { return Settings(*bob).Team_2_Score == 1; }));
  Step(10);
  for (engine::Device* d : {ann, bob}) {
    EXPECT_EQ(Settings(*d).Team_2_Score, 1);
    EXPECT_EQ(Settings(*d).Team_1_Score, 0);
    EXPECT_EQ(Carrier(*d, Team::Delta), "");
    EXPECT_TRUE(On(*d, [&] { return Flag(*d, Team::Delta).IsHome(); }));
  }
  EXPECT_EQ(std::count(annsFeed.begin(), annsFeed.end(), name + "|Has capture Flag|Recon|777"), 1);
}

TEST_F(BotsPlayForTheFlags, ABotCarrierThatDiesDropsTheFlag) {
  FreezeBots();
  vx_AIShooterAgent* recon = BotOf(Team::Recon);
  ASSERT_TRUE(recon);
  Put(*recon, kDeltaHome);
  Put(*recon, kMidfield);
  ASSERT_EQ(Carrier(*bob, Team::Delta), recon->AIName());
  On(*ann, [&] {
    AIHit hit;
    hit.damage = 1000;
    hit.weapon = "M4A1";
    hit.viewID = net::NetworkView::Get(Manager(*ann).OurPlayer->transform())->viewId();
    hit.team = Team::Delta;
    recon->AIHealth->GetHit(hit);
  });
  Step(5);
  for (engine::Device* d : {ann, bob}) {
    EXPECT_EQ(Carrier(*d, Team::Delta), "");
    EXPECT_LT((Where(*d, Team::Delta) - kMidfield).magnitude(), 1.5f);
    EXPECT_FALSE(On(*d, [&] { return Flag(*d, Team::Delta).IsHome(); }));
  }
}

TEST_F(BotsPlayForTheFlags, BotsGoForTheEnemyFlagChaseAnEnemyCarrierAndEscortTheirOwn) {
  Seconds(1);
  for (vx_AIShooterAgent* bot : Bots()) EXPECT_EQ(bot->flagGoal.kind, FlagGoal::Kind::TakeFlag) << bot->AIName();
  // Bob takes Delta's flag and runs: the Delta bots hunt him, the Recon bots escort him.
  Walk(*bob, kDeltaHome);
  ASSERT_EQ(Carrier(*ann, Team::Delta), "Bob");
  Walk(*bob, kMidfield);
  Seconds(1);
  engine::Transform* bob_ = BodyOf(*bob);
  std::set<FlagGoal::Kind> delta, recon;
  bool bobTargeted = false;
  for (vx_AIShooterAgent* bot : Bots()) {
    (bot->AITeam == Team::Delta ? delta : recon).insert(bot->flagGoal.kind);
    if (bot->AITeam == Team::Delta && bot->flagGoal.kind == FlagGoal::Kind::ChaseCarrier)
      bobTargeted = bobTargeted || bot->Target.get() == bob_;
  }
  EXPECT_EQ(delta, std::set<FlagGoal::Kind>{FlagGoal::Kind::ChaseCarrier});
  EXPECT_EQ(recon, std::set<FlagGoal::Kind>{FlagGoal::Kind::Escort});
  EXPECT_TRUE(bobTargeted);
}

}  // namespace
}  // namespace scenario
