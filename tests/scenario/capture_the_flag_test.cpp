// Capture the flag on the test arena: bodies walk into the flags' and capture zones' physics
// triggers. Taking, dropping on the carrier's death, returning by timer and by a defender's
// touch, re-taking during the return countdown, capturing, and a late joiner replaying it all.
#include "match_fixture.h"

#include "app/templates/player_template.h"
#include "foundation/event_handler.h"
#include "match/flag_info.h"
#include "match/player_properties.h"

namespace scenario {
namespace {

// The arena's flags: Delta's home at (-16, 0, 16), Recon's at (16, 0, -16); each team's capture
// zone stands on its own flag's home.
const engine::Vector3 kDeltaHome{-16, 0, 16};
const engine::Vector3 kReconHome{16, 0, -16};
const engine::Vector3 kMidfield{0, 0, -15};

class CaptureTheFlag : public MatchFixture {
 protected:
  void SetUp() override {
    ann = &AddDevice("Ann");  // master client, Delta
    bob = &AddDevice("Bob");  // Recon
    StartMatch(*ann, *bob, TeamRoom("CTF", 300, 0));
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
  // The player dies: every copy of his body reaches 0 health (as the health sync would tell).
  void Die(engine::Device& player) {
    const std::string name = Client(player).localPlayer()->nickName;
    for (engine::Device* d : devices()) {
      On(*d, [&] {
        for (vx_PlayerBody* body : engine::FindObjectsOfType<vx_PlayerBody>())
          if (body->gameObject().name() == name) body->TakeDamage(1000);
      });
    }
    Step(3);
  }
  std::vector<engine::Device*> devices() {
    std::vector<engine::Device*> all;
    for (auto& d : devices_) all.push_back(d.get());
    return all;
  }

  engine::Device* ann = nullptr;
  engine::Device* bob = nullptr;
};

TEST_F(CaptureTheFlag, TakingTheEnemyFlagAndCapturingItScoresForTheTeam) {
  std::vector<std::string> bobsFeed;
  On(*bob, [&] {
    vx_EventHandler::OnKillFeed->Subscribe(&bobsFeed, [&](const std::string& killer, const std::string&, const std::string& text,
                                                          const std::string& team, int weapon, int) {
      bobsFeed.push_back(killer + "|" + text + "|" + team + "|" + std::to_string(weapon));
    });
  });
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
  On(*bob, [&] { vx_EventHandler::OnKillFeed->Unsubscribe(&bobsFeed); });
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
  Seconds(2);
  On(*ann, [&] { Manager(*ann).SpawnPlayer(Team::Delta); });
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

}  // namespace
}  // namespace scenario
