// A match whose devices are stepped on several threads plays exactly as on one: the same JSON
// lines, statistics included, at every thread count and on every run.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/match_report.h"
#include "app/match_runner.h"

namespace {

std::string StatsLines(MatchOptions options, int threads) {
  options.threads = threads;
  std::ostringstream out;
  {
    ReportOptions report;
    report.json = true;
    report.statistics = true;
    auto observer = MakeMatchReport(out, report);
    std::string error;
    // A device that sends where the schedule expects none makes the runner fall back to one
    // thread with a warning; the schedule must never need that.
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunMatch(options, *observer, error), 0) << error;
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_EQ(warnings.find("parallel part"), std::string::npos) << warnings;
  }
  return out.str();
}

// Several humans, bots and a map with vehicles: kills by gun and by car, flags, and every kind
// of message between the devices.
TEST(MatchThreads, EveryThreadCountGivesTheSameLines) {
  MatchOptions options;
  options.map = "City";
  options.mode = GameMode::CTF;
  options.roundSeconds = 20;
  options.players = 8;
  options.humans = 5;
  options.seed = 6;
  const std::string reference = StatsLines(options, 1);
  ASSERT_NE(reference.find("\"type\":\"kill\""), std::string::npos) << "a match without kills shows little";
  ASSERT_NE(reference.find("\"type\":\"summary\""), std::string::npos);
  for (int threads : {1, 4, 15}) {
    for (int run = threads == 1 ? 1 : 0; run < 2; ++run) {
      SCOPED_TRACE("threads " + std::to_string(threads) + ", run " + std::to_string(run + 1));
      EXPECT_EQ(StatsLines(options, threads), reference);
    }
  }
}

}  // namespace
