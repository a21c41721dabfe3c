// A 10-minute team deathmatch of 8 players (bots filling the seats) played as `vxfps match
// --record` plays it, then played back as `vxfps replay` plays it, as fast as possible.
// Reports the recording's size (whole, per minute; the target is at most 5 MB for the match),
// the cost of recording on the match's own speed, and the replay's speed against real time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "app/match_runner.h"
#include "app/replay_runner.h"
#include "recording/recording.h"

namespace {

class Silent : public ReplayObserver {
 public:
  void OnRoom(const RoomSummary&) override {}
  void OnJoin(float, const std::string&) override {}
  void OnKill(const KillLine&) override { ++kills; }
  void OnRoundEnd(const RoundEnd&) override {}
  void OnSummary(const MatchSummary& s) override { simulated = s.time; }
  void OnProgress(float, const std::string&) override {}
  void OnNotice(const std::string&) override {}
  void OnMoment(const ReplayMoment&) override {}
  int kills = 0;
  float simulated = 0;
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

MatchOptions TenMinutes() {
  MatchOptions options;
  options.roundSeconds = 600;
  options.players = 8;
  options.humans = 2;
  options.seed = 1;
  return options;
}

void RecordAndReplayTenMinuteMatch(benchmark::State& state) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("vxfps-bench-" + std::to_string(getpid()) + ".vxrec");
  double plainWall = 0, recordedWall = 0, replayWall = 0, simulated = 0, bytes = 0, records = 0;
  int matchKills = 0, replayKills = 0;
  for (auto _ : state) {
    std::string error;
    MatchOptions options = TenMinutes();
    Silent plain, recorded, replayed;
    auto start = std::chrono::steady_clock::now();
    if (RunMatch(options, plain, error) != kMatchPlayed) state.SkipWithError(error.c_str());
    plainWall = Seconds(start);
    options.record = file;
    start = std::chrono::steady_clock::now();
    if (RunMatch(options, recorded, error) != kMatchPlayed) state.SkipWithError(error.c_str());
    recordedWall = Seconds(start);
    simulated = recorded.simulated;
    matchKills = recorded.kills;
    bytes = static_cast<double>(std::filesystem::file_size(file));
    if (auto read = recording::ReadFile(file)) records = static_cast<double>(read->records.size());
    ReplayOptions replay;
    replay.file = file;
    start = std::chrono::steady_clock::now();
    if (RunReplay(replay, replayed, error) != 0) state.SkipWithError(error.c_str());
    replayWall = Seconds(start);
    replayKills = replayed.kills;
  }
  std::filesystem::remove(file);
  state.counters["recording_mb"] = bytes / 1e6;
  state.counters["recording_kb_per_minute"] = simulated > 0 ? bytes / 1e3 / (simulated / 60) : 0;
  state.counters["records"] = records;
  state.counters["match_speedup_plain"] = plainWall > 0 ? simulated / plainWall : 0;
  state.counters["match_speedup_recorded"] = recordedWall > 0 ? simulated / recordedWall : 0;
  state.counters["replay_speedup"] = replayWall > 0 ? simulated / replayWall : 0;
  state.counters["kills_match"] = matchKills;
  state.counters["kills_replay"] = replayKills;
}

BENCHMARK(RecordAndReplayTenMinuteMatch)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
