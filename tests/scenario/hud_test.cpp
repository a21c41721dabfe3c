// The HUD on the engine's UI widgets: the team menu's buttons join teams, and the screen shows
// the waiting text, the clock, the scores and the final panel as a player would see them.
#include "match_fixture.h"

#include "match/player_properties.h"
#include "platform/engine/ui.h"

namespace scenario {
namespace {

class HudScreen : public MatchFixture {
 protected:
  void SetUp() override {
    ann = &AddDevice("Ann");
    bob = &AddDevice("Bob");
    Enter(*ann, TeamRoom("TDM", 300, 2));
    Step(5);
    Enter(*bob);
    Step(10);
  }
  std::string Screen(engine::Device& d) {
    return On(d, [&] { return engine::DumpCanvas(*Hud(d).Canvas()); });
  }
  bool Click(engine::Device& d, int teamButton) {
    return On(d, [&] { return Hud(d).TeamButton(teamButton)->Click(); });
  }

  engine::Device* ann = nullptr;
  engine::Device* bob = nullptr;
};

TEST_F(HudScreen, TeamButtonsJoinAndTheScreenFollowsTheMatch) {
  EXPECT_NE(Screen(*ann).find("WAITING FOR PLAYERS <b>2 OF 2</b>"), std::string::npos) << Screen(*ann);
  EXPECT_NE(Screen(*ann).find("Delta"), std::string::npos);

  ASSERT_TRUE(Click(*ann, 1));
  Step(5);
  EXPECT_EQ(Screen(*ann).find("Recon"), std::string::npos) << "the team menu closes after a join";
  EXPECT_NE(Screen(*ann).find("Waiting for balance team players"), std::string::npos) << Screen(*ann);
  ASSERT_TRUE(Click(*bob, 2));
  ASSERT_TRUE(Until([&] { return Manager(*bob).GameMatchState == MatchState::Playing; }));
  Seconds(5);
  const std::string playing = Screen(*bob);
  EXPECT_EQ(playing.find("WAITING FOR PLAYERS"), std::string::npos) << playing;
  EXPECT_NE(playing.find("04:5"), std::string::npos) << playing;
  EXPECT_NE(playing.find("2 KILLS"), std::string::npos) << playing;

  for (int i = 0; i < 2; ++i) On(*bob, [&] { PlayerProperties::SetTeamScore(Client(*bob), Team::Recon); });
  ASSERT_TRUE(Until([&] { return Clock(*ann).isFinish(); }));
  Step();
  const std::string finished = Screen(*ann);
  EXPECT_NE(finished.find("RECON WON THIS ROUND!"), std::string::npos) << finished;
  EXPECT_NE(finished.find("Next Round in"), std::string::npos) << finished;
  EXPECT_NE(finished.find("\"10\""), std::string::npos) << finished;
  // The touch controls fade out and refuse input while the round is over.
  const bool controlsShown = On(*ann, [&] {
    const engine::Transform* controls = Hud(*ann).Canvas()->transform().Find("MobileControls");
    return engine::IsVisible(controls->gameObject());
  });
  EXPECT_FALSE(controlsShown);

  // The next round: the final panel goes and the team menu comes back with usable buttons.
  Seconds(10.5f);
  const std::string next = Screen(*ann);
  EXPECT_EQ(next.find("WON THIS ROUND"), std::string::npos) << next;
  EXPECT_TRUE(Click(*ann, 2));
}

}  // namespace
}  // namespace scenario
