// Runs many headless matches at once, each in a process of its own (`vxfps match` of this same
// executable), and collects what each printed. A process per match keeps the matches apart and
// as deterministic as one `vxfps match`, and uses every core.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/result.h"

struct SimProgress {
  std::FILE* out = nullptr;  // a terminal, or null for no progress bar
};

struct SimRunReport {
  std::vector<std::string> outputs;  // each match's standard output, in the order of the argument lists
  long peakKilobytes = 0;            // the largest resident size of one match process
  double wallSeconds = 0;
};

// Runs `vxfps match ARGS...` once per argument list, `jobs` at a time. Fails (naming the match and
// what it printed on standard error) when a match exits with an error.
vx::Result<SimRunReport> RunSimMatches(const std::vector<std::vector<std::string>>& argLists, int jobs,
                                       SimProgress progress);
