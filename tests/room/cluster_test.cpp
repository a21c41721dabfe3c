// Real vxfps-room processes on loopback sharing one directory on the test PostgreSQL: a lobby
// front and three room processes. Clients connect to the lobby front only and follow its
// redirects: rooms spread over the processes, players list and join each other's rooms across
// them, find friends on other processes, and a process killed takes only its own rooms.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <atomic>
#include <set>

#include "platform/net/wire.h"
#include "room_process.h"

namespace {

using namespace std::chrono_literals;
using net::ErrorCode;
using roomtest::RoomProcess;
using roomtest::UdpClients;

constexpr const char* kRedirectKey = "cluster-test-redirect-key";

std::string AdminSql(const std::string& url, const std::string& sql) {
  PGconn* conn = PQconnectdb(url.c_str());
  PGresult* result = PQexec(conn, sql.c_str());
  EXPECT_TRUE(PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK)
      << sql << ": " << PQresultErrorMessage(result) << PQerrorMessage(conn);
  std::string value = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) ? PQgetvalue(result, 0, 0) : "";
  PQclear(result);
  PQfinish(conn);
  return value;
}

// Listens to every callback that tells how a join went and how the link ended.
struct Watcher : net::RoomCallbacks {
  std::vector<std::string> failures;
  int leftRoom = 0, connectedToMaster = 0;
  std::optional<net::DisconnectCause> disconnected;
  std::vector<int32_t> events;  // contents of event 1, in arrival order
  void OnJoinRoomFailed(ErrorCode code, const std::string& text) override { Failed("join", code, text); }
  void OnCreateRoomFailed(ErrorCode code, const std::string& text) override { Failed("create", code, text); }
  void OnJoinRandomFailed(ErrorCode code, const std::string& text) override { Failed("random", code, text); }
  void OnLeftRoom() override { ++leftRoom; }
  void OnConnectedToMaster() override { ++connectedToMaster; }
  void OnDisconnected(net::DisconnectCause cause) override { disconnected = cause; }
  void OnEvent(uint8_t code, const net::Value& content, int32_t) override {
    if (code == 1) events.push_back(content.AsInt());
  }
  void Failed(const char* what, ErrorCode code, const std::string& text) {
    failures.push_back(std::string(what) + ":" + net::ErrorCodeName(code) + ":" + text);
  }
};

class Cluster : public testing::Test {
 protected:
  void SetUp() override {
    const char* admin = std::getenv("VXFPS_TEST_PG_URL");
    if (!admin || !*admin) GTEST_SKIP() << "the cluster's cases need VXFPS_TEST_PG_URL (scripts/test sets it)";
    static std::atomic<int> serial{0};
    admin_ = admin;
    schema_ = "cluster_test_" + std::to_string(getpid()) + "_" + std::to_string(++serial);
    AdminSql(admin_, "CREATE SCHEMA " + schema_);
    url_ = admin_ + (admin_.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + schema_;
    keyFile_ = std::filesystem::temp_directory_path() / (schema_ + ".key");
    std::ofstream(keyFile_) << kRedirectKey << "\n";
    front_ = Start({"--lobby-front"});
    for (int i = 0; i < 3; ++i) rooms_.push_back(Start({}));
    for (auto& process : rooms_) ASSERT_TRUE(process->LogsSoon("registered in the room directory"));
    ASSERT_TRUE(front_->LogsSoon("serving as lobby front"));
    clients_ = std::make_unique<UdpClients>(*front_);
    // The front sees all three before the first creation, so that it can spread them.
    ASSERT_TRUE(clients_->Until([&] { return AdminSql(url_, "SELECT count(*) FROM room_servers") == "4"; }));
    clients_->Settle(0.3);
  }
  void TearDown() override {
    clients_.reset();
    front_.reset();
    rooms_.clear();
    if (!schema_.empty()) AdminSql(admin_, "DROP SCHEMA " + schema_ + " CASCADE");
    std::error_code ignored;
    std::filesystem::remove(keyFile_, ignored);
  }
  std::unique_ptr<RoomProcess> Start(std::vector<std::string> options) {
    std::vector<std::string> all{"--directory", url_, "--redirect-key-file", keyFile_.string(), "--heartbeat", "0.2",
                                 "--peer-timeout", "2", "--max-peers-per-address", "4095"};
    all.insert(all.end(), options.begin(), options.end());
    return std::make_unique<RoomProcess>(all);
  }
  // The room process that created the room (its log reaches the test a moment after the clients
  // learn of the room).
  int Holder(const std::string& room) {
    for (int wait = 0; wait < 500; ++wait) {
      for (size_t i = 0; i < rooms_.size(); ++i) {
        if (rooms_[i]->Logged("room '" + room + "' created")) return static_cast<int>(i);
      }
      std::this_thread::sleep_for(10ms);
    }
    return -1;
  }
  net::RoomClient& InLobby(const std::string& nick, Watcher* watcher = nullptr, const std::string& signedInAs = "") {
    net::RoomClient& c = clients_->Start(nick, signedInAs);
    if (watcher) c.AddCallbackTarget(watcher);
    clients_->Until([&] { return c.state() == net::ClientState::ConnectedToMaster; });
    c.JoinLobby();
    clients_->Until([&] { return c.inLobby(); });
    return c;
  }
  static bool Lists(const net::RoomClient& c, const std::string& room) {
    return std::any_of(c.roomList().begin(), c.roomList().end(), [&](const net::RoomInfo& r) { return r.name == room; });
  }
  void Create(net::RoomClient& c, const std::string& room, net::RoomOptions options = {}) {
    ASSERT_TRUE(c.CreateRoom(room, options));
    ASSERT_TRUE(clients_->Until([&] { return c.inRoom(); })) << room;
    if (!room.empty()) EXPECT_EQ(c.roomName(), room);
  }

  std::string admin_, schema_, url_;
  std::filesystem::path keyFile_;
  std::unique_ptr<RoomProcess> front_;
  std::vector<std::unique_ptr<RoomProcess>> rooms_;
  std::unique_ptr<UdpClients> clients_;
};

TEST_F(Cluster, RoomsSpreadOverTheProcessesAndPlayersMeetAcrossThem) {
  Watcher joinerSaw;
  net::RoomClient& a = InLobby("a");
  net::RoomClient& b = InLobby("b");
  net::RoomClient& c = InLobby("c");
  net::RoomClient& joiner = InLobby("joiner", &joinerSaw);
  Create(a, "alpha");
  Create(b, "bravo");
  net::RoomOptions unnamed;
  unnamed.maxPlayers = 4;
  Create(c, "", unnamed);  // the lobby front names it
  const std::string charlie = c.roomName();
  EXPECT_EQ(charlie.rfind("room-", 0), 0u) << charlie;
  std::set<int> holders{Holder("alpha"), Holder("bravo"), Holder(charlie)};
  EXPECT_EQ(holders, (std::set<int>{0, 1, 2})) << "each process got one of the three rooms";
  EXPECT_FALSE(front_->Logged("created"));

  // The lobby on the front lists rooms of every process, and a join reaches the room's process.
  ASSERT_TRUE(clients_->Until([&] { return Lists(joiner, "alpha") && Lists(joiner, "bravo") && Lists(joiner, charlie); }));
  ASSERT_TRUE(joiner.JoinRoom("bravo"));
  ASSERT_TRUE(clients_->Until([&] { return joiner.inRoom() && b.players().size() == 2; }));
  EXPECT_EQ(joiner.players().size(), 2u);
  EXPECT_EQ(joinerSaw.connectedToMaster, 1) << "the hop to the room process is not a new connection for the game";
  // The listing follows the room: two players now.
  net::RoomClient& watcher = InLobby("watcher");
  EXPECT_TRUE(clients_->Until([&] {
    for (const auto& r : watcher.roomList()) {
      if (r.name == "bravo" && r.playerCount == 2) return true;
    }
    return false;
  }));

  // Leaving goes back to the lobby front, where the next room is found: a random join.
  ASSERT_TRUE(joiner.LeaveRoom());
  ASSERT_TRUE(clients_->Until([&] { return joinerSaw.leftRoom == 1; }));
  EXPECT_EQ(joiner.state(), net::ClientState::ConnectedToMaster);
  ASSERT_TRUE(joiner.JoinLobby());
  ASSERT_TRUE(clients_->Until([&] { return joiner.inLobby() && Lists(joiner, "alpha"); }));
  net::Table wanted;
  ASSERT_TRUE(joiner.JoinRandomRoom(wanted, 4));
  ASSERT_TRUE(clients_->Until([&] { return joiner.inRoom(); }));
  EXPECT_EQ(joiner.roomName(), charlie);
  EXPECT_TRUE(joinerSaw.failures.empty()) << joinerSaw.failures[0];
  EXPECT_FALSE(joinerSaw.disconnected);
}

TEST_F(Cluster, RefusalsAtTheRoomProcessReachTheGameAsFailuresFromTheLobby) {
  Watcher saw;
  net::RoomClient& owner = InLobby("owner");
  net::RoomOptions locked;
  locked.joinSecret = "sesame";
  Create(owner, "vault", locked);
  net::RoomClient& other = InLobby("other");
  Create(other, "taken");
  net::RoomClient& c = InLobby("c", &saw);
  ASSERT_TRUE(clients_->Until([&] { return Lists(c, "vault") && Lists(c, "taken"); }));

  // The secret is checked where the room is, and the refusal comes back through the lobby.
  ASSERT_TRUE(c.JoinRoom("vault", "wrong"));
  ASSERT_TRUE(clients_->Until([&] { return !saw.failures.empty(); }));
  EXPECT_EQ(saw.failures[0].rfind("join:WrongSecret:", 0), 0u) << saw.failures[0];
  EXPECT_EQ(c.state(), net::ClientState::ConnectedToMaster);
  // A name held on another process is refused at the lobby; a missing room too.
  ASSERT_TRUE(c.CreateRoom("taken", {}));
  ASSERT_TRUE(clients_->Until([&] { return saw.failures.size() == 2; }));
  EXPECT_EQ(saw.failures[1].rfind("create:RoomExists:", 0), 0u) << saw.failures[1];
  ASSERT_TRUE(c.JoinRoom("nowhere"));
  ASSERT_TRUE(clients_->Until([&] { return saw.failures.size() == 3; }));
  EXPECT_EQ(saw.failures[2].rfind("join:RoomNotFound:", 0), 0u) << saw.failures[2];
  // Then the right secret.
  ASSERT_TRUE(c.JoinRoom("vault", "sesame"));
  ASSERT_TRUE(clients_->Until([&] { return c.inRoom(); }));
  EXPECT_FALSE(saw.disconnected);
}

TEST_F(Cluster, TwoCreationsOfOneNameAtOnceMakeOneRoom) {
  Watcher firstSaw, secondSaw;
  net::RoomClient& first = InLobby("first", &firstSaw);
  net::RoomClient& second = InLobby("second", &secondSaw);
  ASSERT_TRUE(first.CreateRoom("contested", {}));
  ASSERT_TRUE(second.CreateRoom("contested", {}));
  ASSERT_TRUE(clients_->Until([&] {
    return (first.inRoom() || !firstSaw.failures.empty()) && (second.inRoom() || !secondSaw.failures.empty());
  }));
  EXPECT_NE(first.inRoom(), second.inRoom());
  const std::string refusal = first.inRoom() ? secondSaw.failures.at(0) : firstSaw.failures.at(0);
  EXPECT_EQ(refusal.rfind("create:RoomExists:", 0), 0u) << refusal;
  ASSERT_NE(Holder("contested"), -1);
  clients_->Settle(0.3);
  int created = 0;
  for (auto& process : rooms_) created += process->Logged("room 'contested' created");
  EXPECT_EQ(created, 1);
}

TEST_F(Cluster, AFriendIsFoundOnAnotherProcess) {
  net::RoomClient& alice = InLobby("alice", nullptr, "alice");
  Create(alice, "hideout");
  net::RoomClient& carol = InLobby("carol", nullptr, "carol");
  net::RoomOptions hidden;
  hidden.isVisible = false;
  Create(carol, "secret-base", hidden);
  net::RoomClient& bob = InLobby("bob", nullptr, "bob");
  // Friends as the lobby shows them: in a listed room, online elsewhere, or offline.
  ASSERT_TRUE(clients_->Until([&] {
    if (bob.isConnectedAndReady()) bob.FindFriends({"alice", "carol", "bob", "dave"});
    clients_->Settle(0.05);
    const auto& f = bob.friendList();
    return f.size() == 4 && f[0].room == "hideout" && f[1].isOnline && f[2].isOnline;
  }));
  const auto& f = bob.friendList();
  EXPECT_TRUE(f[0].isOnline);
  EXPECT_EQ(f[1].room, "") << "a hidden room is not named";
  EXPECT_FALSE(f[3].isOnline);
  // Asked inside a room, on a room process, the answer is the same.
  ASSERT_TRUE(alice.FindFriends({"bob", "carol", "dave"}));
  ASSERT_TRUE(clients_->Until([&] { return alice.friendList().size() == 3; }));
  EXPECT_TRUE(alice.friendList()[0].isOnline);
  EXPECT_TRUE(alice.friendList()[1].isOnline);
  EXPECT_FALSE(alice.friendList()[2].isOnline);
}

TEST_F(Cluster, AKilledProcessTakesOnlyItsRoomsWithIt) {
  // Two rooms on two processes; players of the third room keep playing.
  Watcher victimSaw, playerSaw, peerSaw;
  net::RoomClient& victim = InLobby("victim", &victimSaw);
  Create(victim, "doomed");
  net::RoomClient& player = InLobby("player", &playerSaw);
  Create(player, "survivor");
  net::RoomClient& peer = InLobby("peer", &peerSaw);
  net::RoomClient& watcher = InLobby("watcher");
  ASSERT_TRUE(clients_->Until([&] { return Lists(peer, "survivor") && Lists(watcher, "doomed"); }));
  ASSERT_TRUE(peer.JoinRoom("survivor"));
  ASSERT_TRUE(clients_->Until([&] { return peer.inRoom() && player.players().size() == 2; }));
  const int doomed = Holder("doomed");
  ASSERT_NE(doomed, Holder("survivor"));

  int sent = 0;
  auto play = [&] {
    if (sent < 400) player.RaiseEvent(1, net::Value(int32_t{sent++}));
  };
  for (int i = 0; i < 100; ++i) play(), clients_->Step();
  rooms_[doomed]->Kill();
  const auto killedAt = std::chrono::steady_clock::now();
  // Gone from the list within the server timeout (3 heartbeats) and the front's refresh.
  ASSERT_TRUE(clients_->Until([&] {
    play();
    return !Lists(watcher, "doomed");
  }));
  // The timeout is 0.6 s here; the bound leaves room for a slow machine, and stays below the 5 s
  // after which the clients' own links give up.
  const double vanished = std::chrono::duration<double>(std::chrono::steady_clock::now() - killedAt).count();
  EXPECT_LT(vanished, 4.0);
  EXPECT_TRUE(Lists(watcher, "survivor"));
  // Its players learn it as a lost server.
  ASSERT_TRUE(clients_->Until([&] {
    play();
    return victimSaw.disconnected.has_value();
  }));
  EXPECT_EQ(*victimSaw.disconnected, net::DisconnectCause::ServerTimeout);
  while (sent < 400) play(), clients_->Step();
  ASSERT_TRUE(clients_->Until([&] { return peerSaw.events.size() == 400u; }));
  for (int i = 0; i < 400; ++i) ASSERT_EQ(peerSaw.events[i], i) << "reliable events in order, none lost";
  EXPECT_TRUE(peer.inRoom());
  EXPECT_FALSE(playerSaw.disconnected);
  // A new room does not land on the dead process.
  net::RoomClient& late = InLobby("late");
  Create(late, "after");
  EXPECT_NE(Holder("after"), doomed);
}

// A link that fails at once, as to a host that is down.
class DeadLink : public net::ClientTransport {
 public:
  void Connect() override {}
  void Send(net::Channel, std::vector<uint8_t>) override {}
  void Disconnect() override {}
  void Poll(std::vector<net::TransportEvent>& events) override {
    if (!told_) events.push_back({net::TransportEventType::Disconnected, net::Channel::Reliable, {}});
    told_ = true;
  }
  double Now() const override { return 0; }

 private:
  bool told_ = false;
};

TEST_F(Cluster, ARoomProcessThatCannotBeReachedFailsTheJoinAndLeavesTheClientAtTheLobby) {
  Watcher saw;
  net::RoomClient& c = InLobby("c", &saw);
  std::vector<std::string> tried;
  c.SetRedirectTransport([&](const std::string& address) -> std::unique_ptr<net::ClientTransport> {
    tried.push_back(address);
    return std::make_unique<DeadLink>();
  });
  ASSERT_TRUE(c.CreateRoom("unreachable", {}));
  ASSERT_TRUE(clients_->Until([&] { return !saw.failures.empty(); }));
  ASSERT_EQ(tried.size(), 1u);
  EXPECT_EQ(saw.failures[0], "create:NotConnected:cannot reach the room server at " + tried[0]);
  EXPECT_EQ(c.state(), net::ClientState::ConnectedToMaster);
  EXPECT_EQ(saw.connectedToMaster, 1);
  EXPECT_FALSE(saw.disconnected);
  // Back at the lobby front, the game goes on as after any refusal.
  ASSERT_TRUE(c.JoinLobby());
  EXPECT_TRUE(clients_->Until([&] { return c.inLobby(); }));
}

// A bare connection to a room process, speaking the protocol by hand: what a client that skips
// the lobby front, or forges its ticket, would send.
class RawPeer {
 public:
  explicit RawPeer(uint16_t port) : transport_("127.0.0.1", port) {
    transport_.Connect();
    Await(net::Op::Ping, 2);  // nothing comes before Hello: this only waits for the link
  }
  template <class M>
  void Send(const M& message) {
    transport_.Send(net::Channel::Reliable, net::Encode(message));
  }
  // The first message of the operation, within a few seconds.
  std::optional<net::Message> Await(net::Op op, double seconds = 5) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end && !(op == net::Op::Ping && connected_)) {
      std::vector<net::TransportEvent> events;
      transport_.Poll(events);
      for (auto& event : events) {
        if (event.type == net::TransportEventType::Connected) connected_ = true;
        std::vector<net::Message> messages;
        if (event.type == net::TransportEventType::Data && net::DecodePacket(event.bytes, {}, messages)) {
          for (auto& m : messages) received_.push_back(std::move(m));
        }
      }
      for (auto it = received_.begin(); it != received_.end(); ++it) {
        if (it->op == op) {
          net::Message found = std::move(*it);
          received_.erase(it);
          return found;
        }
      }
      std::this_thread::sleep_for(1ms);
    }
    return std::nullopt;
  }
  bool connected() const { return connected_; }

 private:
  net::EnetClientTransport transport_;
  std::vector<net::Message> received_;
  bool connected_ = false;
};

TEST_F(Cluster, ARoomProcessAdmitsOnlyWhatTheLobbyFrontSigned) {
  net::RoomClient& owner = InLobby("owner");
  Create(owner, "fort");
  RoomProcess& holder = *rooms_[Holder("fort")];
  const int64_t now = room::UnixNow();
  const struct {
    const char* what;
    std::string ticket;  // empty: none shown
    net::Op op;
    ErrorCode code;
    const char* says;
  } cases[] = {
      {"no ticket", "", net::Op::JoinRoom, ErrorCode::NotAllowed, "lobby front"},
      {"no ticket, a creation", "", net::Op::CreateRoom, ErrorCode::NotAllowed, "lobby front"},
      {"forged", room::SignRedirectTicket("not the key", {"guest-1", "fort", true, now + 30}), net::Op::JoinRoom,
       ErrorCode::InvalidTicket, "signature"},
      {"expired", room::SignRedirectTicket(kRedirectKey, {"guest-1", "fort", true, now - 1}), net::Op::JoinRoom,
       ErrorCode::InvalidTicket, "expired"},
      {"for another room", room::SignRedirectTicket(kRedirectKey, {"guest-1", "elsewhere", true, now + 30}),
       net::Op::JoinRoom, ErrorCode::InvalidTicket, "for room 'elsewhere'"},
      {"for an account, shown by a guest", room::SignRedirectTicket(kRedirectKey, {"alice", "fort", false, now + 30}),
       net::Op::JoinRoom, ErrorCode::InvalidTicket, "another user"},
  };
  for (const auto& c : cases) {
    RawPeer raw(holder.port());
    raw.Send(net::msg::Hello{net::kProtocolVersion, "1.0", "", "raw", "eu", ""});
    ASSERT_TRUE(raw.Await(net::Op::Welcome)) << c.what;
    if (!c.ticket.empty()) raw.Send(net::msg::Redirected{c.ticket});
    if (c.op == net::Op::JoinRoom) {
      raw.Send(net::msg::JoinRoom{"fort", ""});
    } else {
      raw.Send(net::msg::CreateRoom{"fort-2", net::Table{}, net::Table{}});
    }
    auto failed = raw.Await(net::Op::OperationFailed);
    ASSERT_TRUE(failed) << c.what;
    const auto refusal = net::msg::OperationFailed::Read(*failed);
    EXPECT_EQ(refusal.op, static_cast<uint8_t>(c.op)) << c.what;
    EXPECT_EQ(refusal.code, static_cast<int32_t>(c.code)) << c.what;
    EXPECT_NE(refusal.text.find(c.says), std::string::npos) << c.what << ": " << refusal.text;
  }
  // The real ticket, for this room and this guest, is let in.
  RawPeer raw(holder.port());
  raw.Send(net::msg::Hello{net::kProtocolVersion, "1.0", "", "raw", "eu", ""});
  ASSERT_TRUE(raw.Await(net::Op::Welcome));
  raw.Send(net::msg::Redirected{room::SignRedirectTicket(kRedirectKey, {"guest-7-abc", "fort", true, now + 30})});
  raw.Send(net::msg::JoinRoom{"fort", ""});
  EXPECT_TRUE(raw.Await(net::Op::JoinedRoom));
  EXPECT_EQ(owner.players().size(), 1u);
  EXPECT_TRUE(clients_->Until([&] { return owner.players().size() == 2; }));
}

}  // namespace

namespace {

// The directory's cost with rooms in play: 60 rooms of two over the three processes, players
// leaving and coming back for ten seconds; each process logs its queries and bytes sent to the
// directory per room per second at exit. Run by hand:
//   test_room --gtest_filter=Cluster.DISABLED_DirectoryCostPerRoom --gtest_also_run_disabled_tests
TEST_F(Cluster, DISABLED_DirectoryCostPerRoom) {
  constexpr int kRooms = 60;
  std::vector<net::RoomClient*> owners, guests;
  for (int i = 0; i < kRooms; ++i) {
    net::RoomClient& owner = InLobby("owner" + std::to_string(i));
    Create(owner, "room" + std::to_string(i));
    owners.push_back(&owner);
  }
  for (int i = 0; i < kRooms; ++i) guests.push_back(&InLobby("guest" + std::to_string(i)));
  const auto end = std::chrono::steady_clock::now() + 10s;
  int round = 0;
  while (std::chrono::steady_clock::now() < end) {
    // Every second a tenth of the guests joins or leaves its room: listings and presence change.
    for (int i = round % 10; i < kRooms; i += 10) {
      net::RoomClient& g = *guests[i];
      if (g.inRoom()) g.LeaveRoom();
      else if (g.isConnectedAndReady()) g.JoinRoom("room" + std::to_string(i));
    }
    ++round;
    clients_->Settle(1.0);
  }
  for (auto& process : rooms_) process->Stop();
  for (auto& process : rooms_) {
    for (const auto& line : process->log()) {
      if (line.find("room directory:") != std::string::npos) std::cout << line << std::endl;
    }
  }
}

}  // namespace
