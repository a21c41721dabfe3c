/*
 * Gives a room test one object that owns the server, its transport and the clients, and moves them
 * on in rounds. A test makes clients with NewClient or Connected, calls them, then runs Until or
 * Settle, which repeat Step; the clients are serviced there, on the test's own thread. A client
 * built directly from Factory is not part of the rounds, and the test has to service it. Recorder
 * stores what one client's callbacks report, to be compared once the rounds have run.
 */
#pragma once
// Runs room clients against one server core, either over the in-process network (stepped
// on a simulated clock) or over real UDP on loopback (the server on its own thread).
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/net/enet_transport.h"
#include "platform/net/local_network.h"
#include "platform/net/room_client.h"
#include "room/room_ticket.h"
#include "room/server.h"
#include "room/udp_front.h"
#include "support/device_clock.h"

namespace roomtest {

enum class Carrier { InProcess, Udp };

class Harness {
 public:
  static constexpr const char* kTicketKey = "harness-ticket-key";

  Harness(Carrier carrier, room::ServerConfig config = {}) : carrier_(carrier) {
    // A test may bring its own key; either way ticketKey_ ends up as the key the server checks
    // with, so Connected signs tickets it accepts.
    if (config.ticketKey.empty()) config.ticketKey = kTicketKey;
    ticketKey_ = config.ticketKey;
    auto log = [this](room::LogLevel, const std::string& line) {
      std::lock_guard lock(logMutex_);
      log_.push_back(line);
    };
    // In process no thread is started, so server and clients take turns on the test's thread.
    if (carrier == Carrier::InProcess) {
      server_ = std::make_unique<room::Server>(config, local_, log);
      local_.AttachServer(server_.get());
    } else {
      // Port 0 lets the system pick a free one, so tests can run side by side; port() tells which
      // it was.
      auto listening = front_.Listen("127.0.0.1", 0, 64, config.limits.maxPacketBytes, config.peerTimeout);
      if (!listening) throw std::runtime_error(listening.error());
      server_ = std::make_unique<room::Server>(config, front_, log);
      front_.Attach(server_.get());
      // Started last, when the server is attached. From here on the server runs beside the test,
      // which is why log lines are guarded by a mutex.
      thread_ = std::thread([this] {
        while (!stop_) front_.Service(1);
      });
    }
  }
  // The clients go first, while the transport and the server they talk to still exist. The thread
  // must be joined before the members go: it uses front_, and destroying a joinable std::thread
  // ends the program.
  ~Harness() {
    clients_.clear();
    if (thread_.joinable()) {
      stop_ = true;
      thread_.join();
    }
  }

  // The in-process factory refers to this harness and must not be used after it; the UDP one
  // carries just a copy of the port.
  net::RoomClient::TransportFactory Factory() {
    if (carrier_ == Carrier::InProcess) return [this](const std::string&) { return local_.CreateClient(); };
    uint16_t port = front_.port();
    return [port](const std::string&) { return std::make_unique<net::EnetClientTransport>("127.0.0.1", port, 3.0); };
  }

  net::RoomClient& NewClient() {
    // Held by pointer, so the references handed out stay valid when the vector grows. Remove ends
    // the one it is given.
    clients_.push_back(std::make_unique<net::RoomClient>(Factory()));
    return *clients_.back();
  }
  // Connects a client signed in as "user-<nick>" and waits until it is on the master server.
  net::RoomClient& Connected(const std::string& nick, const std::string& region = "asia") {
    net::RoomClient& c = NewClient();
    c.SetNickName(nick);
    c.SetSignInTicket(room::SignTicket(ticketKey_, "user-" + nick, room::UnixNow() + 600));
    c.ConnectToRegion(region, "1.0", "user-" + nick);
    Until([&] { return c.state() == net::ClientState::ConnectedToMaster; });
    return c;
  }
  void Remove(net::RoomClient& client) {
    std::erase_if(clients_, [&](const auto& c) { return c.get() == &client; });
  }

  // One round: time passes, every client receives, delivers and sends its streams.
  void Step() {
    if (carrier_ == Carrier::InProcess) {
      // Simulated time, 10 ms a round: Until's 5,000 steps make 50 simulated seconds at most. Over
      // UDP a round sleeps for at least 1 ms of real time, so the same bound is at least five
      // seconds.
      local_.Advance(0.01);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (auto& c : clients_) {
      c->Service();
      c->SendStreams();
    }
  }
  // Steps until the condition holds; fails the test after a generous bound.
  bool Until(const std::function<bool()>& condition, int maxSteps = 5000) { return clock_.Until(condition, maxSteps); }
  // Lets traffic settle for a number of rounds.
  void Settle(int steps = 30) { clock_.Ticks(steps); }

  std::vector<std::string> log() {
    // Returns a copy taken under the lock, as the server's thread may add lines while the test
    // reads.
    std::lock_guard lock(logMutex_);
    return log_;
  }
  net::LocalNetwork& local() { return local_; }
  Carrier carrier() const { return carrier_; }
  uint16_t port() const { return front_.port(); }

 private:
  Carrier carrier_;
  std::string ticketKey_;
  net::LocalNetwork local_;
  room::UdpFront front_;
  std::unique_ptr<room::Server> server_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::vector<std::unique_ptr<net::RoomClient>> clients_;
  std::mutex logMutex_;
  std::vector<std::string> log_;
  testsupport::DeviceClock clock_{[this] { Step(); }, 5000};
};

// Records callbacks of one client.
struct Recorder : net::RoomCallbacks {
  // The client keeps this object's address until the destructor withdraws it, so a Recorder must
  // not be copied or moved and has to go before its client does.
  explicit Recorder(net::RoomClient& c) : client(c) { client.AddCallbackTarget(this); }
  ~Recorder() override { client.RemoveCallbackTarget(this); }
  void OnJoinedRoom() override { ++joined; }
  // Just the latest code is kept, and None means that no failure came. The vectors below keep
  // every call in order instead.
  void OnJoinRoomFailed(net::ErrorCode code, const std::string&) override { joinFailure = code; }
  void OnJoinRandomFailed(net::ErrorCode code, const std::string&) override { randomFailure = code; }
  void OnPlayerEnteredRoom(const net::Player& p) override { entered.push_back(p.actorNumber); }
  void OnPlayerLeftRoom(const net::Player& p) override { left.push_back(p.actorNumber); }
  void OnMasterClientSwitched(const net::Player& p) override { masters.push_back(p.actorNumber); }
  void OnRoomPropertiesUpdate(const net::Table& t) override { roomChanges.push_back(t); }
  void OnPlayerPropertiesUpdate(const net::Player& p, const net::Table&) override { playerChanges.push_back(p.actorNumber); }
  void OnOperationFailed(net::Op op, net::ErrorCode code, const std::string&) override { failures.push_back({op, code}); }
  void OnRoomListUpdate(const std::vector<net::RoomInfo>& rooms) override { lists.push_back(rooms); }
  // The counter tells an empty answer from no answer at all, which the list alone could not.
  void OnFriendListUpdate(const std::vector<net::FriendInfo>& f) override { friends = f, ++friendUpdates; }
  void OnEvent(uint8_t code, const net::Value& content, int32_t sender) override { events.push_back({code, content, sender}); }
  void OnDisconnected(net::DisconnectCause c) override { cause = c, ++disconnects; }

  struct Event {
    uint8_t code;
    net::Value content;
    int32_t sender;
  };
  net::RoomClient& client;
  int joined = 0, disconnects = 0, friendUpdates = 0;
  net::ErrorCode joinFailure = net::ErrorCode::None, randomFailure = net::ErrorCode::None;
  std::vector<int32_t> entered, left, masters, playerChanges;
  std::vector<net::Table> roomChanges;
  std::vector<std::pair<net::Op, net::ErrorCode>> failures;
  std::vector<std::vector<net::RoomInfo>> lists;
  std::vector<net::FriendInfo> friends;
  std::vector<Event> events;
  net::DisconnectCause cause = net::DisconnectCause::None;
};

}  // namespace roomtest
