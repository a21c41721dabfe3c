// The game-services bridge: achievements once per device, leaderboards raised by one, the two
// composite achievements, and reports dropped while signed out or without a bridge.
#include <gtest/gtest.h>

#include <string>

#include "platform/engine/game_object.h"
#include "platform/engine/prefs.h"
#include "platform/services/game_services_client.h"
#include "services/social_helper.h"
#include "services/social_instance.h"
#include "services/strings_for_player_prefs.h"

namespace {

using Bridge = StringsForPlayerPrefs;

// Runs each test on its own device, since gtest builds a new fixture for every test. No bridge
// exists until a test calls StartBridge(), so a test that skips the call sees the helpers with
// nothing to report to. Helper calls are usually followed by Frames(), and the outcome is then
// read from the client's counts and the player prefs.
class GameServicesBridge : public ::testing::Test {
 protected:
  GameServicesBridge() : scope_(device_) {}

  // A bridge in the scene; signed in unless told otherwise.
  SocialInstance& StartBridge(bool signInSucceeds = true) {
    // The result has to be set before the sign-in of the start-up runs; by the time Frames()
    // returns, that sign-in has succeeded or failed.
    client().SetSignInResult(signInSucceeds);
    auto& social = engine::GameObject::Create("Social").AddComponent<SocialInstance>();
    social.Init();
    Frames();
    return social;
  }
  // Three steps of 0.02 s, 0.06 s in all, give sign-ins and reports time to finish before a test
  // reads them.
  void Frames(int count = 3) {
    for (int i = 0; i < count; ++i) device_.Step(0.02f);
  }
  // Needs no SocialInstance in the scene, which lets the test without a bridge read the client
  // too.
  services::GameServicesClient& client() { return SocialInstance::Client(); }

  engine::Device device_;
  // Declared after device_ because it is built from it; members are destroyed in reverse order, so
  // the scope ends before its device goes.
  engine::DeviceScope scope_;
};

// No frame runs between the two calls, so the second has to be dropped before the first report has
// had a step to finish. The stored mark uses the achievement's id as its key.
TEST_F(GameServicesBridge, AnAchievementIsUnlockedOncePerDevice) {
  StartBridge();
  const std::string ach = Bridge::Id("Dg");
  Bridge::Achive(ach);
  Bridge::Achive(ach);
  Frames();
  EXPECT_EQ(client().UnlockCount(ach), 1);
  EXPECT_EQ(engine::PlayerPrefs::GetInt(ach), 1);
  EXPECT_TRUE(device_.log().Contains("Unlock achievement " + ach + " - result: True"));
}

// The mark is written even though nothing can be sent. After the later sign-in the same call finds
// the mark and reports nothing, so the unlock count stays 0.
TEST_F(GameServicesBridge, AnUnlockWhileSignedOutIsMarkedAndNeverRetried) {
  SocialInstance& social = StartBridge(/*signInSucceeds=*/false);
  ASSERT_FALSE(client().IsAuthenticated());
  const std::string ach = Bridge::Id("Ew");
  Bridge::Achive(ach);
  EXPECT_EQ(engine::PlayerPrefs::GetInt(ach), 1);
  client().SetSignInResult(true);
  social.Connect();
  Frames();
  ASSERT_TRUE(client().IsAuthenticated());
  Bridge::Achive(ach);
  Frames();
  EXPECT_EQ(client().UnlockCount(ach), 0);
  EXPECT_TRUE(client().reports().empty());
}

// The missing keys matter as much as the missing reports: a mark stored here would make a later
// call for the same achievement do nothing.
TEST_F(GameServicesBridge, WithoutABridgeEveryHelperDoesNothing) {
  Bridge::Achive(Bridge::Id("Dg"));
  Bridge::LeaderBoard(Bridge::Id("Aw"));
  Bridge::LeaderBoard(Bridge::Id("AQ"), 10);
  Bridge::AchiveDiscoverer("Warehouses");
  Bridge::AchiveKingOfHill();
  SocialHelper::ShowAchievements();
  Frames();
  EXPECT_TRUE(client().reports().empty());
  EXPECT_FALSE(engine::PlayerPrefs::HasKey(Bridge::Id("Dg")));
  EXPECT_FALSE(engine::PlayerPrefs::HasKey("start_Warehouses"));
  EXPECT_EQ(client().achievementScreensShown(), 0);
}

TEST_F(GameServicesBridge, LeaderboardIncrementReportsThePlayersScorePlusOne) {
  StartBridge();
  const std::string board = Bridge::Id("Aw");
  for (int i = 0; i < 3; ++i) {
    Bridge::LeaderBoard(board);
    // Each raise gets its frames before the next one adds to the score, taking the board from 0 to
    // 1, 2 and 3.
    Frames();
  }
  EXPECT_EQ(client().PlayerScore(board), 3);
  // With a value given, the score is reported as it stands: 40 after 3 gives 40, not 43.
  Bridge::LeaderBoard(board, 40);
  Bridge::LeaderBoard(Bridge::Id("AQ"), 12.9f);
  Frames();
  EXPECT_EQ(client().PlayerScore(board), 40);
  EXPECT_EQ(client().PlayerScore(Bridge::Id("AQ")), 12);  // truncated toward zero
  EXPECT_TRUE(device_.log().Contains("Report score 12 of leaderboard XqvRtm_PwzyKLHaEAQ - result:True"));
}

TEST_F(GameServicesBridge, SignedOutIncrementIsNotReported) {
  StartBridge(/*signInSucceeds=*/false);
  Bridge::LeaderBoard(Bridge::Id("Aw"));
  Frames();
  EXPECT_TRUE(client().reports().empty());
}

TEST_F(GameServicesBridge, DiscovererUnlocksOnTheSixthDistinctMapAndNeverAgain) {
  StartBridge();
  const std::string discoverer = Bridge::Id("FA");
  // Only five of these count: Warehouses once, Rooftop, City, Base and Hangar. Desert and
  // Capital_2 store no key; had they counted, the sixth map would have been reached before
  // Factory.
  for (const char* map : {"Warehouses", "Warehouses", "Rooftop", "Desert", "Capital_2", "City", "Base", "Hangar"}) {
    Bridge::AchiveDiscoverer(map);
  }
  Frames();
  EXPECT_EQ(client().UnlockCount(discoverer), 0);
  EXPECT_FALSE(engine::PlayerPrefs::HasKey("start_Desert"));
  EXPECT_FALSE(engine::PlayerPrefs::HasKey("start_Capital_2"));
  Bridge::AchiveDiscoverer("Factory");
  Bridge::AchiveDiscoverer("Factory");
  Frames();
  EXPECT_EQ(client().UnlockCount(discoverer), 1);
  EXPECT_EQ(engine::PlayerPrefs::GetInt(discoverer), 1);
}

TEST_F(GameServicesBridge, KingOfTheHillNeedsAllSixMapVictories) {
  StartBridge();
  const std::string king = Bridge::Id("FQ");
  // The check comes before the victory in each round, so round i asks with i victories stored. The
  // last victory is stored after the last check, which is why the count is still 0 below.
  for (std::size_t i = 0; i < Bridge::MapVictorySuffixes.size(); ++i) {
    Bridge::AchiveKingOfHill();
    Bridge::Achive(Bridge::Id(Bridge::MapVictorySuffixes[i]));
  }
  Frames();
  EXPECT_EQ(client().UnlockCount(king), 0);
  Bridge::AchiveKingOfHill();
  Bridge::AchiveKingOfHill();
  Frames();
  EXPECT_EQ(client().UnlockCount(king), 1);
}

TEST_F(GameServicesBridge, ScreensOpenWhenSignedInOrSigningIn) {
  SocialInstance& social = StartBridge(/*signInSucceeds=*/false);
  SocialHelper::ShowAchievements();  // autoConnect: starts a sign-in and opens at once
  EXPECT_EQ(client().achievementScreensShown(), 1);
  // Without autoConnect a signed-out request opens nothing, whether it comes through the helper or
  // directly from the instance.
  social.autoConnect = false;
  SocialHelper::ShowLeaderboards();
  EXPECT_EQ(client().leaderboardScreensShown(), 0);
  social.ShowLeaderboard(Bridge::Id("Aw"));
  EXPECT_EQ(client().leaderboardScreensShown(), 0);
}

TEST_F(GameServicesBridge, SignInResultIsRaised) {
  int successes = 0, failures = 0;
  // Subscribed before StartBridge() so that the failed sign-in at start-up is counted as well.
  SocialInstance::onAuthResult->Subscribe(this, [&](bool ok) { ok ? ++successes : ++failures; });
  StartBridge(false);
  client().SetSignInResult(true);
  SocialInstance::Instance()->Connect();
  Frames();
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(successes, 1);
  // The handler refers to this test's local counters, so it has to be removed before they go out
  // of scope.
  SocialInstance::onAuthResult->Unsubscribe(this);
}

TEST_F(GameServicesBridge, WithoutAutoConnectInitialisingDoesNotSignIn) {
  client().SetSignInResult(true);
  // StartBridge() can't be used here, as it calls Init() before autoConnect could be cleared. The
  // sign-in is set to succeed, so staying signed out shows that none was tried.
  auto& social = engine::GameObject::Create("Social").AddComponent<SocialInstance>();
  social.autoConnect = false;
  social.Init();
  EXPECT_FALSE(social.Initialize());
  Frames();
  EXPECT_FALSE(client().IsAuthenticated());
  EXPECT_EQ(SocialInstance::Instance(), &social);
}

}  // namespace
