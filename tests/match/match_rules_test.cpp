// The match object's rules as tables of cases, on one device that is the master client of its
// room over the in-process room service: spawn-point picks, spawning, the actor registry,
// suicides, the round clock's remaining time, text, room closing and settle window, the end
// countdown, the score limit and the winner in every mode, and the flags' rules.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/event_handler.h"
#include "foundation/update_manager.h"
#include "match/flag_info.h"
#include "match/flag_trigger.h"
#include "match/game_manager.h"
#include "match/player_links.h"
#include "match/properties_keys.h"
#include "match/room_callbacks.h"
#include "match/room_menu.h"
#include "match/room_settings.h"
#include "match/round_time.h"
#include "match/spawn_point.h"
#include "match/ui_references.h"
#include "platform/engine/analytics.h"
#include "platform/engine/camera.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/resources.h"
#include "platform/engine/scene.h"
#include "platform/engine/transform.h"
#include "platform/net/network_client.h"
#include "platform/net/network_view.h"
#include "room/embedded.h"

namespace {

// A player body as the match sees it.
class FakeBody : public engine::Behaviour, public vx_FlagCarrier, public vx_SelfDamage {
 public:
  Team PlayerTeam() const override { return team; }
  // This body offers no place to hang a flag, so the flag cases judge carrying by the pick-up
  // rules and not by where the flag moves.
  engine::Transform* FlagPosition() const override { return nullptr; }
  // Counts calls instead of setting a flag, so a test can tell that each menu suicide reaches the
  // body exactly once.
  void Suicide() override { ++suicides; }
  void GiveUp() override { gaveUp = true; }
  bool gaveUp = false;
  Team team = Team::Delta;
  int suicides = 0;
};

// Runs one device against a room service in the same process, on a clock that moves only when a
// test steps it. A test calls Start once, then alternates between On, which makes the device
// current for a call into the match, and Step or Seconds, which let requests, property changes and
// component updates take effect. Get finds the scene's components, so it is of use only after
// Start has loaded the scene.
class OneDeviceMatch : public ::testing::Test {
 protected:
  // Fifty frames make one simulated second, so Step(2) is 0.04 s.
  static constexpr float kFrame = 0.02f;

  // The service reads time_ through this lambda, so server time stands still between steps and a
  // test can place a round's start at an exact distance from now.
  OneDeviceMatch() : service_([this] { return time_; }) {}

  // Connects, creates the room and loads a scene with the match object, two Delta points at
  // x = -10 and -11, one Recon point at x = 10 and two neutral points at x = 0 and 1.
  void Start(const net::Table& room) {
    engine::DeviceOptions options;
    options.name = "solo";
    options.dataDir = VXFPS_DATA_DIR;
    device_ = std::make_unique<engine::Device>(options);
    engine::DeviceScope scope(*device_);
    service_.Attach(*device_);
    // Registered before any spawn, since SpawnPlayer needs a template to build the body from. The
    // view gives the body a network identity, and FakeBody lets tests see what the match asks of
    // it.
    engine::RegisterTemplate("Player1_Assault", [](engine::GameObject& root, const nlohmann::json&) {
      root.AddComponent<net::NetworkView>();
      root.AddComponent<FakeBody>();
    });
    // This only registers the builder. The objects come into being at LoadScene below, when the
    // client is already in the room and the room's properties can be read.
    device_->scenes().RegisterScene("Match", [](engine::Scene& scene) {
      engine::BuildScope build(scene);
      scene.CreateGameObject("UpdateManager").AddComponent<vx_UpdateManager>();
      scene.CreateGameObject("HUD").AddComponent<vx_UIReferences>();
      engine::GameObject& match = scene.CreateGameObject("MatchObject");
      match.AddComponent<net::NetworkView>().SetSceneViewId(1);
      match.AddComponent<vx_RoomCallbacks>();
      match.AddComponent<vx_GameManager>().m_RoomCamera =
          engine::Handle<engine::GameObject>(&scene.CreateGameObject("RoomCamera"));
      match.AddComponent<vx_RoomSettings>();
      match.AddComponent<vx_RoomMenu>();
      match.AddComponent<vx_RoundTime>();
      auto point = [&](Team team, float x) {
        engine::GameObject& object = scene.CreateGameObject("SpawnPoint");
        object.transform().SetPosition({x, 0, 0});
        object.AddComponent<vx_SpawnPoint>(team, 0.0f);
      };
      // The order of creation matters: the sequential picks expect -10 before -11 for Delta and 0
      // before 1 for the neutral points.
      point(Team::Delta, -10), point(Team::Delta, -11), point(Team::Recon, 10), point(Team::All, 0), point(Team::All, 1);
    });
    net::RoomClient& client = Client();
    // Connecting and creating the room both take frames to complete, so each request is followed
    // by a wait for its state before the next one is sent.
    client.ConnectToRegion("eu", "1.0", "user-solo");
    Until([&] { return client.state() == net::ClientState::ConnectedToMaster; });
    net::RoomOptions roomOptions;
    roomOptions.customRoomProperties = room;
    client.CreateRoom("solo", roomOptions);
    Until([&] { return client.inRoom(); });
    // Loaded only once the client is in the room; the two steps let the new scene's components
    // start and run before the test touches them.
    device_->scenes().LoadScene("Match");
    Step(2);
  }
  // The device goes first, while the service it is attached to and the clock behind that service
  // still exist.
  ~OneDeviceMatch() override { device_.reset(); }

  net::RoomClient& Client() { return device_->System<net::NetworkClient>().client(); }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      // Time moves before the device does, so a frame already sees the server time it belongs to.
      time_ += kFrame;
      device_->Step(kFrame);
    }
  }
  // Adding a half rounds to the nearest frame. 1.1 / 0.02 should be 55, but a float quotient
  // slightly below that would otherwise be cut to 54.
  void Seconds(float seconds) { Step(static_cast<int>(seconds / kFrame + 0.5f)); }
  void Until(const std::function<bool()>& done) {
    // Gives up after 500 frames, 10 simulated seconds, so a state that never arrives fails the
    // test instead of hanging it.
    for (int i = 0; i < 500 && !done(); ++i) Step();
    ASSERT_TRUE(done());
  }
  template <class F>
  decltype(auto) On(F&& f) {
    // The scope lasts just for this call. Code that creates objects or searches the scene has to
    // run inside it, because those functions take no device and work on the current one.
    engine::DeviceScope scope(*device_);
    return f();
  }
  template <class T>
  T& Get() {
    // Dereferences the result at once, so the component must already be in the scene.
    return *On([] { return engine::FindObjectOfType<T>(true); });
  }
  // A maxKills of 0 means no score limit: the limit cases below include a 50 to 0 match that goes
  // on.
  static net::Table Room(const char* mode, int seconds, int maxKills) {
    return {{PropertiesKeys::RoomGameMode, net::Value(mode)},
            {PropertiesKeys::TimeRoom, net::Value(seconds)},
            {PropertiesKeys::RoomMaxKills, net::Value(maxKills)},
            {PropertiesKeys::WithBots, net::Value(true)}};
  }
  float ServerTime() { return static_cast<float>(Client().ServerTime()); }

  // Declared before the service whose clock reads it, and device_ is declared last, so members are
  // built and torn down in a workable order.
  double time_ = 100;
  room::EmbeddedRoomService service_;
  std::unique_ptr<engine::Device> device_;
};

TEST_F(OneDeviceMatch, SequentialSpawnPointPicksStartAtTheSecondPointAndNeutralSharesTheReconCursor) {
  Start(Room("TDM", 300, 0));
  auto x = [&](Team team, bool sequential) {
    return On([&] { return Get<vx_GameManager>().GetAnTeamSpawnPoint(team, sequential)->position().x; });
  };
  struct Pick {
    Team team;
    float expectedX;
  };
  // Each pick advances its cursor before reading. Delta has indices 0 and 1, so the picks go 1, 0,
  // 1 and give -11, -10, -11. The cursors carry over from row to row, so the rows cannot be
  // reordered freely.
  const Pick picks[] = {
      {Team::Delta, -11}, {Team::Delta, -10}, {Team::Delta, -11},
      {Team::All, 1},     {Team::All, 0},     // the Recon cursor moves to 2
      {Team::Recon, 10},                      // (2 + 1) % 1 = 0
      {Team::None, 1},                        // cursor 0 + 1
  };
  for (const Pick& p : picks) EXPECT_FLOAT_EQ(x(p.team, true), p.expectedX) << ToString(p.team);
  // Picks that are not sequential may return either Delta point, so the test only checks the side:
  // -10 and -11 pass, while the neutral and Recon points at 0 or above would fail.
  for (int i = 0; i < 10; ++i) EXPECT_LT(x(Team::Delta, false), -9.5f);
}

TEST_F(OneDeviceMatch, SpawningFollowsTheTeamAndTheRoundState) {
  Start(Room("TDM", 300, 0));
  struct Case {
    Team team;
    bool roundFinished;
    bool expectBody;
    float expectedX;  // of the body, within 1 m
  };
  // Where a team has two points, the expected x is their midpoint, -10.5 or 0.5, so either point
  // is within the tolerance. The last row must end without a body although the row before it left
  // one. Three rows produce a body, hence the three analytics events counted at the end.
  const Case cases[] = {
      {Team::Delta, false, true, -10.5f},
      {Team::Recon, false, true, 10},
      {Team::All, false, true, 0.5f},  // a team mode's "All" uses the neutral points
      {Team::Delta, true, false, 0},   // a finished round only shows the room camera
  };
  for (const Case& c : cases) {
    On([&] {
      vx_GameManager& manager = Get<vx_GameManager>();
      // Set directly, so the finished state can be tested without running out the clock. Every row
      // sets it again, so no row inherits it.
      manager.GameFinish = c.roundFinished;
      manager.SpawnPlayer(c.team);
      ASSERT_EQ(static_cast<bool>(manager.OurPlayer), c.expectBody) << ToString(c.team);
      // The room camera is on exactly when there is no body to look through.
      EXPECT_EQ(manager.m_RoomCamera->activeSelf(), !c.expectBody);
      if (c.expectBody) {
        EXPECT_NEAR(manager.OurPlayer->transform().position().x, c.expectedX, 1.0f) << ToString(c.team);
      }
      // A refused spawn leaves the local player on All and not on the team that was asked for.
      EXPECT_EQ(manager.LocalPlayerTeam(), c.roundFinished ? Team::All : c.team);
    });
    Step();
  }
  // Every spawn of a life reports the class played.
  EXPECT_EQ(On([] { return engine::Analytics::Sink().CountOf("Playing like Assault"); }), 3);
}

TEST_F(OneDeviceMatch, ActorRegistryKeepsEntriesAndMarksDespawns) {
  Start(Room("TDM", 300, 0));
  On([&] {
    vx_GameManager& manager = Get<vx_GameManager>();
    engine::GameObject& ghost = engine::GameObject::Create("Ghost");
    vx_EventHandler::OnRemoteActorChange(&ghost.transform(), false, true);
    EXPECT_TRUE(manager.OthersActorsInScene.empty());  // never registered: nothing to mark

    engine::GameObject& bot = engine::GameObject::Create("Bot7");
    vx_EventHandler::OnRemoteActorChange(&bot.transform(), true, false);
    // The second argument tells whether the actor is alive, the third whether it is a real player.
    // A despawn keeps the entry and only clears isAlive.
    vx_EventHandler::OnRemoteActorChange(&bot.transform(), false, false);
    ASSERT_EQ(manager.OthersActorsInScene.size(), 1u);
    EXPECT_FALSE(manager.OthersActorsInScene[0].isAlive);
    EXPECT_FALSE(manager.OthersActorsInScene[0].isRealPlayer);

    // A different object with the same name. The registry matches by name, so it revives the
    // existing entry and points it at the new transform instead of adding a second one.
    engine::GameObject& again = engine::GameObject::Create("Bot7");
    vx_EventHandler::OnRemoteActorChange(&again.transform(), true, false);
    ASSERT_EQ(manager.OthersActorsInScene.size(), 1u);
    EXPECT_TRUE(manager.OthersActorsInScene[0].isAlive);
    EXPECT_EQ(manager.OthersActorsInScene[0].Actor.get(), &again.transform());
    // FindActor takes a name or a number, and both forms return null when nothing matches.
    EXPECT_EQ(manager.FindActor(std::string("Nobody")), nullptr);
    EXPECT_EQ(manager.FindActor(std::int32_t{424242}), nullptr);
  });
}

TEST_F(OneDeviceMatch, TheThirdSuicideInASceneLeavesTheRoom) {
  Start(Room("TDM", 300, 0));
  On([&] {
    // The count is static and belongs to no match object, so each test that depends on it sets its
    // own start value.
    vx_GameManager::SuicideCount = 0;
    vx_GameManager& manager = Get<vx_GameManager>();
    manager.SpawnPlayer(Team::Delta);
    // Suicide finds the body through this static view id. With an id that no view has, as in the
    // next test, it does nothing to the count.
    vx_GameManager::m_view = manager.LocalActor.ActorView;
  });
  // The first two rounds kill the body and stay in the room; the third also calls GiveUp and
  // leaves. FakeBody does not die, so the same object collects all three calls.
  for (int suicide = 1; suicide <= 3; ++suicide) {
    On([&] { Get<vx_RoomMenu>().Suicide(); });
    EXPECT_EQ(On([] { return vx_GameManager::SuicideCount.get(); }), suicide);
    EXPECT_EQ(Get<FakeBody>().suicides, suicide);
    EXPECT_EQ(Get<FakeBody>().gaveUp, suicide == 3);
    // The body is examined before these frames and the room after them, since leaving takes effect
    // only as the client steps.
    Step(3);
    EXPECT_EQ(Client().inRoom(), suicide < 3) << suicide;
  }
}

TEST_F(OneDeviceMatch, SuicideWithoutABodyLogsAndChangesNothing) {
  Start(Room("TDM", 300, 0));
  On([&] {
    vx_GameManager::m_view = 987654;
    vx_GameManager::SuicideCount = 0;
    Get<vx_RoomMenu>().Suicide();
    EXPECT_EQ(vx_GameManager::SuicideCount.get(), 0);
    // The menu stays open and the attempt is not counted, so a failed suicide does not bring the
    // player closer to leaving.
    EXPECT_TRUE(Get<vx_RoomMenu>().showMenu);
  });
}

TEST_F(OneDeviceMatch, RoundClockRemainingTimeTextAndRoomClosing) {
  Start(Room("TDM", 300, 0));
  struct Case {
    float elapsed;
    const char* text;
    bool closed;
  };
  // The text rounds seconds up: 0.5 s into a 300 s round leaves 299.5 and still shows 05:00, and
  // 0.5 s left shows 00:01. The room is open with 31 s left and closed with 29.5 s left. Closing
  // is not undone, so the open rows must come first.
  const Case cases[] = {
      {0.5f, "05:00", false}, {100, "03:20", false}, {240.2f, "01:00", false},
      {269.0f, "00:31", false}, {270.5f, "00:30", true}, {299.5f, "00:01", true},
  };
  vx_RoundTime& clock = Get<vx_RoundTime>();
  for (const Case& c : cases) {
    // Two frames run from the chosen instant; then, paused, the display catches up with
    // the remaining time it holds.
    clock.m_Reference = ServerTime() - c.elapsed;
    clock.Pause = false;
    Step(2);
    clock.Pause = true;
    Seconds(1.1f);
    // The tolerance covers the two running frames (0.04 s). The 1.1 paused seconds must not reduce
    // the remaining time.
    EXPECT_NEAR(clock.CurrentTime, 300 - c.elapsed, 0.1f) << c.elapsed;
    EXPECT_EQ(Get<vx_UIReferences>().TimeText, c.text) << c.elapsed;
    EXPECT_EQ(clock.roomClose, c.closed) << c.elapsed;
    EXPECT_EQ(Client().roomIsOpen(), !c.closed) << c.elapsed;
    EXPECT_EQ(Client().roomIsVisible(), !c.closed) << c.elapsed;
  }
  // Closed once: opened again, the last seconds do not close it a second time.
  On([&] { Client().SetRoomOpen(true); });
  clock.Pause = false;
  Seconds(1);
  EXPECT_TRUE(Client().roomIsOpen());
}

TEST_F(OneDeviceMatch, WithinSevenSecondsOfLoadingAnOverRoundStartsOverInsteadOfFinishing) {
  Start(Room("TDM", 60, 0));
  vx_RoundTime& clock = Get<vx_RoundTime>();
  // A 60 s round that began 62 s ago has -2 s left. So soon after loading, the clock takes the
  // present as a new start instead of finishing.
  clock.m_Reference = ServerTime() - 62;  // the round ended 2 s ago
  Step(2);
  EXPECT_FALSE(clock.isFinish());
  EXPECT_NEAR(clock.m_Reference, ServerTime(), 0.1f);
  Step(5);
  EXPECT_FALSE(clock.isFinish());
  // The new start is also written to the room's properties, so the shared value and the local
  // reference agree.
  EXPECT_FLOAT_EQ(Client().roomProperties().Get(vx_RoundTime::StartTimeKey).AsFloat(), clock.m_Reference);
  // Passes the seven-second window, after which a similar overrun, now by 1 s, does finish the
  // round.
  Seconds(8);
  clock.m_Reference = ServerTime() - 61;
  Step(2);
  EXPECT_TRUE(clock.isFinish());
}

TEST_F(OneDeviceMatch, EndCountdownShowsTenToZeroThenStartsTheNextRound) {
  Start(Room("TDM", 300, 0));
  vx_RoundTime& clock = Get<vx_RoundTime>();
  Seconds(8);
  On([&] { clock.FinishRound(); });
  // The first text is read before any frame runs, so FinishRound itself must put up the 10.
  std::vector<std::string> shown{Get<vx_UIReferences>().CountDownText};
  // Shifts the samples to the middle of each second, so a tick landing one frame early or late
  // cannot change what is read.
  Seconds(0.5f);
  for (int i = 0; i < 9; ++i) {
    Seconds(1);
    shown.push_back(Get<vx_UIReferences>().CountDownText);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"10", "9", "8", "7", "6", "5", "4", "3", "2", "1"}));
  EXPECT_TRUE(clock.isFinish());
  // Now 10.5 s after the finish. The new round has begun, and m_countdown is back at 10, ready for
  // the next finish.
  Seconds(1);  // 0: the next round
  EXPECT_FALSE(clock.isFinish());
  EXPECT_EQ(clock.m_countdown, 10);
  EXPECT_FALSE(Get<vx_UIReferences>().FinalPanelVisible);
}

// team1 is Delta's score and team2 Recon's. The winner is asked for whether or not the round
// finishes, so an unfinished match names its current leader.
struct LimitCase {
  const char* mode;
  int maxKills;
  int team1, team2;
  bool finishes;
  const char* winner;
};

class ScoreLimit : public OneDeviceMatch, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(ScoreLimit, FinishesAtTheLimitAndNamesTheWinner) {
  const LimitCase& c = GetParam();
  Start(Room(c.mode, 300, c.maxKills));
  // Waits out the window after loading, so the limit is judged in a settled match.
  Seconds(8);
  On([&] {
    Client().SetRoomProperties({{PropertiesKeys::Team1Score, net::Value(c.team1)}, {PropertiesKeys::Team2Score, net::Value(c.team2)}});
  });
  // The scores reach the match as room properties, which takes a few frames; only then can the
  // settings show them and the clock act on the limit.
  Step(3);
  vx_RoomSettings& settings = Get<vx_RoomSettings>();
  EXPECT_EQ(settings.Team_1_Score, c.team1);
  EXPECT_EQ(Get<vx_RoundTime>().isFinish(), c.finishes);
  EXPECT_EQ(On([&] { return settings.GetWinnerName(); }), c.winner);
}

// One team reaching the limit is enough: 30 to 29 finishes at 30, while 29 to 29 goes on. Equal
// scores give "No One". The same limit property also governs CTF and DM.
INSTANTIATE_TEST_SUITE_P(Modes, ScoreLimit,
                         ::testing::Values(LimitCase{"TDM", 0, 50, 0, false, "Delta"},
                                           LimitCase{"TDM", 30, 30, 29, true, "Delta"},
                                           LimitCase{"TDM", 30, 29, 30, true, "Recon"},
                                           LimitCase{"TDM", 30, 29, 29, false, "No One"},
                                           LimitCase{"CTF", 3, 1, 3, true, "Recon"},
                                           LimitCase{"CTF", 3, 2, 2, false, "No One"},
                                           LimitCase{"DM", 0, 0, 0, false, "No One"},
                                           LimitCase{"DM", 1, 1, 0, true, "Delta"}));

TEST(FlagRules, TagsTeamsAndWhoMayPickUp) {
  struct TagCase {
    const char* tag;
    const char* other;
  };
  // Each tag gets a fresh device, so no zone shares a scene with another. A tag that is neither
  // flag's gives an empty string, not a default team.
  for (const TagCase& c : {TagCase{"Team1Flag", "Team2Flag"}, TagCase{"Team2Flag", "Team1Flag"}, TagCase{"Untagged", ""}}) {
    engine::Device device(engine::DeviceOptions{});
    engine::DeviceScope scope(device);
    engine::GameObject& zone = engine::GameObject::Create("Zone");
    zone.SetTag(c.tag);
    EXPECT_EQ(zone.AddComponent<FlagTrigger>().OtherTag(), c.other) << c.tag;
  }
  EXPECT_EQ(vx_FlagInfo::GetOtherTeam(Team::Delta), Team::Recon);
  EXPECT_EQ(vx_FlagInfo::GetOtherTeam(Team::Recon), Team::Delta);
  // Any team has an answer: All, which has no opponent, falls to Delta.
  EXPECT_EQ(vx_FlagInfo::GetOtherTeam(Team::All), Team::Delta);
}

TEST_F(OneDeviceMatch, FlagPickUpRulesAtHomeAndAway) {
  Start(Room("CTF", 300, 0));
  On([&] {
    engine::GameObject& reconFlag = engine::GameObject::Create("Flag Recon");
    // Placed before the flag component is added, because the flag takes its home from where it
    // stands at that time.
    reconFlag.transform().SetPosition({10, 0, 10});
    vx_FlagInfo& flag = reconFlag.AddComponent<vx_FlagInfo>();
    flag.Team = Team::Recon;
    flag.Awake();  // registers with the owner set
    engine::GameObject& deltaFlag = engine::GameObject::Create("Flag Delta");
    deltaFlag.AddComponent<vx_FlagInfo>().Team = Team::Delta;
    deltaFlag.GetComponent<vx_FlagInfo>()->Awake();
    // GetFlag takes the team that wants to capture, not the owner: Delta gets the flag owned by
    // Recon.
    EXPECT_EQ(vx_FlagInfo::GetFlag(Team::Delta), &flag);
    EXPECT_EQ(vx_FlagInfo::GetFlag(Team::Recon), deltaFlag.GetComponent<vx_FlagInfo>());

    FakeBody& attacker = engine::GameObject::Create("Attacker").AddComponent<FakeBody>();
    attacker.team = Team::Delta;
    FakeBody& defender = engine::GameObject::Create("Defender").AddComponent<FakeBody>();
    defender.team = Team::Recon;
    struct Case {
      const char* where;
      bool home, carried;
      bool attackerMay, defenderMay;
    };
    // At home only the enemy may take the flag; dropped, either team may; carried, nobody may. The
    // carried row comes last because nothing here makes the carrier let go.
    const Case cases[] = {
        {"at home", true, false, true, false},
        {"dropped", false, false, true, true},
        {"carried", false, true, false, false},
    };
    for (const Case& c : cases) {
      reconFlag.transform().SetPosition(c.home ? engine::Vector3{10, 0, 10} : engine::Vector3{0, 0, 0});
      if (c.carried) flag.OnPickup(attacker);
      EXPECT_EQ(flag.IsHome(), c.home) << c.where;
      EXPECT_EQ(flag.CanBePickedUpBy(attacker), c.attackerMay) << c.where;
      EXPECT_EQ(flag.CanBePickedUpBy(defender), c.defenderMay) << c.where;
    }
    // A hair's breadth from home is home.
    reconFlag.transform().SetPosition({10, 0, 10.000001f});
    EXPECT_TRUE(flag.IsHome());
  });
}

TEST_F(OneDeviceMatch, FlagMarkerFollowsItsTargetOnTheRenderingCamera) {
  Start(Room("CTF", 300, 0));
  On([&] {
    engine::GameObject& eye = engine::GameObject::Create("Eye");
    eye.SetTag("MainCamera");
    eye.AddComponent<engine::Camera>();
    // The camera stands at the origin and looks along positive z, so one flag is ahead of it and
    // the other behind.
    for (float z : {10.0f, -10.0f}) {
      engine::GameObject& object = engine::GameObject::Create("Flag");
      object.transform().SetPosition({0, 0, z});
      object.AddComponent<vx_FlagInfo>().Team = Team::Recon;
    }
  });
  Step();
  std::vector<vx_FlagInfo*> flags = On([] { return engine::FindObjectsOfType<vx_FlagInfo>(); });
  ASSERT_EQ(flags.size(), 2u);
  for (const vx_FlagInfo* flag : flags) {
    // Tells the two flags apart by their recorded home, so the order of the search result does not
    // matter.
    const bool inFront = flag->m_HomePosition.z > 0;
    EXPECT_EQ(flag->ScreenMarker.visible, inFront);
    if (!inFront) continue;
    // Straight ahead: the screen's centre, offset by (-5, -7); 7x7 grows by 13.
    EXPECT_NEAR(flag->ScreenMarker.position.x, 1920 / 2 - 5, 0.5f);
    EXPECT_NEAR(flag->ScreenMarker.position.y, 1080 / 2 - 7, 0.5f);
    EXPECT_FLOAT_EQ(flag->ScreenMarker.size.x, 20);
    EXPECT_EQ(flag->ScreenMarker.color, flag->IconColor);
  }
}

TEST_F(OneDeviceMatch, PauseKeyTogglesThePauseMenuWhilePlayingAndTheScoreboardShowsWhileHeld) {
  Start(Room("TDM", 300, 0));
  vx_RoomMenu& menu = Get<vx_RoomMenu>();
  vx_UIReferences& hud = Get<vx_UIReferences>();
  On([] { engine::Input::TapKey("Escape"); });
  Step(2);
  EXPECT_FALSE(menu.isPaused()) << "nothing to pause before playing";
  On([&] { menu.JoinTeam(1); });
  // The first tap opens the menu and the second closes it; the HUD must follow the menu's own
  // state both times. The tap before JoinTeam had no effect, so it does not upset this count.
  for (bool paused : {true, false}) {
    On([] { engine::Input::TapKey("Escape"); });
    Step(2);
    EXPECT_EQ(menu.isPaused(), paused);
    EXPECT_EQ(hud.PauseMenuVisible, paused);
  }
  // SetKey holds the key down until it is set to false, which the scoreboard needs because it is
  // visible only while the key is held.
  On([] { engine::Input::SetKey("Tab", true); });
  Step(2);
  EXPECT_TRUE(hud.ScoreboardVisible);
  On([] { engine::Input::SetKey("Tab", false); });
  Step(2);
  EXPECT_FALSE(hud.ScoreboardVisible);
}

}  // namespace
