// The master client's counting rule of a kick vote.
#include <gtest/gtest.h>

#include "match/kick_votation.h"

namespace {

struct Case {
  int allVoters, yes, no, outstanding;
  KickVoteOutcome outcome;
};

class KickVoteRule : public ::testing::TestWithParam<Case> {};

TEST_P(KickVoteRule, DecidesOnMoreThanHalfOrWhenNoBallotIsLeft) {
  const Case c = GetParam();
  EXPECT_EQ(DecideKickVote(c.yes, c.no, c.allVoters, c.outstanding), c.outcome)
      << c.allVoters << " voters, " << c.yes << " yes, " << c.no << " no, " << c.outstanding << " outstanding";
}

using enum KickVoteOutcome;
INSTANTIATE_TEST_SUITE_P(
    Counts, KickVoteRule,
    ::testing::Values(
        // Three players: two voters, half is 1, so both ayes are needed.
        Case{2, 1, 0, 1, Wait}, Case{2, 2, 0, 0, Kick}, Case{2, 0, 2, 0, Keep}, Case{2, 1, 1, 0, Keep},
        // Five players: four voters, half is 2; a 2 : 2 split has no ballot left and keeps.
        Case{4, 2, 0, 2, Wait}, Case{4, 3, 0, 1, Kick}, Case{4, 2, 1, 1, Wait}, Case{4, 0, 3, 1, Keep},
        Case{4, 2, 2, 0, Keep},
        // Four players: three voters, half is 1 (integer division): two ayes already remove.
        Case{3, 2, 0, 1, Kick}, Case{3, 1, 1, 1, Wait}, Case{3, 1, 2, 0, Keep},
        // A voter left without voting: the remaining ballots are in without a majority.
        Case{4, 2, 1, 0, Keep}, Case{4, 1, 0, 0, Keep}));

}  // namespace
