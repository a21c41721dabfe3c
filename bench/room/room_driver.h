#pragma once
// The room load generator: rooms of 8 clients over UDP on loopback against real vxfps-room
// processes, each client streaming its state 20 times a second and sending one reliable RPC to
// the others every second, and what the runs measure.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace room_bench {

constexpr int kRoomSize = 8;
constexpr double kSendInterval = 0.05;  // 20 state streams per second per client

double Wall();
int EnvInt(const char* name, int fallback);
// Generator threads: all cores but two (VXFPS_BENCH_THREADS overrides).
int GeneratorThreads();
// Bytes of the relays' UDP socket buffers (VXFPS_BENCH_SOCKET_BUFFER, default the room server's).
int SocketBufferBytes();

struct ProcessUsage {
  double cpuSeconds = 0;
  double rssMb = 0;
};
ProcessUsage Usage(pid_t pid);
// Datagrams dropped so far by the process's UDP socket bound to the port; -1 when not found.
long SocketDrops(pid_t pid, uint16_t port);

struct Result {
  double relayedPerSecond = 0, cpuShare = 0, p50Ms = 0, p99Ms = 0, memoryMb = 0;
  long reliableLost = 0;
  long streamsSent = 0, streamsReceived = 0;  // received: summed over the seven others
  long socketDrops = 0;
  long clientsDropped = 0;  // clients whose link ended during the run
  double streamsLostShare() const {
    return streamsSent > 0 ? 1.0 - double(streamsReceived) / double(streamsSent * (kRoomSize - 1)) : 0;
  }
  double sendRateAchieved = 0;  // streams sent / streams due: below 1 the generator lags
  double drainSeconds = 0;
  // With several servers: the busiest one's CPU share (cpuShare is their sum), and the load
  // generator's own CPU per generator thread (near 1: the generator is the bottleneck).
  double busiestServerCpuShare = 0;
  double generatorCpuPerThread = 0;
};

struct Tally {
  std::vector<float> latencies;
  long relayed = 0;
  long rpcsReceived = 0;
  long rpcsSent = 0;
  long streamsSent = 0;
  long streamsReceived = 0;
  long clientsDropped = 0;
};

// The reliable messages every thread has sent and received, for the drain.
struct ReliableCount {
  std::atomic<long> due{0}, received{0};
  bool Settled() const { return received.load() >= due.load(); }
};

// Reliable messages in flight when the sending stops are waited for this long at most.
constexpr double kMaxDrainSeconds = 15;

// Waits after the sending stopped until every reliable message is in (or the drain bound).
template <class Pump>
void Drain(const ReliableCount& count, const std::atomic<bool>& allStopped, Pump&& pump) {
  double end = Wall() + kMaxDrainSeconds;
  double quietUntil = Wall() + 0.5;  // streams still in flight
  while (Wall() < end && !(allStopped && count.Settled() && Wall() >= quietUntil)) {
    pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

Result Summarise(std::vector<Tally>& tallies, int clients, double seconds, ProcessUsage before, ProcessUsage after);

// Starts vxfps-room (from this program's folder) on a free port and returns its pid and port;
// with `recordDir`, it records every room there.
pid_t StartRoomServer(uint16_t& port, const std::string& recordDir = {});

// `rooms` rooms for `seconds` over `servers` vxfps-room processes, room r on server r % servers
// (the clients are given the servers' addresses directly).
Result RunRoomServers(int rooms, double seconds, int servers, const std::string& recordDir = {});

}  // namespace room_bench
