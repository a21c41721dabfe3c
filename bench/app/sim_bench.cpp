// Parallel efficiency of tuning runs: `vxfps sim` of five-minute 8-player matches with bots at
// 1, 2, 4, ... jobs up to every core, each run VXFPS_BENCH_MATCHES_PER_JOB (default 8) matches
// per job, then VXFPS_BENCH_MATCHES (default 1000) matches on every core. Each reports matches
// per second, per core, the parallel efficiency against the one-job run of the same process
// (matches per second per core over the one-job figure), and the peak memory of one match.
// VXFPS_BENCH_MATCH_SECONDS sets the round time (default 300).
#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>

namespace {

int Setting(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::atoi(value) : fallback;
}

struct SimRun {
  double seconds = 0, matchesPerSecond = 0;
  double peakMiB = 0;
  bool ok = false;
};

SimRun RunSim(int matches, int jobs) {
  const std::string command = std::string(VXFPS_BINARY_DIR) + "/bin/vxfps sim --matches " + std::to_string(matches) +
                              " --jobs " + std::to_string(jobs) + " --time " +
                              std::to_string(Setting("VXFPS_BENCH_MATCH_SECONDS", 300)) + " --players 8 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[4096];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  SimRun run;
  run.ok = pipe && pclose(pipe) == 0;
  // "N matches in X s on J jobs (R matches/s); peak memory of one match M MiB"
  std::smatch found;
  static const std::regex line(
      R"((\d+) matches in ([0-9.e+-]+) s on \d+ jobs \(([0-9.e+-]+) matches/s\); peak memory of one match (\d+) MiB)");
  if (!std::regex_search(output, found, line)) {
    run.ok = false;
    return run;
  }
  run.seconds = std::stod(found[2]);
  run.matchesPerSecond = std::stod(found[3]);
  run.peakMiB = std::stod(found[4]);
  return run;
}

double oneJobRate = 0;  // matches per second of the one-job run

void Report(benchmark::State& state, const SimRun& run, int jobs) {
  if (!run.ok) {
    state.SkipWithError("vxfps sim failed");
    return;
  }
  state.SetIterationTime(run.seconds);
  if (jobs == 1) oneJobRate = run.matchesPerSecond;
  state.counters["matches_per_s"] = run.matchesPerSecond;
  state.counters["per_core"] = run.matchesPerSecond / jobs;
  state.counters["efficiency"] = oneJobRate > 0 ? run.matchesPerSecond / jobs / oneJobRate : 0;
  state.counters["peak_mib"] = run.peakMiB;
}

void BM_SimScaling(benchmark::State& state) {
  const int jobs = static_cast<int>(state.range(0));
  for (auto _ : state) Report(state, RunSim(jobs * Setting("VXFPS_BENCH_MATCHES_PER_JOB", 8), jobs), jobs);
}

void BM_SimAllCores(benchmark::State& state) {
  const int jobs = static_cast<int>(std::thread::hardware_concurrency());
  for (auto _ : state) Report(state, RunSim(Setting("VXFPS_BENCH_MATCHES", 1000), jobs), jobs);
}

void JobCounts(benchmark::internal::Benchmark* bench) {
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  for (int jobs = 1; jobs < cores; jobs *= 2) bench->Arg(jobs);
  bench->Arg(cores);
}

}  // namespace

BENCHMARK(BM_SimScaling)->Apply(JobCounts)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SimAllCores)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
