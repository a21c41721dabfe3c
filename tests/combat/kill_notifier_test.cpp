// Kill-streak notices: each kill within the window climbs one step, the second and third kills
// of a streak report their achievements, a headshot shows the headshot notice, the streak tops
// out one short of the list's end and starts again after the reset time without a kill.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "combat/combat_services.h"
#include "combat/kill_notifier.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"

namespace {

class KillStreak : public ::testing::Test {
 protected:
  void Run(float seconds) {
    for (float t = 0; t < seconds; t += 0.02f) device.Step(0.02f);
  }
  std::string Newest() const { return notifier->Queue.empty() ? "" : notifier->Queue.back().KillName; }

  engine::Device device{engine::DeviceOptions{"solo", 1, {}, {}}};
  engine::DeviceScope scope{device};
  vx_KillNotifierManager* notifier = &engine::GameObject::Create("KillNotifier").AddComponent<vx_KillNotifierManager>();
};

TEST_F(KillStreak, KillsInTheWindowClimbTheListAndReportTheSecondAndThird) {
  const std::vector<std::string> expected = {"First Blood", "Double Kill", "Multi Kill", "Rambo", "Fantastic",
                                             "Unbelievable", "Boss", "Boss", "Boss"};
  for (std::size_t kill = 0; kill < expected.size(); ++kill) {
    notifier->NewKill(false);
    EXPECT_EQ(Newest(), expected[kill]) << kill;
    EXPECT_LE(notifier->Streak, static_cast<int>(notifier->Data.KillsStreaks.size()) - 2);
    Run(3.0f);  // inside the 7 s window
  }
  EXPECT_EQ(vx_CombatServices::Achievements.get(), (std::vector<std::string>{"XqvRtm_PwzyKLHaEDw", "XqvRtm_PwzyKLHaEEA"}));
  // With the override, a new notice replaces the one on show.
  EXPECT_EQ(notifier->Queue.size(), 1u);
}

TEST_F(KillStreak, AHeadshotShowsItsNoticeAndStillCounts) {
  notifier->NewKill(true);
  EXPECT_EQ(Newest(), "HeadShot");
  EXPECT_EQ(notifier->Streak, 0);
  notifier->NewKill(false);
  EXPECT_EQ(Newest(), "Double Kill");
}

TEST_F(KillStreak, TheStreakStartsAgainAfterTheResetTime) {
  notifier->NewKill(false);
  notifier->NewKill(false);
  Run(6.5f);
  notifier->NewKill(false);  // the window was reloaded by the last kill
  EXPECT_EQ(Newest(), "Multi Kill");
  Run(7.5f);
  EXPECT_EQ(notifier->Streak, -1);
  notifier->NewKill(false);
  EXPECT_EQ(Newest(), "First Blood");
}

}  // namespace
