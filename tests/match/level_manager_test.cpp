// The level table: lookups at the edges of the levels, a room member's level with and without
// the running match's score, the new-level notice, and the shipped table.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "match/account_store_link.h"
#include "match/level_manager.h"
#include "match/properties_keys.h"
#include "platform/engine/component.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/net/room_types.h"

namespace {

// Checks a score-to-level table by raw score, by room member and by the local account's lifetime
// score. Table wraps a list of levels in the JSON document the table reads itself from, so a list
// it refuses shows up as an exception from this helper. Example gives several cases the same three
// levels, and AccountStore supplies the lifetime score once it is added to a scene object. Cases
// that use the account or the shipped table open a device scope first, because both are found
// through the current device.
vx_LevelManager Table(const nlohmann::json& levels, bool midGame = true) {
  vx_LevelManager table;
  nlohmann::json{{"Levels", levels}, {"UpdateLevelsInMidGame", midGame}}.get_to(table);
  return table;
}

// The Part's example: needs 0, 100, 300.
vx_LevelManager Example(bool midGame = true) {
  return Table({{{"Name", "Rookie"}, {"ScoreNeeded", 0}},
                {{"Name", "Soldier"}, {"ScoreNeeded", 100}},
                {{"Name", "Veteran"}, {"ScoreNeeded", 300}}},
               midGame);
}

// Only total matters here; the saving calls do nothing, so no lookup can change the score during a
// case. The table is never handed this object: adding it to the scene is enough.
class AccountStore : public engine::Behaviour, public vx_AccountStoreLink {
 public:
  std::int32_t total = 0;
  std::int32_t TotalScore() const override { return total; }
  void RecordTime() override {}
  void SaveData(std::int32_t, std::int32_t, std::int32_t) override {}
  void StopAndSaveTime() override {}
  void SaveNewCoins(int) override {}
  bool isBusy() const override { return false; }
};

TEST(LevelTable, LookupsAtTheEdges) {
  const vx_LevelManager table = Example();
  struct Case {
    std::int32_t score;
    std::int32_t id;
    const char* next;
  };
  // A level begins at exactly its own need: 99 is still id 0 and 100 is already id 1. Scores below
  // the first need, such as -5, also give id 0.
  const Case cases[] = {
      {-5, 0, "Soldier"},  {0, 0, "Soldier"},     {99, 0, "Soldier"},     {100, 1, "Veteran"},
      {299, 1, "Veteran"}, {300, 2, "Veteran"},  {100000, 2, "Veteran"},  // above the last: the last itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.score);
    EXPECT_EQ(table.GetLevelID(c.score), c.id);
    ASSERT_NE(table.GetLevel(c.score), nullptr);
    // Compares addresses, so GetLevel must return the table's own entry and not a copy.
    EXPECT_EQ(table.GetLevel(c.score), &table.Levels[static_cast<std::size_t>(c.id)]);
    ASSERT_NE(table.GetNextLevel(c.score), nullptr);
    EXPECT_EQ(table.GetNextLevel(c.score)->Name, c.next);
  }
  // With no levels the id is still 0, so an id alone does not prove that Levels has such an entry;
  // the pointer lookups return null.
  const vx_LevelManager empty;
  EXPECT_EQ(empty.GetLevelID(50), 0);
  EXPECT_EQ(empty.GetLevel(50), nullptr);
  EXPECT_EQ(empty.GetNextLevel(50), nullptr);
}

TEST(LevelTable, AFirstLevelAboveZeroStillGivesLevelZeroBelowIt) {
  // For score 10 the next level is index 1 (need 80), not index 0, although even the need of 50 is
  // not met yet.
  const vx_LevelManager table = Table({{{"ScoreNeeded", 50}}, {{"ScoreNeeded", 80}}});
  EXPECT_EQ(table.GetLevelID(10), 0);
  EXPECT_EQ(table.GetNextLevel(10), &table.Levels[1]);
  EXPECT_EQ(table.Levels[0].Name, "Level") << "the default name";
}

// A player with lifetime score 90 who scored 20 in the running match.
TEST(LevelTable, ARoomMembersLevelCountsTheRunningMatchWhenAsked) {
  net::Player player;
  // Counting the running match gives 90 + 20 = 110, past Soldier's 100; without it 90 stays
  // Rookie.
  player.customProperties = net::Table{{PropertiesKeys::TotalScore, net::Value(std::int32_t{90})},
                                       {PropertiesKeys::PlayerScore, net::Value(std::int32_t{20})}};
  EXPECT_EQ(Example(true).GetPlayerLevelInfo(player)->Name, "Soldier");
  EXPECT_EQ(Example(false).GetPlayerLevelInfo(player)->Name, "Rookie");
  net::Player justJoined;  // "TotalScore" not published yet
  EXPECT_EQ(Example(false).GetPlayerLevelInfo(justJoined)->Name, "Rookie");
}

TEST(LevelTable, TheNewLevelNoticeFollowsTheAccountsScore) {
  engine::Device device;
  engine::DeviceScope scope(device);
  vx_LevelManager table = Example();
  EXPECT_EQ(table.GetLevelID(), 0) << "no account store: lifetime score 0";
  auto& store = engine::GameObject::Create("DataBase").AddComponent<AccountStore>();
  // 150 lies between 100 and 300, so GetInfo stores level 1 as the baseline that the Check calls
  // below compare with.
  store.total = 150;
  table.GetInfo();  // the lobby remembers level 1
  EXPECT_EQ(table.LastLevel, 1);
  EXPECT_EQ(table.GetLevel()->Name, "Soldier");

  table.Check(120);  // a save in the same level
  EXPECT_FALSE(table.isNewLevel());
  table.Check(90);  // lower
  EXPECT_FALSE(table.isNewLevel());
  // 300 is level 2, above the remembered 1. The earlier 120 and 90 gave levels 1 and 0, and
  // neither raised the flag.
  table.Check(300);  // a match took him to the next level
  EXPECT_TRUE(table.isNewLevel());
  table.Check(0);
  EXPECT_TRUE(table.isNewLevel()) << "Check never clears the flag";
  table.Refresh();
  EXPECT_FALSE(table.isNewLevel());
}

TEST(LevelTable, TheShippedTableRisesThroughAtLeastThirtyLevels) {
  engine::Device device;
  engine::DeviceScope scope(device);
  vx_LevelManager* table = vx_LevelManager::Instance();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(vx_LevelManager::Instance(), table) << "loaded once per device";
  // Fatal on failure, because front() below needs a table that is not empty.
  ASSERT_GE(table->Levels.size(), 30u);
  EXPECT_EQ(table->Levels.front().ScoreNeeded, 0);
  for (std::size_t i = 1; i < table->Levels.size(); ++i) {
    EXPECT_GT(table->Levels[i].ScoreNeeded, table->Levels[i - 1].ScoreNeeded) << i;
    EXPECT_FALSE(table->Levels[i].Name.empty());
    EXPECT_FALSE(table->Levels[i].Icon.empty());
  }
  EXPECT_TRUE(table->UpdateLevelsInMidGame);
}

TEST(LevelTable, ATableTheLookupsCannotUseIsRejected) {
  // The explicit array call keeps each case a list of levels; nlohmann::json reads a bare brace
  // list of string-first pairs as an object.
  const nlohmann::json bad[] = {
      nlohmann::json::array({{{"ScoreNeeded", 0}}}),                                 // one level
      nlohmann::json::array({{{"ScoreNeeded", 0}}, {{"ScoreNeeded", 0}}}),           // not rising
      nlohmann::json::array({{{"ScoreNeeded", 100}}, {{"ScoreNeeded", 50}}}),        // falling
      nlohmann::json::array({{{"ScoreNeeded", 0}}, {{"Name", "No need"}}}),          // missing need
  };
  for (const auto& levels : bad) EXPECT_ANY_THROW(Table(levels)) << levels.dump();
}

}  // namespace
