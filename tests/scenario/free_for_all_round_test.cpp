// Free-for-all rounds on every device: a bot reaching the limit ends the round everywhere, the
// next round starts every bot from zero, the most kills win whether a bot or a player has them,
// and a player still choosing when a waiting match starts takes the round clock all the same.
#include "match_fixture.h"

#include "bots/ai_mananger.h"
#include "bots/ai_shooter_agent.h"
#include "bots/ai_weapon.h"
#include "match/game_finish.h"
#include "match/player_properties.h"
#include "platform/nav/nav_mesh_agent.h"

namespace scenario {
namespace {

class FreeForAllRound : public MatchFixture {
 protected:
  static net::Table BotRoom(int seconds, int limit, RoundStyle style) {
    net::Table room = TeamRoom("FFA", seconds, limit, static_cast<int>(style));
    room.Set(PropertiesKeys::WithBots, net::Value(true));
    return room;
  }
  // Ann (master) and Bob in a free-for-all with bots that stand still from their first frame
  // (so that they score only when told), both players spawned.
  void StartWithBots(const net::Table& room) {
    ann = &AddDevice("Ann");
    bob = &AddDevice("Bob");
    Enter(*ann, room);
    Step(2);
    FreezeBots();
    Enter(*bob);
    ASSERT_TRUE(Until([&] { return Roster(*bob).hasMasterInfo && !Roster(*bob).BotsStatistics.empty(); }));
    FreezeBots();
    JoinTeam(*ann, 0);
    JoinTeam(*bob, 0);
    Seconds(3.5f);
    ASSERT_TRUE(Manager(*ann).OurPlayer && Manager(*bob).OurPlayer);
    bot = Roster(*ann).BotsStatistics.front().Name;
    for (const BotsStats& line : Roster(*ann).BotsStatistics) ASSERT_EQ(line.Kills, 0) << line.Name;
  }
  void FreezeBots() {
    for (auto& device : devices_)
      On(*device, [&] {
        for (vx_AIShooterAgent* body : engine::FindObjectsOfType<vx_AIShooterAgent>()) {
          body->SetEnabled(false);
          if (body->Agent) body->Agent->SetEnabled(false);
          if (body->AIWeapon) body->AIWeapon->SetEnabled(false);
        }
      });
  }
  vx_AIMananger& Roster(engine::Device& d) { return *Find<vx_AIMananger>(d); }
  // The bot killed somebody, as the master's bot health reports it.
  void BotKills(int kills) {
    for (int i = 0; i < kills; ++i) {
      On(*ann, [&] { Roster(*ann).SetBotKill(bot); });
      Step(5);
    }
  }
  static std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  }

  engine::Device* ann = nullptr;
  engine::Device* bob = nullptr;
  std::string bot;
};

TEST_F(FreeForAllRound, ABotAtTheLimitEndsTheRoundEverywhereAndTheNextRoundStartsItFromZero) {
  StartWithBots(BotRoom(300, 3, RoundStyle::Rounds));
  BotKills(3);
  ASSERT_TRUE(Until([&] { return Clock(*ann).isFinish() && Clock(*bob).isFinish(); }, 50));
  for (engine::Device* d : {ann, bob}) EXPECT_EQ(Hud(*d).FinalWinnerText, Upper(bot) + " WON THIS ROUND!") << d->name();

  // The next round: every bot's line is back at zero on both devices, and the round goes on
  // after both players have chosen again and the bot has scored below the limit.
  Seconds(10.5f);
  for (engine::Device* d : {ann, bob}) {
    EXPECT_FALSE(Clock(*d).isFinish()) << d->name();
    for (const BotsStats& line : Roster(*d).BotsStatistics) {
      EXPECT_EQ(line.Kills, 0) << d->name() << " " << line.Name;
      EXPECT_EQ(line.Deaths, 0) << d->name() << " " << line.Name;
      EXPECT_EQ(line.Score, 0) << d->name() << " " << line.Name;
    }
  }
  JoinTeam(*ann, 0);
  JoinTeam(*bob, 0);
  BotKills(2);
  Seconds(3);
  for (engine::Device* d : {ann, bob}) EXPECT_FALSE(Clock(*d).isFinish()) << d->name();
  EXPECT_EQ(Roster(*bob).FindStat(bot)->Kills, 2);
}

struct WinnerCase {
  int annKills, botKills;
  bool botWins;
};

class FreeForAllWinner : public FreeForAllRound, public ::testing::WithParamInterface<WinnerCase> {};

TEST_P(FreeForAllWinner, WithoutALimitTheMostKillsWinAndOnlyAWinningPlayerGetsTheBonus) {
  const WinnerCase& c = GetParam();
  StartWithBots(BotRoom(40, 0, RoundStyle::OneMacht));
  On(*ann, [&] { PlayerProperties::PostKill(*Client(*ann).localPlayer(), c.annKills); });
  BotKills(c.botKills);
  ASSERT_TRUE(Until([&] { return Clock(*ann).isFinish() && Clock(*bob).isFinish(); }));
  const std::string winner = c.botWins ? Upper(bot) : "ANN";
  for (engine::Device* d : {ann, bob}) EXPECT_EQ(Hud(*d).FinalWinnerText, winner + " WON THIS ROUND!") << d->name();
  const MatchResult& result = Find<vx_GameFinish>(*ann)->Result;
  EXPECT_EQ(result.victory, !c.botWins);
  EXPECT_EQ(result.winBonus, c.botWins ? 0 : 100);
  EXPECT_FALSE(Find<vx_GameFinish>(*bob)->Result.victory);
}

INSTANTIATE_TEST_SUITE_P(BotOrPlayer, FreeForAllWinner,
                         ::testing::Values(WinnerCase{1, 2, true}, WinnerCase{2, 1, false}),
                         [](const auto& info) { return info.param.botWins ? "BotWins" : "PlayerWins"; });

TEST_F(FreeForAllRound, APlayerStillChoosingWhenTheMatchStartsTakesTheRoundClockButIsNotSpawned) {
  ann = &AddDevice("Ann");
  bob = &AddDevice("Bob");
  engine::Device& cat = AddDevice("Cat");
  Enter(*ann, TeamRoom("FFA", 20, 0));
  Step(5);
  Enter(*bob);
  Enter(cat);
  Step(10);
  EXPECT_EQ(Manager(*ann).GameMatchState, MatchState::Waiting);
  JoinTeam(*ann, 0);
  JoinTeam(*bob, 0);
  ASSERT_TRUE(Until([&] { return Manager(cat).GameMatchState == MatchState::Playing; }));
  Seconds(3.5f);  // "RpcStartTime"(3)
  EXPECT_TRUE(Clock(cat).Initialized());
  EXPECT_FLOAT_EQ(Clock(cat).m_Reference, Clock(*ann).m_Reference);
  EXPECT_FALSE(Hud(cat).WaitingVisible);
  EXPECT_FALSE(Manager(cat).OurPlayer);
  ASSERT_TRUE(Until([&] { return Clock(*ann).isFinish(); }));
  Step(5);
  EXPECT_TRUE(Clock(cat).isFinish());
}

}  // namespace
}  // namespace scenario
