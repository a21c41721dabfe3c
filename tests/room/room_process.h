#pragma once
// The real vxfps-room program on a free loopback port, its log lines as they come, and room
// clients over UDP stepped on the wall clock.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "platform/net/enet_transport.h"
#include "platform/net/room_client.h"
#include "room/room_ticket.h"

namespace roomtest {

inline constexpr const char* kProcessTicketKey = "room-process-test-key";

class RoomProcess {
 public:
  // Starts the program with the ticket key and the given further options.
  explicit RoomProcess(std::vector<std::string> options = {}) {
    keyFile_ = std::filesystem::temp_directory_path() / ("vxfps-room-key-" + std::to_string(getpid()) + "-" +
                                                         std::to_string(reinterpret_cast<uintptr_t>(this)));
    std::ofstream(keyFile_) << kProcessTicketKey << "\n";
    std::string program = std::string(VXFPS_BINARY_DIR) + "/bin/vxfps-room";
    std::vector<std::string> arguments{program, "--port", "0", "--log-level", "info", "--ticket-key-file", keyFile_.string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const testsupport::Child child = testsupport::StartChild(arguments, true);
    if (child.pid < 0) throw std::runtime_error("cannot start " + program);
    pid_ = child.pid;
    reader_ = std::thread([this, fd = child.output] {
      std::string line;
      char c;
      while (read(fd, &c, 1) == 1) {
        if (c != '\n') {
          line += c;
          continue;
        }
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
        line.clear();
      }
      close(fd);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!port_ && std::chrono::steady_clock::now() < deadline) {
      {
        std::lock_guard lock(mutex_);
        for (const auto& l : lines_) {
          auto at = l.find("listening on ");
          if (at != std::string::npos) port_ = static_cast<uint16_t>(std::stoi(l.substr(l.rfind(':') + 1)));
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!port_) ADD_FAILURE() << "vxfps-room did not start";
  }
  ~RoomProcess() {
    Stop();
    if (reader_.joinable()) reader_.join();
    std::error_code ignored;
    std::filesystem::remove(keyFile_, ignored);
  }
  uint16_t port() const { return port_; }
  // The process dies at once, as on a crash: no goodbye to its clients or its directory.
  void Kill() { testsupport::EndChild(pid_, SIGKILL); }
  // Asks the process to stop and waits for it.
  void Stop() { testsupport::EndChild(pid_, SIGTERM); }
  std::vector<std::string> log() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  bool Logged(const std::string& part) {
    for (const auto& line : log()) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }
  // The server's log reaches the test through a pipe, after what the clients see: waits for a
  // line for a few seconds.
  bool LogsSoon(const std::string& part) {
    for (int i = 0; i < 500; ++i) {
      if (Logged(part)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  pid_t pid_ = -1;
  uint16_t port_ = 0;
  std::filesystem::path keyFile_;
  std::thread reader_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Clients of one RoomProcess, all on 127.0.0.1.
class UdpClients {
 public:
  explicit UdpClients(RoomProcess& server) : server_(server) {}

  // A client connecting with the ticket of `signedInAs` (empty: a guest).
  net::RoomClient& Start(const std::string& nick, const std::string& signedInAs = "", const std::string& ticket = "") {
    uint16_t port = server_.port();
    clients_.push_back(std::make_unique<net::RoomClient>(
        [port](const std::string&) { return std::make_unique<net::EnetClientTransport>("127.0.0.1", port); }));
    net::RoomClient& c = *clients_.back();
    c.SetNickName(nick);
    c.SetSignInTicket(!ticket.empty()      ? ticket
                      : signedInAs.empty() ? std::string()
                                           : room::SignTicket(kProcessTicketKey, signedInAs, room::UnixNow() + 600));
    c.ConnectToRegion("eu", "1.0", "claimed-" + nick);
    return c;
  }
  net::RoomClient& Connected(const std::string& nick, const std::string& signedInAs = "") {
    net::RoomClient& c = Start(nick, signedInAs);
    Until([&] { return c.state() == net::ClientState::ConnectedToMaster; });
    return c;
  }
  // Creates the room with the first client and joins the others.
  void Gather(const std::vector<net::RoomClient*>& clients, const std::string& room = "arena", net::RoomOptions options = {}) {
    clients[0]->CreateRoom(room, options);
    Until([&] { return clients[0]->inRoom(); });
    for (size_t i = 1; i < clients.size(); ++i) {
      clients[i]->JoinRoom(room, options.joinSecret);
      Until([&] { return clients[i]->inRoom(); });
    }
    Until([&] {
      for (auto* c : clients) {
        if (c->players().size() != clients.size()) return false;
      }
      return true;
    });
  }
  void Freeze(net::RoomClient& c) { frozen_.push_back(&c); }
  // The client's program ends: the client is destroyed without another service call.
  void Quit(net::RoomClient& c) {
    std::erase(frozen_, &c);
    std::erase_if(clients_, [&](const auto& p) { return p.get() == &c; });
  }
  void Thaw(net::RoomClient& c) { std::erase(frozen_, &c); }

  void Step() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (auto& c : clients_) {
      if (std::find(frozen_.begin(), frozen_.end(), c.get()) != frozen_.end()) continue;
      c->Service();
      c->SendStreams();
    }
  }
  bool Until(const std::function<bool()>& condition, double seconds = 10) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (condition()) return true;
      Step();
    }
    ADD_FAILURE() << "condition not reached in " << seconds << " s";
    return false;
  }
  void Settle(double seconds = 0.2) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) Step();
  }

 private:
  RoomProcess& server_;
  std::vector<std::unique_ptr<net::RoomClient>> clients_;
  std::vector<net::RoomClient*> frozen_;
};

}  // namespace roomtest
