// The printed forms of a headless match: readable lines, or one JSON object per line, and the
// progress line on a terminal.
#pragma once

#include <cstdio>
#include <memory>
#include <ostream>

#include "app/match_runner.h"

struct ReportOptions {
  bool json = false;
  bool quiet = false;  // only the final summary
  // JSON only: each kill's place, distance, time to kill and killer, and the summary's shots and
  // hits per weapon (for tuning runs).
  bool statistics = false;
  // Where the progress line goes (a terminal), or null for none.
  std::FILE* progress = nullptr;
};

std::unique_ptr<MatchObserver> MakeMatchReport(std::ostream& out, const ReportOptions& options);
