// A whole headless match as `vxfps match` plays it, as fast as possible: a 10-minute team
// deathmatch of 8 players on one core. Reports the simulated-to-wall speed-up, its ratio to
// the speed the default match (one autopilot human and seven bots) is meant to reach, and the
// peak resident memory of the process.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <string>

#include "app/match_runner.h"

namespace {

// Simulated seconds per wall second the default match is meant to reach on one core.
constexpr double kDefaultMatchTarget = 1000.0;

class Silent : public MatchObserver {
 public:
  void OnRoom(const RoomSummary&) override {}
  void OnJoin(float, const std::string&) override {}
  void OnKill(const KillLine&) override { ++kills; }
  void OnRoundEnd(const RoundEnd&) override {}
  void OnSummary(const MatchSummary& s) override { simulated = s.time; }
  void OnProgress(float, const std::string&) override {}
  int kills = 0;
  float simulated = 0;
};

void TenMinuteTeamMatch(benchmark::State& state) {
  MatchOptions options;
  options.map = "Warehouses";
  options.mode = GameMode::TDM;
  options.roundSeconds = 600;
  options.players = 8;
  options.humans = static_cast<int>(state.range(0));
  options.bots = true;
  options.seed = 1;
  double simulated = 0, wall = 0;
  int kills = 0;
  for (auto _ : state) {
    Silent observer;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    if (RunMatch(options, observer, error) != 0) state.SkipWithError(error.c_str());
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    simulated += observer.simulated;
    kills += observer.kills;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double speedup = wall > 0 ? simulated / wall : 0.0;
  state.counters["speedup"] = speedup;
  // Every row carries the same counters (a CSV report needs one set of columns); the ratio is
  // the default match's figure, the first row.
  state.counters["vs_1000x"] = speedup / kDefaultMatchTarget;
  if (options.humans == 1) state.SetLabel("default match, target 1000x");
  state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.counters["feed_lines"] = benchmark::Counter(kills, benchmark::Counter::kAvgIterations);
}
// Autopilot humans in the 8-seat room (the rest are bot seats): 1 is what `vxfps match` plays
// by default, 8 is eight full game clients in one process.
BENCHMARK(TenMinuteTeamMatch)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
