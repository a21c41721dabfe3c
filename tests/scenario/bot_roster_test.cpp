// The bot roster across devices: a room with bots fills both teams, a human who joins a team
// takes a bot's seat (its line leaves every device), a late joiner gets the whole table, and a
// bot that dies keeps its one line while its body changes.
#include "match_fixture.h"

#include <algorithm>

#include "bots/ai_health.h"
#include "bots/ai_hit_box.h"
#include "bots/ai_mananger.h"
#include "bots/ai_shooter_agent.h"
#include "combat/kill_feed.h"
#include "match/find_interface.h"
#include "match/player_properties.h"
#include "match/properties_keys.h"
#include "platform/engine/scene.h"

namespace scenario {
namespace {

class BotRoster : public MatchFixture {
 protected:
  static net::Table BotRoom(const char* mode) {
    net::Table room = TeamRoom(mode, 600, 0);
    room.Set(PropertiesKeys::WithBots, net::Value(true));
    return room;
  }
  vx_AIMananger& Roster(engine::Device& d) { return *Find<vx_AIMananger>(d); }
  // Ann opens a team room with bots; Bob joins once the bots are in and has their table.
  void AnnWithBotsThenBob() {
    ann_ = &AddDevice("Ann");
    bob_ = &AddDevice("Bob");
    Enter(*ann_, BotRoom("TDM"));
    Step(5);
    Enter(*bob_);
    ASSERT_TRUE(Until([&] { return Roster(*bob_).hasMasterInfo; }));
  }
  engine::Device* ann_ = nullptr;
  engine::Device* bob_ = nullptr;
  int LinesOf(engine::Device& d, Team team) {
    const auto& lines = Roster(d).BotsStatistics;
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const BotsStats& s) { return s.Team == team; }));
  }
  std::vector<vx_AIShooterAgent*> Bodies(engine::Device& d) {
    return On(d, [] { return engine::FindObjectsOfType<vx_AIShooterAgent>(); });
  }
  // Kills a bot on the master as another bot's shot would, once its spawn protection is over.
  void KillBot(engine::Device& master, const std::string& name, int killerView) {
    On(master, [&] {
      for (vx_AIShooterAgent* bot : engine::FindObjectsOfType<vx_AIShooterAgent>())
        if (bot->AIName() == name && !bot->death)
          bot->AIHealth->GetHit({500, "M4A1", {}, killerView, true, Team::None, false, {}});
    });
  }
};

TEST_F(BotRoster, RoomOfEightInTeamDeathmatchFillsFourBotsPerTeamWithFourSeatsEach) {
  engine::Device& ann = AddDevice("Ann");
  Enter(ann, BotRoom("TDM"));
  Step(10);
  vx_AIMananger& roster = Roster(ann);
  EXPECT_TRUE(roster.BotsActive());
  EXPECT_EQ(roster.NumberOfBots, 8);
  EXPECT_EQ(LinesOf(ann, Team::Delta), 4);
  EXPECT_EQ(LinesOf(ann, Team::Recon), 4);
  ASSERT_EQ(roster.Team1PlayersSlots.size(), 4u);
  ASSERT_EQ(roster.Team2PlayersSlots.size(), 4u);
  for (const auto* seats : {&roster.Team1PlayersSlots, &roster.Team2PlayersSlots})
    for (const PlayersSlots& seat : *seats) {
      EXPECT_TRUE(seat.Player.empty());
      EXPECT_EQ(seat.Bot.rfind("BOT ", 0), 0u);
    }
  EXPECT_EQ(Bodies(ann).size(), 8u);
  // Names are unique and leave the free list.
  std::vector<std::string> names;
  for (const BotsStats& s : roster.BotsStatistics) names.push_back(s.Name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
  EXPECT_EQ(roster.BotsNames.size(), 87u - 8u);
}

TEST_F(BotRoster, FreeForAllHasNoSeatsAndBotsFillOnlyThePlacesHumansLeaveFree) {
  engine::Device& ann = AddDevice("Ann");
  engine::Device& bob = AddDevice("Bob");
  engine::Device& cid = AddDevice("Cid");
  engine::Device& dan = AddDevice("Dan");
  // Two humans are in the room when the match scene starts, two more come later.
  for (engine::Device* d : {&ann, &bob}) {
    net::RoomClient& client = Client(*d);
    On(*d, [&] {
      if (d == &ann) {
        net::RoomOptions options;
        options.maxPlayers = 8;
        options.customRoomProperties = BotRoom("FFA");
        client.CreateRoom("match", options);
      } else {
        client.JoinRoom("match");
      }
    });
    ASSERT_TRUE(Until([&] { return client.inRoom(); }));
    client.SetMessageQueueRunning(false);
  }
  for (engine::Device* d : {&ann, &bob}) On(*d, [&] { d->scenes().LoadScene(kScene); });
  Step(10);
  EXPECT_TRUE(Roster(ann).Team1PlayersSlots.empty());
  EXPECT_EQ(LinesOf(ann, Team::None), 6);
  Enter(cid);
  Enter(dan);
  ASSERT_TRUE(Until([&] { return Roster(dan).hasMasterInfo; }));
  Step(10);
  for (engine::Device* d : {&ann, &bob, &cid, &dan}) {
    EXPECT_EQ(LinesOf(*d, Team::None), 4) << Client(*d).nickName();
    EXPECT_EQ(Bodies(*d).size(), 4u) << Client(*d).nickName();
  }
}

TEST_F(BotRoster, LateJoinerGetsTheWholeTableAndAHumanTakesADeltaBotsSeatOnEveryDevice) {
  engine::Device& ann = AddDevice("Ann");
  engine::Device& bob = AddDevice("Bob");
  Enter(ann, BotRoom("TDM"));
  Seconds(4);
  // A Delta bot scores before Bob arrives: the table he receives shows it.
  const std::string scorer = Roster(ann).BotsStatistics.front().Name;
  On(ann, [&] { Roster(ann).SetBotKill(scorer); });
  Enter(bob);
  ASSERT_TRUE(Until([&] { return Roster(bob).hasMasterInfo; }));
  EXPECT_EQ(Roster(bob).BotsStatistics, Roster(ann).BotsStatistics);
  EXPECT_EQ(Roster(bob).FindStat(scorer)->Kills, 1);
  ASSERT_TRUE(Until([&] { return Bodies(bob).size() == 8u; }));

  JoinTeam(bob, 1);
  ASSERT_TRUE(Until([&] { return LinesOf(bob, Team::Delta) == 3; }));
  Step(10);
  for (engine::Device* d : {&ann, &bob}) {
    EXPECT_EQ(LinesOf(*d, Team::Delta), 3);
    EXPECT_EQ(LinesOf(*d, Team::Recon), 4);
    EXPECT_EQ(Bodies(*d).size(), 7u);
  }
  const auto& seats = Roster(ann).Team1PlayersSlots;
  EXPECT_EQ(std::count_if(seats.begin(), seats.end(), [](const PlayersSlots& s) { return s.Player == "Bob"; }), 1);
  // Joining the same team again changes nothing.
  JoinTeam(bob, 1);
  Step(10);
  EXPECT_EQ(LinesOf(ann, Team::Delta), 3);
}

TEST_F(BotRoster, BotKilledTwiceKeepsOneLineWithTwoDeathsAndANewBodyEachTime) {
  ASSERT_NO_FATAL_FAILURE(AnnWithBotsThenBob());
  engine::Device& ann = *ann_;
  engine::Device& bob = *bob_;
  const BotsStats victim = Roster(ann).BotsStatistics.front();
  const BotsStats killer = Roster(ann).BotsStatistics.back();
  ASSERT_NE(victim.Team, killer.Team);
  // The bots fight meanwhile, so the counts are read around each kill.
  std::vector<int> views{victim.ViewID};
  for (int death = 1; death <= 2; ++death) {
    Seconds(3.5f);  // past the spawn protection
    ASSERT_TRUE(Until([&] { return !Bodies(ann).empty() && Roster(ann).GetBot(Roster(ann).FindStat(victim.Name)->ViewID); }));
    const int before = Roster(ann).FindStat(victim.Name)->Deaths;
    const int killerKills = Roster(ann).FindStat(killer.Name)->Kills;
    KillBot(ann, victim.Name, Roster(ann).FindStat(killer.Name)->ViewID);
    ASSERT_EQ(Roster(ann).FindStat(victim.Name)->Deaths, before + 1);
    ASSERT_EQ(Roster(ann).FindStat(killer.Name)->Kills, killerKills + 1);
    Seconds(5.5f);  // the respawn delay
    ASSERT_TRUE(Until([&] { return Roster(bob).FindStat(victim.Name)->ViewID != views.back(); }));
    views.push_back(Roster(ann).FindStat(victim.Name)->ViewID);
  }
  EXPECT_NE(views[0], views[1]);
  EXPECT_NE(views[1], views[2]);
  Step(10);
  for (engine::Device* d : {&ann, &bob}) {
    const auto& lines = Roster(*d).BotsStatistics;
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const BotsStats& s) { return s.Name == victim.Name; }), 1);
    EXPECT_GE(Roster(*d).FindStat(victim.Name)->Deaths, 2);
    EXPECT_EQ(Roster(*d).FindStat(victim.Name)->ViewID, views.back());
    EXPECT_EQ(lines, Roster(ann).BotsStatistics);
  }
  // Every bot kill counted once for its team.
  int deltaKills = 0, reconKills = 0;
  for (const BotsStats& s : Roster(ann).BotsStatistics) (s.Team == Team::Delta ? deltaKills : reconKills) += s.Kills;
  EXPECT_EQ(Settings(bob).Team_1_Score, deltaKills);
  EXPECT_EQ(Settings(bob).Team_2_Score, reconKills);
  // The body the new line names is alive on the other device, under the bot's name.
  On(bob, [&] {
    vx_AIShooterAgent* body = nullptr;
    for (vx_AIShooterAgent* bot : engine::FindObjectsOfType<vx_AIShooterAgent>())
      if (net::NetworkView::Get(*bot)->viewId() == views.back()) body = bot;
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->gameObject().name(), victim.Name);
    EXPECT_EQ(body->AITeam, victim.Team);
  });
}

TEST_F(BotRoster, PlayersAndBotsCreditTheirKillsOnceAcrossDevices) {
  ASSERT_NO_FATAL_FAILURE(AnnWithBotsThenBob());
  engine::Device& ann = *ann_;
  engine::Device& bob = *bob_;
  JoinTeam(bob, 1);
  Seconds(4);  // Bob spawns; the bots' spawn protection is over
  const BotsStats target = *std::find_if(Roster(ann).BotsStatistics.begin(), Roster(ann).BotsStatistics.end(),
                                         [](const BotsStats& s) { return s.Team == Team::Recon; });
  const int deathsBefore = Roster(ann).FindStat(target.Name)->Deaths;
  const int deltaBefore = Settings(ann).Team_1_Score;

  // Bob's shot lands on his copy of the bot's head: the master applies it and credits Bob.
  On(bob, [&] {
    for (vx_AIHitBox* box : engine::FindObjectsOfType<vx_AIHitBox>())
      if (box->isHead && box->transform().root().gameObject().name() == target.Name)
        box->DoDamage(60, "M4A1", {}, vx_GameManager::m_view, false, Team::Delta);
  });
  ASSERT_TRUE(Until([&] { return PlayerProperties::GetKills(*Client(bob).localPlayer()) == 1; }));
  Step(10);
  EXPECT_EQ(PlayerProperties::GetPlayerScore(*Client(bob).localPlayer()), 50 + 25);  // a kill, a head shot
  for (engine::Device* d : {&ann, &bob}) EXPECT_EQ(Roster(*d).FindStat(target.Name)->Deaths, deathsBefore + 1);
  const auto& history = Find<vx_KillFeed>(ann)->History;
  EXPECT_EQ(std::count_if(history.begin(), history.end(),
                          [&](const KillFeed& l) {
                            return l.Killer == "Bob" && l.Killed == target.Name && l.HowKill == "HeadShot! [M4A1]";
                          }),
            1);
  EXPECT_GE(Settings(ann).Team_1_Score, deltaBefore + 1);

  // A bot kills Bob: his own device tells the roster, and every device counts it once.
  const int killsBefore = Roster(ann).FindStat(target.Name)->Kills;
  On(bob, [&] { FindInterface<vx_BotKillCredit>()->SetBotKill(target.Name); });
  Step(10);
  for (engine::Device* d : {&ann, &bob}) EXPECT_EQ(Roster(*d).FindStat(target.Name)->Kills, killsBefore + 1);
}

TEST_F(BotRoster, NewMasterTakesTheRosterOverAndRespawnsItsBots) {
  ASSERT_NO_FATAL_FAILURE(AnnWithBotsThenBob());
  engine::Device& ann = *ann_;
  engine::Device& bob = *bob_;
  Seconds(4);
  On(ann, [&] { Client(ann).LeaveRoom(); });
  ASSERT_TRUE(Until([&] { return Client(bob).isMasterClient(); }));
  Seconds(1);
  vx_AIMananger& roster = Roster(bob);
  EXPECT_EQ(roster.AllBots.size() + roster.SpawningBots.size(), 8u);
  EXPECT_EQ(roster.Team1PlayersSlots.size(), 4u);
  const BotsStats victim = roster.BotsStatistics.front();
  const BotsStats killer = roster.BotsStatistics.back();
  ASSERT_TRUE(Until([&] { return roster.GetBot(roster.FindStat(victim.Name)->ViewID) != nullptr; }));
  Seconds(3.5f);
  const int view = roster.FindStat(victim.Name)->ViewID;
  KillBot(bob, victim.Name, roster.FindStat(killer.Name)->ViewID);
  Seconds(6);
  ASSERT_NE(roster.FindStat(victim.Name), nullptr);
  EXPECT_NE(roster.FindStat(victim.Name)->ViewID, view);
  EXPECT_NE(roster.GetBot(roster.FindStat(victim.Name)->ViewID), nullptr);
  EXPECT_EQ(Bodies(bob).size(), 8u);
}

}  // namespace
}  // namespace scenario
