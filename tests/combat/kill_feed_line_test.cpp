/*
 * Builds kill-feed lines with MakeKillFeedLine and checks their names, colours and headshot flag.
 * View supplies what depends on the viewing player, namely the own nickname, the game mode and the
 * colours, while the arguments describe the kill.
 */
#include "combat/kill_feed_line.h"

#include <gtest/gtest.h>

namespace {

using engine::Color;

KillFeedView View(GameMode mode, std::string local = "carol") {
  KillFeedView v;
  v.localNickName = std::move(local);
  v.mode = mode;
  v.teamColor1 = Color::blue();
  v.teamColor2 = Color::red();
  v.selfColor = Color::yellow();
  v.serverMessage = "[Server]";
  return v;
}

TEST(KillFeedLine, ColoursFollowTheKillersTeam) {
  // Neither name is the viewer's, so team colours apply. The call names just the killer's team;
  // the victim gets the other team's colour.
  const auto delta = MakeKillFeedLine("alice", "bob", "Killed [M4]", "Delta", 1, 30, View(GameMode::TDM));
  EXPECT_EQ(delta.KillerColor, Color::blue());
  EXPECT_EQ(delta.KilledColor, Color::red());
  EXPECT_FALSE(delta.HeatShot);
  const auto recon = MakeKillFeedLine("alice", "bob", "x", "Recon", 1, 1, View(GameMode::TDM));
  EXPECT_EQ(recon.KillerColor, Color::red());
  EXPECT_EQ(recon.KilledColor, Color::blue());
  EXPECT_TRUE(recon.HeatShot);
  const auto ffa = MakeKillFeedLine("alice", "bob", "x", "Delta", 1, 30, View(GameMode::FFA));
  EXPECT_EQ(ffa.KillerColor, Color::white());
  EXPECT_EQ(ffa.KilledColor, Color::white());
}

TEST(KillFeedLine, OwnNameInSelfColourAndEmptyKillerIsTheServer) {
  const auto mine = MakeKillFeedLine("carol", "bob", "x", "Delta", 1, 30, View(GameMode::TDM));
  // The own name overrides the team colour for that name alone; Bob keeps the enemy's red.
  EXPECT_EQ(mine.KillerColor, Color::yellow());
  EXPECT_EQ(mine.KilledColor, Color::red());
  const auto notice = MakeKillFeedLine("", "dave joined", "", "None", 777, 0, View(GameMode::TDM));
  EXPECT_EQ(notice.Killer, "[Server]");
  EXPECT_EQ(notice.KillerColor, Color::white());
}

}  // namespace
