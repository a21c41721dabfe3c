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
#include "platform/net/room_client.h"
#include "room/udp_front.h"

namespace {

constexpr int kRoomSize = 8;
constexpr double kSendInterval = 0.05;  // 20 state streams per second per client

double Wall() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}
int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v ? std::atoi(v) : fallback;
}
// Generator threads: all cores but the two left to the server and the system, so that the
// clients are never the bottleneck (VXFPS_BENCH_THREADS overrides).
int GeneratorThreads() {
  int cores = static_cast<int>(std::thread::hardware_concurrency());
  return EnvInt("VXFPS_BENCH_THREADS", std::max(4, cores - 2));
}
// Reliable messages in flight when the sending stops are waited for this long at most.
constexpr double kMaxDrainSeconds = 15;

struct ProcessUsage {
  double cpuSeconds = 0;
  double rssMb = 0;
};
ProcessUsage Usage(pid_t pid) {
  ProcessUsage u;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string f;
  long utime = 0, stime = 0;
  for (int i = 3; fields >> f; ++i) {
    if (i == 14) utime = std::stol(f);
    if (i == 15) {
      stime = std::stol(f);
      break;
    }
  }
  u.cpuSeconds = double(utime + stime) / sysconf(_SC_CLK_TCK);
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) u.rssMb = std::stod(line.substr(6)) / 1024;
  }
  return u;
}

int SocketBufferBytes() { return EnvInt("VXFPS_BENCH_SOCKET_BUFFER", static_cast<int>(room::kDefaultSocketBufferBytes)); }

// Datagrams dropped so far by the UDP socket bound to the port (the last column of the
// process's /proc net/udp), or -1 when the socket is not found.
long SocketDrops(pid_t pid, uint16_t port) {
  std::ifstream udp("/proc/" + std::to_string(pid) + "/net/udp");
  char wanted[8];
  std::snprintf(wanted, sizeof wanted, ":%04X", port);
  std::string line;
  while (std::getline(udp, line)) {
    std::istringstream fields(line);
    std::string slot, local, last, f;
    fields >> slot >> local;
    if (local.size() < 5 || local.compare(local.size() - 5, 5, wanted) != 0) continue;
    while (fields >> f) last = f;
    return std::atol(last.c_str());
  }
  return -1;
}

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

Result Summarise(std::vector<Tally>& tallies, int clients, double seconds, ProcessUsage before, ProcessUsage after) {
  Result r;
  std::vector<float> all;
  long received = 0, sent = 0, relayed = 0, streams = 0;
  for (auto& t : tallies) {
    all.insert(all.end(), t.latencies.begin(), t.latencies.end());
    received += t.rpcsReceived, sent += t.rpcsSent, relayed += t.relayed, streams += t.streamsSent;
    r.streamsReceived += t.streamsReceived, r.clientsDropped += t.clientsDropped;
  }
  r.streamsSent = streams;
  r.sendRateAchieved = streams / (clients * seconds / kSendInterval);
  std::sort(all.begin(), all.end());
  if (!all.empty()) {
    r.p50Ms = all[all.size() / 2] * 1000;
    r.p99Ms = all[std::min(all.size() - 1, all.size() * 99 / 100)] * 1000;
  }
  r.relayedPerSecond = relayed / seconds;
  r.cpuShare = (after.cpuSeconds - before.cpuSeconds) / seconds;
  r.memoryMb = after.rssMb;
  r.reliableLost = sent * (kRoomSize - 1) - received;
  return r;
}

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

// Starts vxfps-room on a free port and returns its pid and port; with `recordDir`, it records
// every room there.
pid_t StartRoomServer(uint16_t& port, const std::string& recordDir = {}) {
  char self[4096] = {};
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string dir = std::string(self, n > 0 ? n : 0);
  dir = dir.substr(0, dir.rfind('/'));
  int out[2];
  if (pipe(out) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    std::string bin = dir + "/vxfps-room";
    // Every generated client comes from 127.0.0.1: lift the per-address cap.
    std::string buffer = std::to_string(SocketBufferBytes());
    if (recordDir.empty()) {
      execl(bin.c_str(), bin.c_str(), "--port", "0", "--log-level", "warning", "--max-peers-per-address", "4095",
            "--socket-buffer", buffer.c_str(), nullptr);
    } else {
      execl(bin.c_str(), bin.c_str(), "--port", "0", "--log-level", "warning", "--max-peers-per-address", "4095",
            "--socket-buffer", buffer.c_str(), "--record", recordDir.c_str(), nullptr);
    }
    _exit(127);
  }
  close(out[1]);
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  port = static_cast<uint16_t>(std::atoi(line.substr(line.rfind(':') + 1).c_str()));
  // Keep reading the server's log so that it never blocks on a full pipe; warnings go to stderr.
  std::thread([fd = out[0]] {
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) {
      if (write(STDERR_FILENO, buffer, got) < 0) break;
    }
    close(fd);
  }).detach();
  return pid;
}

// Counts a stream packet read on a remote copy: its latency from the sender's wall clock.
void CountStream(Tally& tally, net::Stream& s) {
  ++tally.relayed, ++tally.streamsReceived;
  s.ReceiveNext(), s.ReceiveNext();
  tally.latencies.push_back(static_cast<float>(Wall() - s.ReceiveNext().AsDouble()));
}

Result RunRoomServer(int rooms, double seconds, const std::string& recordDir = {}) {
  uint16_t port = 0;
  pid_t server = StartRoomServer(port, recordDir);
  const int clients = rooms * kRoomSize;
  const int threadCount = GeneratorThreads();
  std::vector<Tally> tallies(threadCount);
  std::vector<std::atomic<bool>> roomExists(rooms);
  ReliableCount reliable;
  std::atomic<int> ready{0}, stopped{0};
  std::atomic<bool> go{false}, stop{false}, allStopped{false};
  std::atomic<double> start{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; ++t) {
    threads.emplace_back([&, t] {
      Tally& tally = tallies[t];
      std::vector<std::unique_ptr<net::RoomClient>> mine;
      std::vector<int> index;
      for (int i = t; i < clients; i += threadCount) {
        auto c = std::make_unique<net::RoomClient>(
            [port](const std::string&) { return std::make_unique<net::EnetClientTransport>("127.0.0.1", port); });
        // Before joining: every copy of another client's object counts what reaches it.
        c->SetInstantiateHook([&](net::NetworkObject& remote, const net::InstantiateInfo&) {
          remote.AddObserver([&](net::Stream& s, const net::MessageInfo&) {
            if (go && s.isReading()) CountStream(tally, s);
          });
          remote.RegisterRpc("Hit", [&](std::span<const net::Value>, const net::MessageInfo&) {
            if (!go) return;
            ++tally.rpcsReceived, ++tally.relayed;
            ++reliable.received;
          });
        });
        c->ConnectToRegion("usw", "bench", "u" + std::to_string(i));
        mine.push_back(std::move(c));
        index.push_back(i);
      }
      // Room r is created by client 8r; its seven companions join once it exists.
      std::vector<bool> asked(mine.size(), false);
      size_t inRoom = 0;
      while (inRoom < mine.size()) {
        inRoom = 0;
        for (size_t k = 0; k < mine.size(); ++k) {
          auto& c = *mine[k];
          c.Service();
          int room = index[k] / kRoomSize;
          bool creator = index[k] % kRoomSize == 0;
          if (!asked[k] && c.state() == net::ClientState::ConnectedToMaster && (creator || roomExists[room])) {
            std::string name = "room-" + std::to_string(room);
            asked[k] = creator ? c.CreateRoom(name, {}) : c.JoinRoom(name);
          }
          if (c.inRoom()) {
            ++inRoom;
            if (creator) roomExists[room] = true;
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      std::vector<net::NetworkObject*> views;
      for (auto& c : mine) {
        net::NetworkObject* view = c->Instantiate("Player", {}, {});
        view->AddObserver([&tally](net::Stream& s, const net::MessageInfo&) {
          if (!s.isWriting()) return;
          s.SendNext(net::Value(net::Vec3{1, 2, 3}));
          s.SendNext(net::Value(net::Quat{0, 0, 0, 1}));
          s.SendNext(net::Value(Wall()));
          ++tally.streamsSent;
        });
        views.push_back(view);
      }
      ++ready;
      while (!go) {
        for (auto& c : mine) c->Service();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      double nextRpc = start + 1;
      while (!stop) {
        bool rpc = Wall() >= nextRpc;
        if (rpc) nextRpc += 1;
        for (size_t k = 0; k < mine.size(); ++k) {
          mine[k]->Service();
          if (rpc) {
            views[k]->RPC("Hit", net::RpcTarget::Others, {net::Value(int32_t(1))});
            ++tally.rpcsSent;
            reliable.due += kRoomSize - 1;
          }
          mine[k]->SendStreams();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      if (++stopped == threadCount) allStopped = true;
      Drain(reliable, allStopped, [&] {
        for (auto& c : mine) c->Service();
      });
      for (auto& c : mine) tally.clientsDropped += !c->inRoom();
    });
  }
  while (ready < threadCount) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Late instantiations settle before measuring.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ProcessUsage before = Usage(server);
  long dropsBefore = SocketDrops(server, port);
  start = Wall();
  go = true;
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  ProcessUsage after = Usage(server);
  double drainStart = Wall();
  for (auto& th : threads) th.join();
  long dropsAfter = SocketDrops(server, port);
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  Result result = Summarise(tallies, clients, seconds, before, after);
  result.drainSeconds = Wall() - drainStart;
  result.socketDrops = dropsAfter - dropsBefore;
  return result;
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
  for (auto _ : state) roomResult = RunRoomServer(EnvInt("VXFPS_BENCH_ROOMS", 10), EnvInt("VXFPS_BENCH_SECONDS", 5));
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
  for (auto _ : state) recorded = RunRoomServer(rooms, seconds, dir);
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
