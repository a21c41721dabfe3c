// The match flow over several devices on the test arena: automatic teams, a late joiner, the
// round clock closing the room, rounds ending on time and on the limit in every mode, the
// single-match hand-over to the result screen, the master client leaving, and the three ways a
// player is removed (kick, inactivity, bad ping).
#include "match_fixture.h"

#include "match/bot_roster.h"
#include "match/find_interface.h"
#include "match/game_data.h"
#include "match/game_finish.h"
#include "match/network_game.h"
#include "match/player_properties.h"
#include "match/result_screen.h"
#include "match/room_chat.h"
#include "platform/engine/prefs.h"

namespace scenario {
namespace {

// Stands in for the result screen: records the round clock's calls.
class RecordingResultScreen : public engine::Behaviour, public vx_MatchResultScreen {
 public:
  // The two counters are kept apart so that a test can tell the moment the results are gathered
  // from the later moment they are shown.
  void CollectData() override { ++collected; }
  void Show() override { ++shown; }
  int collected = 0;
  int shown = 0;
};

// Stands in for the bot roster.
class FixedBots : public engine::Behaviour, public vx_BotRoster {
 public:
  // The roster claims one active bot whatever the room's properties say, so the score check takes
  // the bot into account even in a room made without bots.
  bool BotsActive() const override { return true; }
  int BotCount() const override { return 1; }
  // Hands back whatever the test last put in best, so a kill by the bot is simulated by changing
  // that field.
  vx_BotScoreLine GetBotWithMoreKills() const override { return best; }
  vx_BotScoreLine best{"Zed", 0};
};

// Stands in for the advertisement manager.
class CountingAds : public engine::Behaviour, public vx_AdvertisementLink {
 public:
  // Only counts the call. Nothing is displayed, so the wait before leaving is measured purely in
  // simulated frames.
  void ShowInterstitial() override { ++shown; }
  int shown = 0;
};

// Base of the two-player tests. Ann is added first and is therefore devices_.front(), for which
// Enter creates the room; everybody else joins it. That makes her the master client until she
// leaves, and several tests depend on it.
class MatchFlow : public MatchFixture {
 protected:
  // Connects both devices to the service but enters no room, so each test can still choose the
  // room properties and the moment each player comes in.
  void SetUp() override {
    ann = &AddDevice("Ann");
    bob = &AddDevice("Bob");
  }
  // True only with both flags set. A false result does not tell which flag was cleared, so the
  // closing test reads the two separately.
  bool RoomOpen(engine::Device& d) { return Client(d).roomIsOpen() && Client(d).roomIsVisible(); }

  // Non-owning. The devices live behind unique_ptr in devices_, so these pointers stay valid when
  // a test adds a third device and the vector grows.
  engine::Device* ann = nullptr;
  engine::Device* bob = nullptr;
};

TEST_F(MatchFlow, AutomaticTeamsFillTheSmallerTeamAndSpawn) {
  net::Table room = TeamRoom("TDM", 300, 0);
  // TeamRoom writes AutoTeam as false, so it has to be overridden before Ann creates the room.
  room.Set(PropertiesKeys::AutoTeam, net::Value(true));
  Enter(*ann, room);
  Seconds(3.5f);  // the automatic choice waits 3 s in team modes
  EXPECT_TRUE(Menu(*ann).isPlaying);
  EXPECT_EQ(PlayerProperties::GetPlayerTeam(*Client(*ann).localPlayer()), Team::Delta);
  // Ann has a team, yet one human without bots is not enough to start, so the match still waits
  // for a second player.
  EXPECT_EQ(Manager(*ann).GameMatchState, MatchState::Waiting);
  EXPECT_EQ(Hud(*ann).WaitingText, "WAITING FOR PLAYERS <b>1 OF 2</b>");

  Enter(*bob);
  Seconds(3.5f);
  EXPECT_EQ(PlayerProperties::GetPlayerTeam(*Client(*bob).localPlayer()), Team::Recon);
  ASSERT_TRUE(Until([&] { return Manager(*bob).GameMatchState == MatchState::Playing; }));
  // The start call counts down 3 s before it spawns anyone, so reaching Playing does not yet mean
  // a player exists.
  Seconds(3.5f);
  for (engine::Device* d : {ann, bob}) {
    EXPECT_TRUE(Manager(*d).OurPlayer);
    EXPECT_FALSE(Hud(*d).AutoTeamVisible);
    EXPECT_FALSE(Hud(*d).WaitingVisible);
  }
  const float bobX = On(*bob, [&] { return Manager(*bob).OurPlayer->transform().position().x; });
  // Recon's spawn points lie around x = 15 with a scatter of 2 m; the extra 0.01 absorbs rounding.
  EXPECT_NEAR(bobX, 15.0f, 2.01f);
}

TEST_F(MatchFlow, RoomWithBotsPlaysWithoutWaiting) {
  net::Table room = TeamRoom("TDM", 300, 0);
  room.Set(PropertiesKeys::WithBots, net::Value(true));
  Enter(*ann, room);
  // A tenth of a second is enough here: with bots the state goes to Playing for a single human,
  // even before Ann has picked a team.
  Step(5);
  EXPECT_EQ(Manager(*ann).GameMatchState, MatchState::Playing);
  EXPECT_TRUE(Clock(*ann).Initialized());
}

TEST_F(MatchFlow, LateJoinerReceivesTheStateAndTakesTheClockFromTheRoom) {
  StartMatch(*ann, *bob, TeamRoom("TDM", 300, 0));
  Seconds(20);
  // Cat connects only now, so whatever she knows of the running round must come from the room.
  engine::Device& cat = AddDevice("Cat");
  Enter(cat);
  ASSERT_TRUE(Until([&] { return Clock(cat).Initialized(); }));
  Step(2);
  EXPECT_EQ(Manager(cat).GameMatchState, MatchState::Playing);
  // The reference has to match Ann's, which rules out a clock Cat started herself. The remaining
  // time may differ by 0.1 s, which is five frames.
  EXPECT_FLOAT_EQ(Clock(cat).m_Reference, Clock(*ann).m_Reference);
  EXPECT_NEAR(Clock(cat).CurrentTime, Clock(*ann).CurrentTime, 0.1f);
  // 300 s less the 20 s played gives 280, and StartMatch has used a few more, so a clock restarted
  // at 300 would fail here.
  EXPECT_LT(Clock(cat).CurrentTime, 280.0f);
  // The stored start call does not spawn a player who has no team yet.
  Seconds(4);
  EXPECT_FALSE(Manager(cat).OurPlayer);
  JoinTeam(cat, 2);
  // With the round already running, one frame after the team choice is enough; there is no second
  // countdown.
  Step();
  EXPECT_TRUE(Manager(cat).OurPlayer);
}

TEST_F(MatchFlow, RoomClosesOnceInTheLastThirtySecondsAndRoundsEndOnTime) {
  // 40 s leaves the clock above 30 once StartMatch has used its few seconds, so the room can first
  // be seen open.
  StartMatch(*ann, *bob, TeamRoom("TDM", 40, 0, static_cast<int>(RoundStyle::Rounds)));
  EXPECT_TRUE(RoomOpen(*ann));
  ASSERT_TRUE(Until([&] { return Clock(*ann).CurrentTime <= 29.9f; }));
  // The frames after the threshold let the change travel from Ann through the service to Bob's
  // client.
  Step(5);
  EXPECT_TRUE(Clock(*ann).roomClose);
  EXPECT_FALSE(Clock(*bob).roomClose);  // only the master client closes it
  EXPECT_FALSE(Client(*bob).roomIsOpen());
  EXPECT_FALSE(Client(*bob).roomIsVisible());

  // Equal scores when the time runs out: nobody won.
  ASSERT_TRUE(Until([&] { return Clock(*ann).isFinish() && Clock(*bob).isFinish(); }));
  for (engine::Device* d : {ann, bob}) {
    EXPECT_EQ(Hud(*d).FinalWinnerText, "NO ONE WON THIS ROUND!");
    EXPECT_EQ(Hud(*d).FinalTitleText, "Next Round in");
    EXPECT_TRUE(Hud(*d).MobileCanvasHidden);
    EXPECT_EQ(Hud(*d).TimeText, "00:01");
  }
  // The finishing state reaches Bob a little after the round clock stops, so it is read two frames
  // later.
  Step(2);
  EXPECT_EQ(Manager(*bob).GameMatchState, MatchState::Finishing);

  // The next round opens the room again, and its last 30 s leave it open.
  Seconds(10.5f);
  EXPECT_TRUE(RoomOpen(*ann));
  JoinTeam(*ann, 1);
  JoinTeam(*bob, 2);
  // The lower bound skips readings taken before the new round's clock runs. Below 20 s is well
  // inside the span in which the first round had closed the room.
  ASSERT_TRUE(Until([&] { return Clock(*ann).CurrentTime > 0 && Clock(*ann).CurrentTime < 20.0f; }));
  EXPECT_TRUE(RoomOpen(*ann));
  EXPECT_TRUE(RoomOpen(*bob));
  ASSERT_TRUE(Until([&] { return Clock(*bob).isFinish(); }));
  Step(2);
  // After the first round the state stays Finishing for the rest of the scene.
  EXPECT_EQ(Manager(*bob).GameMatchState, MatchState::Finishing);
}

// One row per mode. The points are given as that many separate team scores, while the kills are
// posted to each player in one call.
struct ModeCase {
  const char* mode;
  int teamOfAnn, teamOfBob;  // team-menu ids
  int deltaPoints, reconPoints;
  int annKills, bobKills;
  const char* winnerLine;
};

class RoundOnTime : public MatchFlow, public ::testing::WithParamInterface<ModeCase> {};

// Scores are set early in a 15 s round with a kill limit of 0, then the round runs out and both
// screens must name the same winner.
TEST_P(RoundOnTime, NamesTheWinnerOfTheMode) {
  const ModeCase& c = GetParam();
  StartMatch(*ann, *bob, TeamRoom(c.mode, 15, 0), c.teamOfAnn, c.teamOfBob);
  // SetTeamScore adds one point per call, hence the loops. Delta's points come from Ann's client
  // and Recon's from Bob's, so the result depends on scores sent by different devices.
  for (int i = 0; i < c.deltaPoints; ++i) On(*ann, [&] { PlayerProperties::SetTeamScore(Client(*ann), Team::Delta); });
  for (int i = 0; i < c.reconPoints; ++i) On(*bob, [&] { PlayerProperties::SetTeamScore(Client(*bob), Team::Recon); });
  On(*ann, [&] { PlayerProperties::PostKill(*Client(*ann).localPlayer(), c.annKills); });
  On(*bob, [&] { PlayerProperties::PostKill(*Client(*bob).localPlayer(), c.bobKills); });
  Seconds(2);
  EXPECT_FALSE(Clock(*ann).isFinish());  // no limit: only the time ends the round
  ASSERT_TRUE(Until([&] { return Clock(*ann).isFinish() && Clock(*bob).isFinish(); }));
  for (engine::Device* d : {ann, bob}) EXPECT_EQ(Hud(*d).FinalWinnerText, c.winnerLine) << c.mode;
}

// TDM ends 2:1 for Delta and CTF 0:1 for Recon. In DM Ann has 3 kills but the teams stand at 0:0,
// so nobody wins, which shows that kills alone do not decide a team mode. In FFA Bob's 2 kills
// beat Ann's 1. The mode becomes the test's name suffix, so it must be unique within the list.
INSTANTIATE_TEST_SUITE_P(
    Modes, RoundOnTime,
    ::testing::Values(ModeCase{"TDM", 1, 2, 2, 1, 0, 0, "DELTA WON THIS ROUND!"},
                      ModeCase{"CTF", 1, 2, 0, 1, 0, 0, "RECON WON THIS ROUND!"},
                      ModeCase{"DM", 1, 2, 0, 0, 3, 0, "NO ONE WON THIS ROUND!"},
                      ModeCase{"FFA", 0, 0, 0, 0, 1, 2, "BOB WON THIS ROUND!"}),
    [](const auto& info) { return std::string(info.param.mode); });

struct LimitCase {
  const char* mode;
  int teamOfAnn, teamOfBob;
  // Serves both as the room's kill limit and as the number of scoring steps.
  int limit;
  const char* winnerLine;
};

class RoundOnLimit : public MatchFlow, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(RoundOnLimit, EndsTheRoundEarlyWithTheWinner) {
  const LimitCase& c = GetParam();
  StartMatch(*ann, *bob, TeamRoom(c.mode, 300, c.limit), c.teamOfAnn, c.teamOfBob);
  const bool freeForAll = std::string(c.mode) == "FFA";
  // The check comes before each point: with a limit of 3 the round must still run at 0, 1 and 2
  // points, and only the third may end it.
  for (int i = 0; i < c.limit; ++i) {
    EXPECT_FALSE(Clock(*ann).isFinish());
    if (freeForAll) {
      On(*bob, [&] { PlayerProperties::PostKill(*Client(*bob).localPlayer(), 1); });
    } else {
      On(*bob, [&] { PlayerProperties::SetTeamScore(Client(*bob), Team::Recon); });
    }
    // Gives Bob's point time to reach Ann, since it is her clock that the next pass checks.
    Step(5);
  }
  ASSERT_TRUE(Until([&] { return Clock(*ann).isFinish() && Clock(*bob).isFinish(); }));
  // The round was set to 300 s, so more than 250 left proves that the limit ended it and not the
  // time.
  EXPECT_GT(Clock(*ann).CurrentTime, 250.0f);
  for (engine::Device* d : {ann, bob}) EXPECT_EQ(Hud(*d).FinalWinnerText, c.winnerLine) << c.mode;
}

INSTANTIATE_TEST_SUITE_P(Modes, RoundOnLimit,
                         ::testing::Values(LimitCase{"TDM", 1, 2, 3, "RECON WON THIS ROUND!"},
                                           LimitCase{"DM", 1, 2, 2, "RECON WON THIS ROUND!"},
                                           LimitCase{"FFA", 0, 0, 2, "BOB WON THIS ROUND!"}),
                         [](const auto& info) { return std::string(info.param.mode); });

TEST_F(MatchFlow, BotReachingTheFreeForAllLimitWins) {
  StartMatch(*ann, *bob, TeamRoom("FFA", 300, 5), 0, 0);
  // The scene's own roster (without bots in this room) makes way for one with a fixed best bot.
  for (engine::Device* d : {ann, bob})
    On(*d, [] {
      // The lookup returns the roster interface while Destroy needs a component, so the cast
      // crosses between the two bases. It yields null when the scene has no roster, and then
      // nothing is destroyed.
      if (auto* roster = dynamic_cast<engine::Component*>(FindInterface<vx_BotRoster>())) engine::Destroy(roster);
    });
  Step();
  for (engine::Device* d : {ann, bob}) {
    // The explicit return type keeps this a reference to the component in the scene; a plain
    // lambda would return a copy, and changing its kills would have no effect.
    FixedBots& bots = On(*d, [&]() -> FixedBots& {
      return Manager(*d).gameObject().AddComponent<FixedBots>();
    });
    bots.best = {"Zed", 4};
    // Changing the fake's field notifies nobody, so the check is called by hand. With a limit of
    // 5, 4 kills leave the round running and 5 end it.
    On(*d, [&] { Settings(*d).CheckScore(); });
    EXPECT_FALSE(Clock(*d).isFinish());
    bots.best.Kills = 5;
    On(*d, [&] { Settings(*d).CheckScore(); });
  }
  Step();
  for (engine::Device* d : {ann, bob}) {
    EXPECT_TRUE(Clock(*d).isFinish());
    EXPECT_EQ(Hud(*d).FinalWinnerText, "ZED WON THIS ROUND!");
  }
}

TEST_F(MatchFlow, SingleMatchCollectsTheResultsAtTheEndAndShowsThemTenSecondsLater) {
  StartMatch(*ann, *bob, TeamRoom("TDM", 300, 1, static_cast<int>(RoundStyle::OneMacht)));
  // The recording screen stands in for the scene's own result screen.
  RecordingResultScreen& results = On(*ann, [&]() -> RecordingResultScreen& {
    // Only Ann's device gets the recorder; Bob's keeps its own screen.
    if (auto* real = engine::FindObjectOfType<vx_GameFinish>()) engine::Destroy(real);
    return Manager(*ann).gameObject().AddComponent<RecordingResultScreen>();
  });
  On(*ann, [&] { PlayerProperties::SetTeamScore(Client(*ann), Team::Delta); });
  ASSERT_TRUE(Until([&] { return Clock(*ann).isFinish(); }));
  // Collecting happens as the round ends, while the scores are still in place; showing waits for
  // the countdown.
  EXPECT_EQ(results.collected, 1);
  EXPECT_EQ(results.shown, 0);
  EXPECT_EQ(Hud(*ann).FinalTitleText, "Return to Lobby in");
  EXPECT_EQ(Hud(*ann).FinalWinnerText, "DELTA WON THIS ROUND!");
  // 9.5 s and then 1 s more bracket the ten-second countdown: it reads 1 with nothing shown, then
  // 0 with the screen up.
  Seconds(9.5f);
  EXPECT_EQ(results.shown, 0);
  EXPECT_EQ(Hud(*ann).CountDownText, "1");
  Seconds(1);
  EXPECT_EQ(Hud(*ann).CountDownText, "0");
  EXPECT_EQ(results.shown, 1);
  EXPECT_EQ(results.collected, 1);
  // No new round: the round stays finished until the player leaves.
  Seconds(12);
  // Twelve more seconds exceed the ten-second break, so another round would have begun by now in
  // the round-based style.
  EXPECT_TRUE(Clock(*ann).isFinish());
  EXPECT_EQ(results.shown, 1);
}

TEST_F(MatchFlow, NewMasterContinuesWhenTheMasterLeavesMidRound) {
  // Of the 45 s, about 36 remain when Ann leaves, so the room is not closed yet and that duty
  // falls to Bob.
  StartMatch(*ann, *bob, TeamRoom("TDM", 45, 0));
  Seconds(5);
  On(*ann, [&] { Menu(*ann).LeftOfRoom(); });
  ASSERT_TRUE(Until([&] { return Client(*bob).isMasterClient(); }));
  Step();
  const vx_RoomChat* chat = Find<vx_RoomChat>(*bob);
  // Guards the read of the last line, which is undefined on an empty container.
  ASSERT_FALSE(chat->Lines.empty());
  EXPECT_EQ(chat->Lines.back(), "We have a new masterclient: Bob");
  // The new master closes the room in the last 30 s and finishes the round.
  ASSERT_TRUE(Until([&] { return Clock(*bob).roomClose; }));
  EXPECT_FALSE(Client(*bob).roomIsOpen());
  ASSERT_TRUE(Until([&] { return Clock(*bob).isFinish(); }));
  Step(2);
  EXPECT_EQ(Manager(*bob).GameMatchState, MatchState::Finishing);
  // Ann's room menu faded her out towards the lobby.
  EXPECT_FALSE(Client(*ann).inRoom());
  EXPECT_EQ(Hud(*ann).LobbyLoads, 1);
}

TEST_F(MatchFlow, LeavingShowsAnAdvertisementForFiveSecondsUnlessTheyWereBoughtAway) {
  StartMatch(*ann, *bob, TeamRoom("TDM", 300, 0));
  CountingAds& annAds = On(*ann, [&]() -> CountingAds& { return Manager(*ann).gameObject().AddComponent<CountingAds>(); });
  CountingAds& bobAds = On(*bob, [&]() -> CountingAds& { return Manager(*bob).gameObject().AddComponent<CountingAds>(); });
  // The preference is written in Bob's device scope and so does not touch Ann's; both have a
  // counter, which leaves this flag as the only difference.
  On(*bob, [] { engine::PlayerPrefs::SetInt("NOAD", 1); });

  On(*ann, [&] { Menu(*ann).LeftOfRoom(); });
  On(*bob, [&] { Menu(*bob).LeftOfRoom(); });
  Step(5);
  EXPECT_EQ(annAds.shown, 1);
  EXPECT_EQ(bobAds.shown, 0);
  EXPECT_FALSE(Client(*bob).inRoom());
  // 0.1 s plus 4.5 s is still short of five, so Ann must be in the room; the next second takes her
  // past it.
  Seconds(4.5f);
  EXPECT_TRUE(Client(*ann).inRoom());
  Seconds(1);
  EXPECT_FALSE(Client(*ann).inRoom());
}

TEST_F(MatchFlow, KickByTheMasterRemovesThePlayerAndOthersCannotKick) {
  StartMatch(*ann, *bob, TeamRoom("TDM", 300, 0));
  // A removal sent by somebody other than the master client is ignored.
  On(*bob, [&] { Client(*bob).RaiseEvent(PropertiesKeys::KickPlayerEvent, net::Value(), {Client(*ann).localActorNumber()}); });
  // Long enough for the event to arrive, so that Ann staying means it was ignored and not merely
  // late.
  Step(5);
  EXPECT_TRUE(Client(*ann).inRoom());

  // The target must be the player object of Ann's own client, found by Bob's actor number; the
  // lookup gives null for an actor it does not know.
  const net::Player* target = Client(*ann).FindPlayer(Client(*bob).localActorNumber());
  ASSERT_TRUE(target);
  On(*ann, [&] { vx_NetworkGame::Instance().KickPlayer(*target); });
  ASSERT_TRUE(Until([&] { return !Client(*bob).inRoom(); }));
  // The key is left in Bob's stored preferences because the lobby reads it after the match scene
  // is gone.
  EXPECT_EQ(On(*bob, [] { return engine::PlayerPrefs::GetInt(PropertiesKeys::KickKey, 0); }), 1);
  EXPECT_TRUE(Client(*ann).inRoom());
  // Ann's player list shrinks only once the service has told her, which may be later than Bob's
  // own exit.
  EXPECT_TRUE(Until([&] { return Client(*ann).players().size() == 1u; }));
}

TEST_F(MatchFlow, InactivePlayerIsWarnedForTenSecondsThenRemoved) {
  for (engine::Device* d : {ann, bob})
    On(*d, [] {
      // Set on both devices before the match scene loads. With a limit of 30 s the ten-second
      // warning begins at 20 s without input.
      vx_GameData::Instance()->DetectAFK = true;
      vx_GameData::Instance()->AFKTimeLimit = 30;
    });
  StartMatch(*ann, *bob, TeamRoom("TDM", 300, 0));
  // 15 s plus the few spent in StartMatch stays below 20, so no warning yet; 8 more lands between
  // 20 and 30.
  Seconds(15);
  EXPECT_FALSE(Hud(*bob).AFKVisible);
  Seconds(8);  // 20+ s without input
  EXPECT_TRUE(Hud(*bob).AFKVisible);
  EXPECT_TRUE(Hud(*bob).AFKText.starts_with("You are AFK, you will be kicked in: ")) << Hud(*bob).AFKText;
  ASSERT_TRUE(Until([&] { return !Client(*bob).inRoom(); }));
  EXPECT_TRUE(On(*bob, [] { return vx_NetworkGame::Instance().hasAFKKick(); }));
  // The two flags pick the notice shown in the lobby, so an inactivity removal must not set the
  // ping one.
  EXPECT_FALSE(On(*bob, [] { return vx_NetworkGame::Instance().hasPingKick; }));
}

// Adds no devices itself; the slow link has to be handed to the service in the constructor, before
// any device connects.
class BadConnection : public MatchFixture {
 protected:
  // Static because it runs while the base class is still being constructed, when no member of this
  // object may be used.
  static room::EmbeddedOptions SlowLink() {
    room::EmbeddedOptions options;
    options.link.delay = 0.15;  // 300 ms round trip
    return options;
  }
  BadConnection() : MatchFixture(SlowLink()) {}
};

TEST_F(BadConnection, PingAtTheLimitWarnsAndRemovesElevenSecondsLater) {
  engine::Device& ann = AddDevice("Ann");
  engine::Device& bob = AddDevice("Bob");
  net::Table room = TeamRoom("TDM", 300, 0);
  // TeamRoom sets no ping limit. The 300 ms round trip lies above these 250, so the warning is
  // bound to come once the ping is measured.
  room.Set(PropertiesKeys::MaxPing, net::Value(250));
  StartMatch(ann, bob, room);
  ASSERT_TRUE(Until([&] { return Hud(bob).PingWarningVisible; }));
  // The warning comes first and the removal later, so Bob must still be in the room at this point.
  EXPECT_TRUE(Client(bob).inRoom());
  ASSERT_TRUE(Until([&] { return !Client(bob).inRoom(); }));
  EXPECT_TRUE(On(bob, [] { return vx_NetworkGame::Instance().hasPingKick; }));
}

TEST_F(BadConnection, NoPingCheckWithoutALimit) {
  engine::Device& ann = AddDevice("Ann");
  engine::Device& bob = AddDevice("Bob");
  // Same slow link, but the room carries no MaxPing, so a ping of 300 ms has no limit to reach.
  StartMatch(ann, bob, TeamRoom("TDM", 300, 0));
  Seconds(30);
  EXPECT_FALSE(Hud(bob).PingWarningVisible);
  EXPECT_TRUE(Client(bob).inRoom());
}

}  // namespace
}  // namespace scenario
