// The fall-off of explosion damage and the players an explosion reaches.
#include <gtest/gtest.h>

#include "combat/blast_rules.h"

namespace {

// The arguments are centre damage, radius and distance: halfway out, 50 * (1 - 25 / 50) leaves 25,
// and at or past the radius the result is 0, never negative.
TEST(BlastFallOff, LinearFromTheCentreTruncated) {
  EXPECT_EQ(BlastFallOff(50, 50, 25), 25);
  EXPECT_EQ(BlastFallOff(50, 50, 0), 50);
  EXPECT_EQ(BlastFallOff(50, 50, 50), 0);
  EXPECT_EQ(BlastFallOff(50, 50, 80), 0);
  EXPECT_EQ(BlastFallOff(50, 50, 24.5f), 25);   // 25.5 truncated
  EXPECT_EQ(BlastFallOff(80.9f, 10, 0), 80);    // capped at the whole centre damage
  // A zero radius gives no damage even at the centre, where distance over radius would be 0 / 0.
  EXPECT_EQ(BlastFallOff(50, 0, 0), 0);
}

TEST(BlastTargets, TeamModeWithoutSelfDamageSparesTheThrowerAndHisTeam) {
  const BlastSource delta{true, false, Team::Delta, false};
  EXPECT_FALSE(BlastReaches(delta, {Team::Delta, true}));
  EXPECT_FALSE(BlastReaches(delta, {Team::Delta, false}));
  EXPECT_TRUE(BlastReaches(delta, {Team::Recon, false}));
  EXPECT_EQ(BlastDamageTo(delta, {Team::Recon, false}, 50, 50, 25), 25);
  // At distance 0 the fall-off alone would give 50, so this 0 comes from the team rule.
  EXPECT_EQ(BlastDamageTo(delta, {Team::Delta, false}, 50, 50, 0), 0);
}

TEST(BlastTargets, SelfDamageHurtsTheThrowerButNotHisTeamMates) {
  const BlastSource delta{true, false, Team::Delta, true};
  EXPECT_TRUE(BlastReaches(delta, {Team::Delta, true}));
  EXPECT_EQ(BlastDamageTo(delta, {Team::Delta, true}, 50, 50, 10), 40);
  EXPECT_FALSE(BlastReaches(delta, {Team::Delta, false}));
}

TEST(BlastTargets, FreeForAllReachesEveryoneElse) {
  const BlastSource ffa{false, false, Team::All, false};
  // Thrower and target both carry Team::All here; outside team mode equal teams give no cover, and
  // just the thrower's own flag spares him.
  EXPECT_TRUE(BlastReaches(ffa, {Team::All, false}));
  EXPECT_FALSE(BlastReaches(ffa, {Team::All, true}));
  EXPECT_EQ(BlastDamageTo(ffa, {Team::All, false}, 50, 50, 25), 25);
  const BlastSource ffaSelf{false, false, Team::All, true};
  EXPECT_TRUE(BlastReaches(ffaSelf, {Team::All, true}));
}

TEST(BlastTargets, ABotsBlastSparesTheBotsTeamWhateverTheDevice) {
  const BlastSource bot{true, true, Team::Recon, true};
  EXPECT_TRUE(BlastReaches(bot, {Team::Delta, false}));
  EXPECT_FALSE(BlastReaches(bot, {Team::Recon, false}));
  // The device computing it (the master) plays for Delta: Delta players are still hurt.
  EXPECT_EQ(BlastDamageTo(bot, {Team::Delta, true}, 50, 50, 25), 25);
  // Outside team mode the bot's team gives no cover either: a Recon target is reached by a Recon
  // bot's blast.
  EXPECT_TRUE(BlastReaches({false, true, Team::Recon, false}, {Team::Recon, false}));
}

}  // namespace
