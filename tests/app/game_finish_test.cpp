// The result screen's arithmetic and texts: kills per death, minutes played, coins, victory,
// and the panel lines.
#include <gtest/gtest.h>

#include "match/game_finish.h"

namespace {

// Checks the result arithmetic piece by piece with tables of inputs and expected values, then the
// sum of the pieces in ComputeMatchResult, and last the texts FillPanel makes from a result. The
// tables centre on the edges: zero and negative counts, exact halves, draws and a coin value of
// zero. The panel test fills its MatchResult by hand, so it does not depend on the arithmetic.
TEST(GameFinishArithmetic, KillDeathRatio) {
  struct Case {
    int kills, deaths, kdr;
  };
  // Without deaths the ratio is the kills, 7/0 giving 7. Otherwise the fraction is cut, 7/2 to 3
  // and 3/4 to 0. With no kills it is the deaths made negative, 0/4 giving -4.
  for (const Case c : {Case{0, 4, -4}, Case{0, 0, 0}, Case{7, 0, 7}, Case{7, 2, 3}, Case{3, 4, 0}, Case{-1, 2, -2}})
    EXPECT_EQ(KillDeathRatio(c.kills, c.deaths), c.kdr) << c.kills << "/" << c.deaths;
}

TEST(GameFinishArithmetic, MinutesRoundHalvesToEven) {
  struct Case {
    float seconds;
    int minutes;
  };
  // Halves go to the even minute: 30 s is 0.5 and gives 0, 90 s is 1.5 and gives 2, 150 s is 2.5
  // and gives 2, 210 s is 3.5 and gives 4.
  for (const Case c : {Case{0, 0}, Case{29, 0}, Case{30, 0}, Case{31, 1}, Case{90, 2}, Case{150, 2}, Case{151, 3},
                       Case{210, 4}, Case{600, 10}})
    EXPECT_EQ(PlayedMinutes(c.seconds), c.minutes) << c.seconds;
}

TEST(GameFinishArithmetic, CoinsOnlyAboveTheCoinValue) {
  struct Case {
    int total, value, coins;
  };
  // A total equal to the coin value earns nothing, while one point more earns the first coin. A
  // coin value of 0 gives 0 coins instead of a division by zero.
  for (const Case c : {Case{1000, 1000, 0}, Case{1001, 1000, 1}, Case{2500, 1000, 2}, Case{999, 1000, 0},
                       Case{0, 1000, 0}, Case{-5, 1000, 0}, Case{2500, 0, 0}, Case{5, 1, 5}})
    EXPECT_EQ(CoinsFor(c.total, c.value), c.coins) << c.total << " with " << c.value;
}

// The two numbers are Delta's score, then Recon's. A draw is a victory for neither team, and in
// FFA the names decide even at 0 to 0.
TEST(GameFinishArithmetic, Victory) {
  EXPECT_TRUE(IsVictory(GameMode::TDM, Team::Delta, "Ann", "", 5, 3));
  EXPECT_FALSE(IsVictory(GameMode::TDM, Team::Recon, "Ann", "", 5, 3));
  EXPECT_TRUE(IsVictory(GameMode::CTF, Team::Recon, "Ann", "", 1, 2));
  EXPECT_FALSE(IsVictory(GameMode::TDM, Team::Delta, "Ann", "", 4, 4));
  EXPECT_FALSE(IsVictory(GameMode::TDM, Team::Recon, "Ann", "", 4, 4));
  EXPECT_TRUE(IsVictory(GameMode::FFA, Team::All, "Ann", "Ann", 0, 0));
  EXPECT_FALSE(IsVictory(GameMode::FFA, Team::All, "Ann", "Bob", 0, 0));
}

TEST(GameFinishArithmetic, TotalWithDefaultRewards) {
  // 7 minutes at 3, 400 score (two head shots at 25 inside it), victory bonus 100.
  MatchResultInput input{.kills = 7, .deaths = 2, .score = 400, .secondsPlayed = 420, .headshots = 2, .victory = true};
  const MatchResult r = ComputeMatchResult(input, ScoreRewards{}, 1000);
  EXPECT_EQ(r.kdr, 3);
  EXPECT_EQ(r.timeScore, 21);
  EXPECT_EQ(r.headshotScore, 50);
  EXPECT_EQ(r.winBonus, 100);
  // 21 for time + 400 score + 100 bonus. The 50 for head shots is already inside the score and is
  // not added again.
  EXPECT_EQ(r.total, 521);
  EXPECT_EQ(r.coins, 0);
  // 521 holds one whole 500, but stays below the 1000 used above.
  EXPECT_EQ(ComputeMatchResult(input, ScoreRewards{}, 500).coins, 1);
  input.victory = false;
  EXPECT_EQ(ComputeMatchResult(input, ScoreRewards{}, 1000).winBonus, 0);
  EXPECT_EQ(ComputeMatchResult(input, ScoreRewards{}, 1000).total, 421);
}

TEST(GameFinishPanel, Texts) {
  vx_GameFinish finish;
  MatchResult r;
  r.kills = 0;
  r.deaths = 4;
  r.score = 75;
  r.kdr = -4;
  r.minutes = 65;
  r.timeScore = 195;
  r.headshots = 1;
  r.headshotScore = 25;
  r.winBonus = 0;
  r.total = 2500;
  r.coins = 2;
  finish.FillPanel(r, "Ann");
  EXPECT_EQ(finish.PlayerNameText, "Ann");
  EXPECT_EQ(finish.KillsText, "KILLS: <b>0</b>");
  EXPECT_EQ(finish.DeathsText, "DEATHS: <b>4</b>");
  // The score line leaves out the head shot part, which has a line of its own: 75 - 25 = 50.
  EXPECT_EQ(finish.ScoreText, "SCORE: <b>50</b>");
  EXPECT_EQ(finish.WinScoreText, "Win Match: +0");
  EXPECT_EQ(finish.KDRText, "-4\n<size=10>KDR</size>");
  // 65 minutes are shown as hours and minutes, 01:05.
  EXPECT_EQ(finish.TimePlayedText, "TIME PLAYED <b>01:05</b> +195");
  EXPECT_EQ(finish.HeadshotsText, "HEADSHOT! <b>1</b> +25");
  EXPECT_EQ(finish.TotalScoreText, "2500\n<size=9>TOTAL SCORE</size>");
  EXPECT_EQ(finish.CoinsText, "+2\n<size=9>COINS</size>");
}

}  // namespace
