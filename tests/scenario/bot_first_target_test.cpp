// A bot's one random first target, drawn from its candidate list, is always an enemy: the list
// holds every human, team-mates too, and a team-mate out of sight must never be picked.
#include "match_fixture.h"

#include "app/templates/player_template.h"
#include "bots/ai_shooter_agent.h"
#include "platform/nav/nav_mesh_agent.h"

namespace scenario {
namespace {

class BotFirstTarget : public MatchFixture {
 protected:
  void SetUp() override {
    ann = &AddDevice("Ann");  // master client, Delta
    bob = &AddDevice("Bob");  // Recon
    net::Table room = TeamRoom("TDM", 300, 0);
    room.Set(PropertiesKeys::WithBots, net::Value(true));
    StartMatch(*ann, *bob, room);
    ASSERT_TRUE(Until([&] { return Bot(Team::Delta) && Bot(Team::Recon); }));
    // The bots stand still and decide nothing by themselves.
    On(*ann, [&] {
      for (vx_AIShooterAgent* bot : engine::FindObjectsOfType<vx_AIShooterAgent>()) {
        bot->SetEnabled(false);
        if (nav::NavMeshAgent* agent = bot->Agent.get()) agent->SetEnabled(false);
      }
    });
  }

  vx_AIShooterAgent* Bot(Team team) {
    return On(*ann, [&]() -> vx_AIShooterAgent* {
      for (vx_AIShooterAgent* bot : engine::FindObjectsOfType<vx_AIShooterAgent>())
        if (bot->AITeam == team && !bot->death) return bot;
      return nullptr;
    });
  }

  // A fresh life's search over `candidates`, all out of sight range: only the random pick can
  // give the bot a target.
  engine::Transform* FirstTarget(vx_AIShooterAgent& bot, const std::vector<engine::Transform*>& candidates) {
    return On(*ann, [&] {
      bot.PlayersInRoom.clear();
      for (engine::Transform* t : candidates) bot.PlayersInRoom.emplace_back(t);
      bot.randomOnStartTake = false;
      bot.Target.reset();
      bot.SearchPlayers();
      return bot.Target.get();
    });
  }

  engine::Device* ann = nullptr;
  engine::Device* bob = nullptr;
};

TEST_F(BotFirstTarget, IsDrawnAmongTheEnemiesOnly) {
  vx_AIShooterAgent* delta = Bot(Team::Delta);
  vx_AIShooterAgent* recon = Bot(Team::Recon);
  ASSERT_TRUE(delta && recon);
  engine::Transform& mate = Manager(*ann).OurPlayer->transform();
  On(*ann, [&] {
    delta->transform().SetPosition({-15, 0, 15});
    mate.SetPosition({15, 0, -15});
    recon->transform().SetPosition({15, 0, -10});
  });
  Step(2);
  // Only Ann, his team-mate, is listed: no target at all.
  EXPECT_EQ(FirstTarget(*delta, {&mate}), nullptr);
  // Ann and a Recon bot: the draw takes the Recon bot every time.
  for (int life = 0; life < 12; ++life) EXPECT_EQ(FirstTarget(*delta, {&mate, &recon->transform()}), &recon->transform());
}

}  // namespace
}  // namespace scenario
