// The cost of vehicles in a match: the default `vxfps match` room (team deathmatch, 300 s,
// 8 seats, one autopilot human and bots) on City, once with its four vehicles parked and once
// without them. Natively it reports wall time; under callgrind (vehicle_match_instructions.sh)
// each match is counted on its own: the counters are zeroed before it and dumped after it (a
// short match first pays the one-time costs of a process).
#include <benchmark/benchmark.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name)
#endif

#include <chrono>
#include <string>

#include "app/match_runner.h"

namespace {

class Counting : public MatchObserver {
 public:
  void OnRoom(const RoomSummary&) override {}
  void OnJoin(float, const std::string&) override {}
  void OnKill(const KillLine& line) override {
    ++kills;
    vehicleKills += IsVehicleKill(line);
  }
  void OnRoundEnd(const RoundEnd&) override {}
  void OnSummary(const MatchSummary& s) override { simulated = s.time; }
  void OnProgress(float, const std::string&) override {}
  int kills = 0, vehicleKills = 0;
  float simulated = 0;
};

// What the first match of a process pays once (the catalogue, the map and its navigation mesh
// cache), paid before either measured match.
void WarmUp() {
  static const bool warm = [] {
    MatchOptions options;
    options.map = "City";
    options.roundSeconds = 10;
    Counting observer;
    std::string error;
    return RunMatch(options, observer, error) == 0;
  }();
  (void)warm;
}

void DefaultRoomOnCity(benchmark::State& state) {
  WarmUp();
  MatchOptions options;
  options.map = "City";
  options.vehicles = state.range(0) != 0;
  const char* dumpName = options.vehicles ? "with-vehicles" : "without-vehicles";
  double wall = 0, simulated = 0;
  int kills = 0, vehicleKills = 0;
  for (auto _ : state) {
    Counting observer;
    std::string error;
    CALLGRIND_ZERO_STATS;
    const auto start = std::chrono::steady_clock::now();
    const int status = RunMatch(options, observer, error);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    CALLGRIND_DUMP_STATS_AT(dumpName);
    if (status != 0) state.SkipWithError(error.c_str());
    simulated += observer.simulated;
    kills += observer.kills;
    vehicleKills += observer.vehicleKills;
  }
  state.counters["speedup"] = simulated / wall;
  state.counters["feed_lines"] = benchmark::Counter(kills, benchmark::Counter::kAvgIterations);
  state.counters["vehicle_kills"] = benchmark::Counter(vehicleKills, benchmark::Counter::kAvgIterations);
}
// 1: City's vehicles parked; 0: the same room and seed without them.
BENCHMARK(DefaultRoomOnCity)->ArgName("vehicles")->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
