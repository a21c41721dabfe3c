// Bots as every device perceives them: a bot that gives its seat to a human leaves the actor
// registry, and a walking bot's footsteps are heard on every device, not only the master's.
#include "match_fixture.h"

#include <algorithm>
#include <set>

#include "bots/ai_mananger.h"
#include "bots/ai_shooter_agent.h"
#include "platform/engine/audio.h"
#include "platform/engine/scene.h"

namespace scenario {
namespace {

class BotPresence : public MatchFixture {
 protected:
  static net::Table BotRoom() {
    net::Table room = TeamRoom("TDM", 600, 0);
    room.Set(PropertiesKeys::WithBots, net::Value(true));
    return room;
  }
  // Ann opens a team room with bots; Bob joins once the bots are in and has their table.
  void AnnWithBotsThenBob() {
    ann = &AddDevice("Ann");
    bob = &AddDevice("Bob");
    Enter(*ann, BotRoom());
    Step(5);
    Enter(*bob);
    ASSERT_TRUE(Until([&] { return Find<vx_AIMananger>(*bob)->hasMasterInfo; }));
    ASSERT_TRUE(Until([&] { return Bodies(*bob).size() == 8u; }));
  }
  std::vector<vx_AIShooterAgent*> Bodies(engine::Device& d) {
    return On(d, [] { return engine::FindObjectsOfType<vx_AIShooterAgent>(); });
  }
  std::set<std::string> DeltaBots(engine::Device& d) {
    std::set<std::string> names;
    for (const BotsStats& line : Find<vx_AIMananger>(d)->BotsStatistics)
      if (line.Team == Team::Delta) names.insert(line.Name);
    return names;
  }
  // The footsteps each bot's body played on device `d`, by bot name.
  std::map<std::string, int> Footsteps(engine::Device& d) {
    std::map<std::string, int> steps;
    for (vx_AIShooterAgent* bot : Bodies(d)) {
      const engine::AudioSource* source = bot->GetComponent<engine::AudioSource>();
      if (!source) continue;
      steps[bot->AIName()] += static_cast<int>(std::count_if(
          source->history().begin(), source->history().end(),
          [](const engine::PlayedSound& sound) { return sound.clip.starts_with("footstep"); }));
    }
    return steps;
  }

  engine::Device* ann = nullptr;
  engine::Device* bob = nullptr;
};

TEST_F(BotPresence, ABotGivingItsSeatToAHumanLeavesTheActorRegistry) {
  ASSERT_NO_FATAL_FAILURE(AnnWithBotsThenBob());
  const std::set<std::string> before = DeltaBots(*ann);
  ASSERT_EQ(before.size(), 4u);
  for (const std::string& name : before) {
    const SceneActors* entry = On(*ann, [&] { return Manager(*ann).FindActor(name); });
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_TRUE(entry->isAlive);
  }
  JoinTeam(*bob, 1);
  ASSERT_TRUE(Until([&] { return DeltaBots(*ann).size() == 3u; }));
  std::vector<std::string> gone;
  const std::set<std::string> after = DeltaBots(*ann);
  std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(gone));
  ASSERT_EQ(gone.size(), 1u);
  Step(5);
  for (const SceneActors& entry : Manager(*ann).OthersActorsInScene)
    if (entry.Name == gone.front()) EXPECT_FALSE(entry.isAlive) << "the registry still counts " << entry.Name;
  for (const std::string& name : after) {
    const SceneActors* entry = On(*ann, [&] { return Manager(*ann).FindActor(name); });
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->isAlive) << name;
  }
}

TEST_F(BotPresence, WalkingBotsAreHeardOnEveryDeviceAtTheirPace) {
  ASSERT_NO_FATAL_FAILURE(AnnWithBotsThenBob());
  const std::map<std::string, int> masterBefore = Footsteps(*ann), clientBefore = Footsteps(*bob);
  constexpr float kListen = 8.0f;
  Seconds(kListen);
  const std::map<std::string, int> master = Footsteps(*ann), client = Footsteps(*bob);
  int heardOnClient = 0;
  for (const auto& [name, steps] : client) {
    const int onClient = steps - (clientBefore.count(name) ? clientBefore.at(name) : 0);
    const int onMaster = master.at(name) - (masterBefore.count(name) ? masterBefore.at(name) : 0);
    heardOnClient += onClient;
    // Never faster than the running pace; about as many steps as the master plays.
    EXPECT_LE(onClient, static_cast<int>(kListen / 0.45f) + 1) << name;
    EXPECT_NEAR(onClient, onMaster, 3) << name;
  }
  EXPECT_GT(heardOnClient, 8);
}

}  // namespace
}  // namespace scenario
