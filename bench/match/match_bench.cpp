// A whole headless match as `vxfps match` plays it, as fast as possible: a 10-minute team
// deathmatch of 8 players on one core, and many humans in one process on one thread and on every
// core. Reports the simulated-to-wall speed-up, its ratio to the speed the default match (one
// autopilot human and seven bots) is meant to reach, and the peak resident memory of the process.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>

#include "app/match_runner.h"
#include "platform/engine/thread_pool.h"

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

// Every benchmark here reports the same counters, as the CSV and JSON formats need.
// The benchmark's iterations of one match: simulated and wall seconds, kill-feed lines.
struct Played {
  double simulated = 0, wall = 0;
  int kills = 0;
};

Played Play(benchmark::State& state, const MatchOptions& options) {
  Played played;
  for (auto _ : state) {
    Silent observer;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    if (RunMatch(options, observer, error) != 0) state.SkipWithError(error.c_str());
    played.wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    played.simulated += observer.simulated;
    played.kills += observer.kills;
  }
  return played;
}

void Report(benchmark::State& state, const Played& played, int threads, double vsOneThread) {
  const double simulated = played.simulated, wall = played.wall;
  const int kills = played.kills;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["speedup"] = simulated / wall;
  state.counters["vs_1000x"] = simulated / wall / kDefaultMatchTarget;
  state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.counters["feed_lines"] = benchmark::Counter(kills, benchmark::Counter::kAvgIterations);
  state.counters["threads"] = threads;
  state.counters["vs_1_thread"] = vsOneThread;
}

void TenMinuteTeamMatch(benchmark::State& state) {
  MatchOptions options;
  options.map = "Warehouses";
  options.mode = GameMode::TDM;
  options.roundSeconds = 600;
  options.players = 8;
  options.humans = static_cast<int>(state.range(0));
  options.bots = true;
  options.seed = 1;
  const Played played = Play(state, options);
  if (options.humans == 1) state.SetLabel("default match, target 1000x");
  Report(state, played, 1, 1);
}
// Autopilot humans in the 8-seat room (the rest are bot seats): 1 is what `vxfps match` plays
// by default, 8 is eight full game clients in one process.
BENCHMARK(TenMinuteTeamMatch)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Wall seconds of the one-thread run of each number of humans, for the ratio of the later runs.
std::map<int, double>& OneThreadWall() {
  static std::map<int, double> wall;
  return wall;
}

// Many humans in one process, on one thread and on every core. Arguments: humans (all of the
// room's seats when more than 8), threads (0: one per core) and round seconds. `vs_1_thread` is
// the one-thread run's wall time over this run's, from the same run of the benchmark.
void HumansInOneProcess(benchmark::State& state) {
  MatchOptions options;
  options.map = "Warehouses";
  options.mode = GameMode::TDM;
  options.humans = static_cast<int>(state.range(0));
  options.players = std::max(8, options.humans);
  options.threads = static_cast<int>(state.range(1));
  options.roundSeconds = static_cast<int>(state.range(2));
  options.bots = true;
  options.seed = 5;
  const Played played = Play(state, options);
  const int threads = std::min(options.threads > 0 ? options.threads : engine::ThreadPool::Cores(), options.humans);
  if (threads == 1) OneThreadWall()[options.humans] = played.wall;
  const auto one = OneThreadWall().find(options.humans);
  Report(state, played, threads, one != OneThreadWall().end() ? one->second / played.wall : 0);
}
BENCHMARK(HumansInOneProcess)
    ->ArgNames({"humans", "threads", "seconds"})
    ->Args({8, 1, 60})
    ->Args({8, 0, 60})
    ->Args({16, 1, 60})
    ->Args({16, 0, 60})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
