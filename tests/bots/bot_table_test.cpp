// The bot table's text form, both ways, and the pieces a receiver must survive.
#include <gtest/gtest.h>

#include "bots/bots_stats.h"

namespace {

TEST(BotTable, EveryLineInListOrderWithTheTeamAsItsNumber) {
  const std::vector<BotsStats> stats{{"BOT John", 3, 1, 300, Team::Delta, 2001}, {"BOT Ann", 0, 4, 0, Team::Recon, 3001},
                                     {"BOT Max", 12, 0, 650, Team::None, 1001}};
  // The last entry gets its closing bar too, and the last field before each bar tells the order
  // apart: 2001, 3001, 1001 is the list's order, not a sorted one.
  EXPECT_EQ(BuildBotsTable(stats), "BOT John,3,1,300,1,2001|BOT Ann,0,4,0,2,3001|BOT Max,12,0,650,0,1001|");
  // Reading back must restore every field that the equality of BotsStats compares, and the order.
  EXPECT_EQ(ParseBotsTable(BuildBotsTable(stats)), stats);
  EXPECT_EQ(BuildBotsTable({}), "");
}

// An empty `expected` means that no piece of `text` may yield an entry.
struct ParseCase {
  const char* text;
  std::vector<BotsStats> expected;
};

class BotTableParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(BotTableParse, ReadsTheGoodPiecesAndSkipsTheRest) { EXPECT_EQ(ParseBotsTable(GetParam().text), GetParam().expected); }

// A piece needs exactly six fields: John's with five is dropped, yet Ann's after it is still read.
// Team 9 drops a piece while 3 reads as Team::All, and negative numbers such as -2 and -50 are
// kept.
INSTANTIATE_TEST_SUITE_P(
    Pieces, BotTableParse,
    ::testing::Values(ParseCase{"", {}}, ParseCase{"|||", {}},
                      // Without the closing bar the last piece still counts.
                      ParseCase{"BOT John,3,1,300,1,2001", {{"BOT John", 3, 1, 300, Team::Delta, 2001}}},
                      ParseCase{"BOT John,3,1,300,1|BOT Ann,0,4,0,2,3001|", {{"BOT Ann", 0, 4, 0, Team::Recon, 3001}}},
                      ParseCase{"BOT John,3,x,300,1,2001|", {}}, ParseCase{"BOT John,3,1,300,9,2001|", {}},
                      ParseCase{"BOT John,3,1,300,1,2001,7|", {}}, ParseCase{"BOT John,-2,1,-50,3,2001|",
                                                                             {{"BOT John", -2, 1, -50, Team::All, 2001}}}));

}  // namespace
