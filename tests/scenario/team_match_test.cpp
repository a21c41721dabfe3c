// Two devices play a team deathmatch: joining teams starts the match, both spawn at their
// team's points, simultaneous team points all count, and the score limit ends the round with
// the right winner on both devices.
#include "match_fixture.h"

#include "match/player_properties.h"
#include "match/room_menu.h"
#include "match/room_settings.h"
#include "match/round_time.h"
#include "match/ui_references.h"

namespace scenario {
namespace {

// Ann enters first with the room's settings and Bob enters five steps later without any, so he
// joins the room she opened. The last setting, 3, is the score limit that the tests below play up
// to. No one has a team yet when a test body begins.
class TeamMatch : public MatchFixture {
 protected:
  void SetUp() override {
    master = &AddDevice("Ann");
    other = &AddDevice("Bob");
    Enter(*master, TeamRoom("TDM", 300, 3));
    Step(5);
    Enter(*other);
    Step(10);
  }
  engine::Device* master = nullptr;
  engine::Device* other = nullptr;
};

TEST_F(TeamMatch, WaitsForBothTeamsThenStartsAndSpawnsAtTeamPoints) {
  EXPECT_EQ(Manager(*master).GameMatchState, MatchState::Waiting);
  On(*master, [&] { Find<vx_UIReferences>(*master)->JoinTeam(1); });
  Step(10);
  // One filled team is not enough: ten steps after Ann's choice the match must still be waiting,
  // which leaves Bob's choice as the event that starts it.
  EXPECT_EQ(Manager(*master).GameMatchState, MatchState::Waiting);
  EXPECT_EQ(Find<vx_UIReferences>(*master)->WaitingText, "Waiting for balance team players");
  On(*other, [&] { Find<vx_UIReferences>(*other)->JoinTeam(2); });
  ASSERT_TRUE(Until([&] { return Manager(*master).GameMatchState == MatchState::Playing; }));
  Seconds(4);  // "RpcStartTime"(3) respawns both
  EXPECT_EQ(Manager(*other).GameMatchState, MatchState::Playing);
  for (engine::Device* d : {master, other}) {
    vx_GameManager& m = Manager(*d);
    ASSERT_TRUE(m.OurPlayer);
    const float x = On(*d, [&] { return m.OurPlayer->transform().position().x; });
    // Ann's team spawns around x = -15 and Bob's around x = 15. The tolerance covers the spread of
    // spawn points, so Ann may stand anywhere from -17.01 to -12.99.
    EXPECT_NEAR(x, d == master ? -15.0f : 15.0f, 2.01f);
  }
  EXPECT_TRUE(Find<vx_RoundTime>(*other)->Initialized());
  // Both clocks must count from the same reference, or the round would end at different moments on
  // the two devices.
  EXPECT_FLOAT_EQ(Find<vx_RoundTime>(*other)->m_Reference, Find<vx_RoundTime>(*master)->m_Reference);
}

TEST_F(TeamMatch, SimultaneousTeamPointsAllCountAndTheLimitEndsTheRound) {
  On(*master, [&] { Find<vx_UIReferences>(*master)->JoinTeam(1); });
  On(*other, [&] { Find<vx_UIReferences>(*other)->JoinTeam(1); });
  Seconds(1);
  // Both devices score for Delta in the same frame, twice: every point counts.
  for (int i = 0; i < 2; ++i)
    for (engine::Device* d : {master, other})
      On(*d, [&] { PlayerProperties::SetTeamScore(Client(*d), Team::Delta); });
  // Two passes over two devices give 4 points, one above the limit of 3. No step runs between the
  // calls, so a device that added to a total it had read earlier would lose a point and the wait
  // would fail.
  ASSERT_TRUE(Until([&] { return Find<vx_RoomSettings>(*master)->Team_1_Score == 4; }));
  Step(20);
  for (engine::Device* d : {master, other}) {
    EXPECT_EQ(Find<vx_RoomSettings>(*d)->Team_1_Score, 4);
    EXPECT_TRUE(Find<vx_RoundTime>(*d)->isFinish());
    EXPECT_EQ(Find<vx_UIReferences>(*d)->FinalWinnerText, "DELTA WON THIS ROUND!");
    EXPECT_EQ(Find<vx_UIReferences>(*d)->FinalTitleText, "Next Round in");
  }
  EXPECT_EQ(Manager(*master).GameMatchState, MatchState::Finishing);
}

TEST_F(TeamMatch, RoundsRestartWithResetScores) {
  On(*master, [&] { Find<vx_UIReferences>(*master)->JoinTeam(1); });
  On(*other, [&] { Find<vx_UIReferences>(*other)->JoinTeam(2); });
  Seconds(5);
  // Three Recon points reach the limit exactly, and all of them come from one device.
  for (int i = 0; i < 3; ++i) On(*other, [&] { PlayerProperties::SetTeamScore(Client(*other), Team::Recon); });
  ASSERT_TRUE(Until([&] { return Find<vx_RoundTime>(*master)->isFinish(); }));
  EXPECT_EQ(Find<vx_UIReferences>(*master)->FinalWinnerText, "RECON WON THIS ROUND!");
  EXPECT_EQ(Find<vx_UIReferences>(*master)->CountDownText, "10");
  // The countdown has just shown 10, so ten and a half seconds carry both devices past the
  // restart.
  Seconds(10.5f);
  for (engine::Device* d : {master, other}) {
    EXPECT_FALSE(Find<vx_RoundTime>(*d)->isFinish());
    // A new round does not respawn anyone by itself: the player object is gone, the team is
    // cleared and the menu is open to choose again.
    EXPECT_FALSE(Manager(*d).OurPlayer);
    EXPECT_TRUE(Find<vx_UIReferences>(*d)->MenuVisible);
    EXPECT_EQ(Find<vx_RoomSettings>(*d)->Team_2_Score, 0);
    const net::Player* local = Client(*d).localPlayer();
    EXPECT_EQ(PlayerProperties::GetPlayerTeam(*local), Team::None);
  }
}

}  // namespace
}  // namespace scenario
