/*
 * Load-tests room servers: it forks them as child processes, fills their rooms with clients run by
 * threads of this process, and measures latency, throughput, CPU, memory and loss. The generator
 * threads first bring their clients into rooms and report ready; the main thread then reads the
 * baselines and raises `go`, and later `stop`. After that the threads keep servicing their clients
 * while late reliable messages drain. Each thread fills its own tally, and the tallies are merged
 * once the threads have been joined.
 */
#include "room_driver.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/net/enet_transport.h"
#include "platform/net/room_client.h"
#include "room/udp_front.h"

namespace room_bench {

// A steady clock, so changes of the system time don't disturb it. Sender and receiver live in this
// one process, which makes a stamp taken on one thread comparable on another.
double Wall() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}
// The fallback applies only when the variable is unset; text that is not a number yields 0.
int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v ? std::atoi(v) : fallback;
}
// Two fewer than the cores, but at least four: 16 cores give 14, while 4 cores, or an unknown
// count reported as 0, give 4.
int GeneratorThreads() {
  int cores = static_cast<int>(std::thread::hardware_concurrency());
  return EnvInt("VXFPS_BENCH_THREADS", std::max(4, cores - 2));
}

ProcessUsage Usage(pid_t pid) {
  ProcessUsage u;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The process name stands in parentheses and may itself contain spaces or parentheses, so fields
  // are counted from behind the last one. What follows is field 3, hence the loop's start; fields
  // 14 and 15 are user and system time in clock ticks. At 100 ticks per second, 250 ticks make 2.5
  // s.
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
    // The kernel's peak resident size in kB, so this is the highest value since the process
    // started, not the current one.
    if (line.rfind("VmHWM:", 0) == 0) u.rssMb = std::stod(line.substr(6)) / 1024;
  }
  return u;
}

int SocketBufferBytes() { return EnvInt("VXFPS_BENCH_SOCKET_BUFFER", static_cast<int>(room::kDefaultSocketBufferBytes)); }

// The last column of the process's /proc net/udp on the socket's line.
long SocketDrops(pid_t pid, uint16_t port) {
  std::ifstream udp("/proc/" + std::to_string(pid) + "/net/udp");
  char wanted[8];
  // The kernel prints ports as four upper-case hex digits: port 5055 is matched as ":13BF" at the
  // end of the local address.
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
  // Packets written over packets due at one per kSendInterval and client; 1.0 means the generator
  // kept its pace.
  r.sendRateAchieved = streams / (clients * seconds / kSendInterval);
  std::sort(all.begin(), all.end());
  if (!all.empty()) {
    r.p50Ms = all[all.size() / 2] * 1000;
    // With 200 samples the median is element 100 and the 99th percentile element 198 of the sorted
    // list.
    r.p99Ms = all[std::min(all.size() - 1, all.size() * 99 / 100)] * 1000;
  }
  r.relayedPerSecond = relayed / seconds;
  r.cpuShare = (after.cpuSeconds - before.cpuSeconds) / seconds;
  r.memoryMb = after.rssMb;
  // Each call goes to everyone else in the room: with eight seats, 10 calls are due 70 times, so
  // 68 arrivals mean 2 lost.
  r.reliableLost = sent * (kRoomSize - 1) - received;
  return r;
}

pid_t StartRoomServer(uint16_t& port, const std::string& recordDir) {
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
    // The server binary is expected in the directory of this executable, whatever the working
    // directory is.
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
  // The parent must drop its copy of the write end, or reads from the pipe would not end when the
  // server exits.
  close(out[1]);
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  // The server is started on port 0 and its first output line ends in ":" and the port actually
  // bound. That line is read byte by byte so that nothing after it is taken from the log thread.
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
namespace {
void CountStream(Tally& tally, net::Stream& s) {
  ++tally.relayed, ++tally.streamsReceived;
  // Skips position and rotation to reach the time stamp; the order must match the three SendNext
  // calls of the writing observer.
  s.ReceiveNext(), s.ReceiveNext();
  tally.latencies.push_back(static_cast<float>(Wall() - s.ReceiveNext().AsDouble()));
}

}  // namespace

Result RunRoomServers(int rooms, double seconds, int servers, const std::string& recordDir) {
  std::vector<uint16_t> ports(static_cast<size_t>(servers));
  std::vector<pid_t> pids;
  for (auto& port : ports) pids.push_back(StartRoomServer(port, recordDir));
  const int clients = rooms * kRoomSize;
  const int threadCount = GeneratorThreads();
  // Sized before the threads start, as each keeps a reference to its own element; the plain
  // counters need no lock because no other thread touches them until the join.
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
      // Deals clients out in strides: with 14 threads, thread 0 runs clients 0, 14, 28 and so on,
      // so a room's members are spread over threads. The port depends on the room alone, which
      // keeps a room on one server: with two servers, client 20 is in room 2 on server 0.
      for (int i = t; i < clients; i += threadCount) {
        const uint16_t port = ports[static_cast<size_t>(i / kRoomSize % servers)];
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
            // Stores whether the request was accepted, so a refused one is tried again on the next
            // pass.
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
      // Clients are serviced while waiting too, so that traffic from the other threads'
      // instantiations is handled before measuring starts.
      while (!go) {
        for (auto& c : mine) c->Service();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      // Every thread counts from the shared start, so all clients send their calls at about the
      // same moment, once a second. Adding 1 to the schedule, not to the current time, keeps
      // delays from accumulating.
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
      // The last thread to leave its send loop sets the flag; only from then on can `due` no
      // longer grow.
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
  std::vector<ProcessUsage> before, after;
  std::vector<long> dropsBefore;
  for (size_t s = 0; s < pids.size(); ++s) {
    before.push_back(Usage(pids[s]));
    dropsBefore.push_back(SocketDrops(pids[s], ports[s]));
  }
  ProcessUsage generatorBefore = Usage(getpid());
  // Must be set before `go`, since the threads read it as soon as they see the flag.
  start = Wall();
  go = true;
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  // Read before the join, so the servers' CPU time covers the measured interval and not the whole
  // drain.
  for (pid_t pid : pids) after.push_back(Usage(pid));
  ProcessUsage generatorAfter = Usage(getpid());
  double drainStart = Wall();
  for (auto& th : threads) th.join();
  // The servers together: their CPU summed, the largest memory, their drops summed.
  ProcessUsage allBefore, allAfter;
  long drops = 0;
  double busiest = 0;
  for (size_t s = 0; s < pids.size(); ++s) {
    // Has to precede the kill, because the process's /proc entry goes away with it. Subtracting
    // the baseline leaves out drops from the joining phase.
    drops += SocketDrops(pids[s], ports[s]) - dropsBefore[s];
    kill(pids[s], SIGTERM);
    waitpid(pids[s], nullptr, 0);
    allBefore.cpuSeconds += before[s].cpuSeconds;
    allAfter.cpuSeconds += after[s].cpuSeconds;
    allAfter.rssMb = std::max(allAfter.rssMb, after[s].rssMb);
    // Two servers at 0.6 and 0.9 of a core give a summed share of 1.5 but a busiest share of 0.9,
    // which shows whether one of them is near its limit.
    busiest = std::max(busiest, (after[s].cpuSeconds - before[s].cpuSeconds) / seconds);
  }
  Result result = Summarise(tallies, clients, seconds, allBefore, allAfter);
  result.drainSeconds = Wall() - drainStart;
  result.socketDrops = drops;
  result.busiestServerCpuShare = busiest;
  // For example, 70 CPU seconds over 10 s and 14 threads give 0.5. Near 1 the generator itself is
  // saturated and the latencies include its own delays.
  result.generatorCpuPerThread = (generatorAfter.cpuSeconds - generatorBefore.cpuSeconds) / seconds / threadCount;
  return result;
}

}  // namespace room_bench
