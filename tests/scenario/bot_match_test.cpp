// Bots play a real match on a real map: they patrol, find enemies, follow them, take cover,
// fire and kill; every kill is credited once, to the killer's line and his team's score, and
// the other device's mirror agrees.
#include "match_fixture.h"

#include <set>

#include "bots/ai_mananger.h"
#include "bots/ai_shooter_agent.h"
#include "bots/ai_weapon.h"
#include "combat/kill_feed.h"
#include "match/game_texts.h"
#include "match/properties_keys.h"
#include "platform/engine/scene.h"

namespace scenario {
namespace {

// Swaps the fixture's own scene for a map read from disk. A device must come from AddMapDevice
// before EnterMap, which loads the scene registered there under kMap.
class BotMatch : public MatchFixture {
 protected:
  static constexpr const char* kMap = "Warehouses";

  engine::Device& AddMapDevice(const std::string& nick) {
    engine::Device& device = AddDevice(nick);
    map::Result<map::MapData> loaded = map::LoadMapFile(std::string(VXFPS_DATA_DIR) + "/maps/" + kMap + ".json");
    // Throws because gtest's fatal assertions work only in functions returning void, and this one
    // returns a reference.
    if (!loaded) throw std::runtime_error(loaded.error().text());
    On(device, [&] { RegisterMatchScene(device.scenes(), kMap, *loaded); });
    return device;
  }

  void EnterMap(engine::Device& device, const net::Table& room = {}) {
    net::RoomClient& client = Client(device);
    HoldQueueOnJoin hold(client);
    On(device, [&] {
      // The first device added creates the room and later ones join it, so `room` counts only for
      // that first one and the devices must enter in the order they were added.
      if (devices_.front().get() == &device) {
        net::RoomOptions options;
        options.maxPlayers = 8;
        options.customRoomProperties = room;
        client.CreateRoom("match", options);
      } else {
        client.JoinRoom("match");
      }
    });
    Until([&] { return client.inRoom(); });
    On(device, [&] { device.scenes().LoadScene(kMap); });
  }

  // Matches by prefix, since more text follows it, as in "HeadShot! [M4A1]".
  static bool isKillLine(const KillFeed& line) {
    return line.HowKill.rfind(vx_GameTexts::Killed, 0) == 0 || line.HowKill.rfind(vx_GameTexts::HeadShot, 0) == 0;
  }
};

TEST_F(BotMatch, BotsPatrolFindFollowTakeCoverAndKillEachKillCreditedOnce) {
  engine::Device& ann = AddMapDevice("Ann");
  engine::Device& bob = AddMapDevice("Bob");
  net::Table room = TeamRoom("TDM", 600, 0);
  room.Set(PropertiesKeys::WithBots, net::Value(true));
  EnterMap(ann, room);
  Step(5);
  EnterMap(bob);
  ASSERT_TRUE(Until([&] { return Find<vx_AIMananger>(bob)->hasMasterInfo; }));

  std::set<AIAgentState> seen;
  bool coverHeld = false;
  // Sampled after every step, because a bot may leave a state, or its cover, long before the run
  // ends.
  for (int frame = 0; frame < static_cast<int>(120 / kFrame); ++frame) {
    Step();
    On(ann, [&] {
      for (vx_AIShooterAgent* bot : engine::FindObjectsOfType<vx_AIShooterAgent>()) {
        if (bot->death) continue;
        seen.insert(bot->AgentState);
        coverHeld = coverHeld || static_cast<bool>(bot->CurrentCover);
      }
    });
  }
  EXPECT_TRUE(seen.count(AIAgentState::Patroling) || seen.count(AIAgentState::Searching));
  EXPECT_TRUE(seen.count(AIAgentState::Looking));
  EXPECT_TRUE(seen.count(AIAgentState::Following));
  EXPECT_TRUE(seen.count(AIAgentState::Covering));
  EXPECT_TRUE(coverHeld);

  // A few more steps let Bob's mirror catch up. Nothing steps after this, so all the counts below
  // belong to the same moment.
  Step(20);
  const vx_AIMananger& roster = *Find<vx_AIMananger>(ann);
  int kills = 0, deaths = 0, deltaKills = 0, reconKills = 0;
  for (const BotsStats& line : roster.BotsStatistics) {
    kills += line.Kills;
    deaths += line.Deaths;
    (line.Team == Team::Delta ? deltaKills : reconKills) += line.Kills;
  }
  // Without kills on both sides, the equalities below could pass as 0 == 0.
  EXPECT_GT(deltaKills, 0);
  EXPECT_GT(reconKills, 0);
  int feedKills = 0, suicides = 0;
  for (const KillFeed& line : Find<vx_KillFeed>(ann)->History) {
    if (isKillLine(line)) ++feedKills;
    if (line.HowKill == vx_GameTexts::CommittedSuicide) ++suicides;
  }
  EXPECT_EQ(feedKills, kills);
  // A suicide adds a death but no kill: 10 deaths with 1 suicide must leave 9 kills.
  EXPECT_EQ(kills, deaths - suicides);
  // Neither human joins a team here, so the team scores must come from bot kills alone.
  EXPECT_EQ(Settings(ann).Team_1_Score, deltaKills);
  EXPECT_EQ(Settings(ann).Team_2_Score, reconKills);
  EXPECT_EQ(Find<vx_AIMananger>(bob)->BotsStatistics, roster.BotsStatistics);
  EXPECT_EQ(Settings(bob).Team_1_Score, deltaKills);
}

}  // namespace
}  // namespace scenario
