// Scale-out of the room service on this machine: VXFPS_BENCH_ROOMS rooms of 8 (default 200) at
// 20 state streams a second per client, spread round-robin over 1, 2 and 4 vxfps-room processes
// (the clients are given the processes' addresses directly), for VXFPS_BENCH_SECONDS each
// (default 10). One row per process count: messages relayed per second beside the load offered,
// p50/p99 latency, the unreliable streams lost, the busiest process's CPU, and the load side's
// own figures (generator_send_rate below 1 or generator_cpu_per_thread near 1 mean the generator,
// not the servers, was the limit: raise VXFPS_BENCH_THREADS). The rows of 2 and 4 processes give
// the scaling factor of the relayed messages over the row of 1 from the same run; once a row
// relays all that is offered (relayed_share 1) that factor is bounded by the offered load, and
// capacity_scaling_from_1 compares what the processes could relay with the busiest one fully
// busy (relayed / its CPU share). VXFPS_BENCH_ROOMS_PER_PROCESS=N gives each process N rooms
// instead (1, 2 and 4 times N in all), where scaling_from_1 is measured throughput alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>

#include "room_driver.h"

namespace {

using namespace room_bench;

std::map<int, Result> results;  // by process count, this run

void BM_RoomScaleOut(benchmark::State& state) {
  const int servers = static_cast<int>(state.range(0));
  // VXFPS_BENCH_ROOMS_PER_PROCESS instead gives every process the same load (weak scaling).
  const int perProcess = EnvInt("VXFPS_BENCH_ROOMS_PER_PROCESS", 0);
  const int rooms = perProcess > 0 ? perProcess * servers : EnvInt("VXFPS_BENCH_ROOMS", 200);
  const double seconds = EnvInt("VXFPS_BENCH_SECONDS", 10);
  Result r;
  for (auto _ : state) r = RunRoomServers(rooms, seconds, servers);
  results[servers] = r;
  const double clients = double(rooms) * kRoomSize;
  state.counters["rooms"] = rooms;
  state.counters["offered_per_s"] = clients * (1 / kSendInterval + 1) * (kRoomSize - 1);  // streams and RPCs, to 7 each
  state.counters["relayed_per_s"] = r.relayedPerSecond;
  state.counters["relayed_share"] = r.relayedPerSecond / (clients * (1 / kSendInterval + 1) * (kRoomSize - 1));
  state.counters["latency_p50_ms"] = r.p50Ms;
  state.counters["latency_p99_ms"] = r.p99Ms;
  state.counters["streams_lost_pct"] = 100 * r.streamsLostShare();
  state.counters["reliable_lost"] = double(r.reliableLost);
  state.counters["socket_drops"] = double(r.socketDrops);
  state.counters["clients_dropped"] = double(r.clientsDropped);
  state.counters["busiest_server_cpu"] = r.busiestServerCpuShare;
  state.counters["generator_send_rate"] = r.sendRateAchieved;
  state.counters["generator_cpu_per_thread"] = r.generatorCpuPerThread;
  // What the processes could relay with the busiest one fully busy, if the cost per message stays.
  const double capacity = r.busiestServerCpuShare > 0 ? r.relayedPerSecond / std::min(1.0, r.busiestServerCpuShare) : 0;
  state.counters["capacity_per_s"] = capacity;
  if (servers > 1 && results.count(1) && results[1].relayedPerSecond > 0) {
    const Result& one = results[1];
    state.counters["scaling_from_1"] = r.relayedPerSecond / one.relayedPerSecond;
    const double oneCapacity = one.relayedPerSecond / std::min(1.0, std::max(one.busiestServerCpuShare, 1e-9));
    state.counters["capacity_scaling_from_1"] = capacity / oneCapacity;
  }
}

BENCHMARK(BM_RoomScaleOut)->Arg(1)->Arg(2)->Arg(4)->ArgName("processes")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
