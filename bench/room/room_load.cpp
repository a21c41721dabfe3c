// Load generator for vxfps-room: rooms of 8 clients over UDP on loopback, each client
// streaming its state 20 times a second and sending one reliable RPC to the others every
// second. The same traffic then goes through a bare ENet relay (no decoding, no rooms) for
// comparison. Size with VXFPS_BENCH_ROOMS (default 10) and VXFPS_BENCH_SECONDS (default 5);
// the target load is 150 rooms for 20 s. The clients run on VXFPS_BENCH_THREADS threads
// (default: all cores but two); generator_send_rate below 1 means they could not keep up.
// Both relays get socket buffers of VXFPS_BENCH_SOCKET_BUFFER bytes (default: the room
// server's own default). streams_lost_pct counts the state streams sent that never reached one
// of the seven others; socket_drops the datagrams the relay's socket dropped for a full buffer.
#include <benchmark/benchmark.h>
#include <enet/enet.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/net/enet_transport.h"
#include "room_driver.h"

namespace {

using namespace room_bench;

void Report(benchmark::State& state, const Result& r) {
  state.counters["relayed_per_s"] = r.relayedPerSecond;
  state.counters["server_cpu_share"] = r.cpuShare;
  state.counters["latency_p50_ms"] = r.p50Ms;
  state.counters["latency_p99_ms"] = r.p99Ms;
  state.counters["reliable_lost"] = double(r.reliableLost);
  state.counters["server_rss_mb"] = r.memoryMb;
  state.counters["generator_send_rate"] = r.sendRateAchieved;
  state.counters["drain_s"] = r.drainSeconds;
  state.counters["streams_sent"] = double(r.streamsSent);
  state.counters["streams_received"] = double(r.streamsReceived);
  state.counters["streams_lost_pct"] = 100 * r.streamsLostShare();
  state.counters["socket_drops"] = double(r.socketDrops);
  state.counters["clients_dropped"] = double(r.clientsDropped);
}

// A relay that knows nothing but groups: a client's first packet (two bytes on channel 0)
// names its group, every later packet goes to the group's other members on the same channel.
// It services ENet the way the room server's front does: one wait, then every queued event,
// then one flush, with the same socket buffers. It binds a port the system chooses and writes
// it to portOut.
[[noreturn]] void BareRelay(int portOut, int maxPeers) {
  ENetAddress address{ENET_HOST_ANY, 0};
  enet_address_set_host_ip(&address, "127.0.0.1");
  ENetHost* host = enet_host_create(&address, maxPeers, 2, 0, 0);
  if (!host) _exit(1);
  enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, SocketBufferBytes());
  enet_socket_set_option(host->socket, ENET_SOCKOPT_SNDBUF, SocketBufferBytes());
  ENetAddress bound{};
  enet_socket_get_address(host->socket, &bound);
  if (write(portOut, &bound.port, sizeof bound.port) != sizeof bound.port) _exit(1);
  close(portOut);
  std::map<intptr_t, std::vector<ENetPeer*>> groups;
  auto handle = [&](ENetEvent& e) {
    // As the room server's front: no throttling of unreliable packets on round-trip wobble.
    if (e.type == ENET_EVENT_TYPE_CONNECT) {
      enet_peer_throttle_configure(e.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_SCALE, 0);
    }
    if (e.type == ENET_EVENT_TYPE_DISCONNECT && e.peer->data) {
      std::erase(groups[reinterpret_cast<intptr_t>(e.peer->data)], e.peer);
      e.peer->data = nullptr;
    }
    if (e.type != ENET_EVENT_TYPE_RECEIVE) return;
    if (!e.peer->data) {
      if (e.channelID == 0 && e.packet->dataLength == 2) {
        intptr_t group = e.packet->data[0] * 256 + e.packet->data[1] + 1;
        e.peer->data = reinterpret_cast<void*>(group);
        groups[group].push_back(e.peer);
      }
    } else {
      for (ENetPeer* other : groups[reinterpret_cast<intptr_t>(e.peer->data)]) {
        if (other == e.peer) continue;
        ENetPacket* copy = enet_packet_create(e.packet->data, e.packet->dataLength, e.packet->flags & ENET_PACKET_FLAG_RELIABLE);
        enet_peer_send(other, e.channelID, copy);
      }
    }
    enet_packet_destroy(e.packet);
  };
  ENetEvent e;
  for (;;) {
    int result = enet_host_service(host, &e, 1);
    while (result > 0) {
      handle(e);
      result = enet_host_check_events(host, &e);
    }
    enet_host_flush(host);
  }
}

Result RunBareEcho(int rooms, double seconds) {
  net::EnsureEnetInitialized();
  const int clients = rooms * kRoomSize;
  const int threadCount = GeneratorThreads();
  int portPipe[2];
  if (pipe(portPipe) != 0) return {};
  pid_t relay = fork();
  if (relay == 0) {
    close(portPipe[0]);
    BareRelay(portPipe[1], clients + 16);
  }
  close(portPipe[1]);
  uint16_t port = 0;
  bool bound = read(portPipe[0], &port, sizeof port) == sizeof port;
  close(portPipe[0]);
  if (!bound) {
    waitpid(relay, nullptr, 0);
    return {};
  }
  std::vector<Tally> tallies(threadCount);
  ReliableCount reliable;
  std::atomic<int> ready{0}, stopped{0};
  std::atomic<bool> go{false}, stop{false}, allStopped{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; ++t) {
    threads.emplace_back([&, t] {
      Tally& tally = tallies[t];
      struct Client {
        ENetHost* host;
        ENetPeer* peer;
        bool joined;
      };
      std::vector<Client> mine;
      std::vector<int> index;
      for (int i = t; i < clients; i += threadCount) {
        ENetAddress a{};
        enet_address_set_host_ip(&a, "127.0.0.1");
        a.port = port;
        ENetHost* h = enet_host_create(nullptr, 1, 2, 0, 0);
        mine.push_back({h, enet_host_connect(h, &a, 2, 0), false});
        index.push_back(i);
      }
      auto pump = [&](Client& c) {
        ENetEvent e;
        while (enet_host_service(c.host, &e, 0) > 0) {
          if (e.type == ENET_EVENT_TYPE_CONNECT && !c.joined) {
            c.joined = true;
          } else if (e.type == ENET_EVENT_TYPE_RECEIVE) {
            if (!go) {
              enet_packet_destroy(e.packet);
              continue;
            }
            ++tally.relayed;
            if (e.channelID == 0) {
              ++tally.rpcsReceived;
              ++reliable.received;
            } else {
              ++tally.streamsReceived;
              double sent;
              std::memcpy(&sent, e.packet->data + e.packet->dataLength - 8, 8);
              tally.latencies.push_back(static_cast<float>(Wall() - sent));
            }
            enet_packet_destroy(e.packet);
          }
        }
      };
      int joined = 0;
      std::vector<bool> announced(mine.size(), false);
      while (joined < static_cast<int>(mine.size())) {
        for (size_t k = 0; k < mine.size(); ++k) {
          pump(mine[k]);
          if (mine[k].joined && !announced[k]) {
            int group = index[k] / kRoomSize;
            uint8_t hello[2] = {uint8_t(group / 256), uint8_t(group % 256)};
            enet_peer_send(mine[k].peer, 0, enet_packet_create(hello, 2, ENET_PACKET_FLAG_RELIABLE));
            announced[k] = true;
            ++joined;
          }
          enet_host_flush(mine[k].host);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      ++ready;
      while (!go) {
        for (auto& c : mine) pump(c);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      double nextRpc = Wall() + 1, nextStream = Wall();
      // Same sizes as the room protocol's stream and RPC messages.
      std::vector<uint8_t> stream(58, 1), rpc(40, 2);
      while (!stop) {
        double now = Wall();
        bool sendStream = now >= nextStream, sendRpc = now >= nextRpc;
        if (sendStream) nextStream = std::max(nextStream + kSendInterval, now);
        if (sendRpc) nextRpc += 1;
        for (auto& c : mine) {
          pump(c);
          if (sendStream) {
            std::memcpy(stream.data() + stream.size() - 8, &now, 8);
            enet_peer_send(c.peer, 1, enet_packet_create(stream.data(), stream.size(), 0));
            ++tally.streamsSent;
          }
          if (sendRpc) {
            enet_peer_send(c.peer, 0, enet_packet_create(rpc.data(), rpc.size(), ENET_PACKET_FLAG_RELIABLE));
            ++tally.rpcsSent;
            reliable.due += kRoomSize - 1;
          }
          enet_host_flush(c.host);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      if (++stopped == threadCount) allStopped = true;
      Drain(reliable, allStopped, [&] {
        for (auto& c : mine) {
          pump(c);
          enet_host_flush(c.host);
        }
      });
      for (auto& c : mine) enet_host_destroy(c.host);
    });
  }
  while (ready < threadCount) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ProcessUsage before = Usage(relay);
  long dropsBefore = SocketDrops(relay, port);
  go = true;
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  ProcessUsage after = Usage(relay);
  double drainStart = Wall();
  for (auto& th : threads) th.join();
  long dropsAfter = SocketDrops(relay, port);
  kill(relay, SIGKILL);
  waitpid(relay, nullptr, 0);
  Result result = Summarise(tallies, clients, seconds, before, after);
  result.drainSeconds = Wall() - drainStart;
  result.socketDrops = dropsAfter - dropsBefore;
  return result;
}

Result roomResult;

void BM_RoomServerRelay(benchmark::State& state) {
  for (auto _ : state) roomResult = RunRoomServers(EnvInt("VXFPS_BENCH_ROOMS", 10), EnvInt("VXFPS_BENCH_SECONDS", 5), 1);
  Report(state, roomResult);
}

void BM_BareEnetEcho(benchmark::State& state) {
  Result bare;
  for (auto _ : state) bare = RunBareEcho(EnvInt("VXFPS_BENCH_ROOMS", 10), EnvInt("VXFPS_BENCH_SECONDS", 5));
  Report(state, bare);
  state.counters["room_to_bare_cpu_ratio"] = bare.cpuShare > 0 ? roomResult.cpuShare / bare.cpuShare : 0;
  state.counters["room_to_bare_throughput_ratio"] = bare.relayedPerSecond > 0 ? roomResult.relayedPerSecond / bare.relayedPerSecond : 0;
  // The room server's losses of the same run, beside the ratios.
  state.counters["room_streams_lost_pct"] = 100 * roomResult.streamsLostShare();
  state.counters["room_socket_drops"] = double(roomResult.socketDrops);
}

// The same load on a server that records every room (vxfps-room --record): its throughput and
// CPU beside the plain run's, and the recordings' size per room and minute.
void BM_RoomServerRelayRecorded(benchmark::State& state) {
  const std::string dir = "/tmp/vxfps-bench-recordings-" + std::to_string(getpid());
  const int rooms = EnvInt("VXFPS_BENCH_ROOMS", 10);
  const double seconds = EnvInt("VXFPS_BENCH_SECONDS", 5);
  Result recorded;
  for (auto _ : state) recorded = RunRoomServers(rooms, seconds, 1, dir);
  Report(state, recorded);
  state.counters["recorded_to_plain_throughput_ratio"] =
      roomResult.relayedPerSecond > 0 ? recorded.relayedPerSecond / roomResult.relayedPerSecond : 0;
  state.counters["recorded_to_plain_cpu_ratio"] = roomResult.cpuShare > 0 ? recorded.cpuShare / roomResult.cpuShare : 0;
  // The server was killed: what is on disk is what a crash leaves (all but the last second).
  double bytes = 0;
  int files = 0;
  std::error_code failed;
  for (const auto& entry : std::filesystem::directory_iterator(dir, failed)) {
    bytes += static_cast<double>(entry.file_size());
    ++files;
  }
  state.counters["recordings"] = files;
  state.counters["recording_kb_per_room_minute"] = files > 0 ? bytes / 1024 / files / (seconds / 60) : 0;
  std::filesystem::remove_all(dir, failed);
}

BENCHMARK(BM_RoomServerRelay)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_RoomServerRelayRecorded)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_BareEnetEcho)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
