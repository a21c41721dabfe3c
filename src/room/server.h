#pragma once
// The room service's core: lobbies, rooms, players, properties, networked objects, RPC and
// event relay, the replay cache for late joiners, master election, server time, timeouts and
// limits. It knows no transport: a front (UDP or in-process) feeds it through
// net::ServerHandler and carries its packets through net::ServerLink.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/net/messages.h"
#include "platform/net/transport.h"
#include "platform/net/wire.h"
#include "recording/recording.h"
#include "room/directory.h"

namespace room {

enum class LogLevel { Error = 0, Warning = 1, Info = 2, Debug = 3 };
const char* LogLevelName(LogLevel level);

struct ServerConfig {
  // Accepted region codes; empty accepts any.
  std::vector<std::string> regions = {"eu", "us", "asia", "jp", "au", "usw", "sa", "cae", "kr", "in", "ru", "rue"};
  int maxPlayersPerRoom = 32;  // also the size of a room created with "maxPlayers" 0
  int maxRooms = 1000;
  int maxPeers = 4000;
  double messagesPerSecond = 1000;  // per peer, sustained
  double messageBurst = 2000;       // per peer, short bursts
  double peerTimeout = 5.0;         // seconds of silence before a peer counts as gone
  // Seconds of silence after which a room's master client hands the role to a player still
  // heard (the silent one stays connected until peerTimeout).
  double masterTimeout = 2.5;
  int maxPeersPerAddress = 16;  // connected clients from one network address
  // Wrong join secrets: a peer is dropped at its limit; an address at its limit within the
  // window is refused every secret-protected join until the window has passed.
  int wrongSecretsPerPeer = 5;
  int wrongSecretsPerAddress = 20;
  double wrongSecretWindow = 60;
  // The replay cache (buffered RPCs and instantiations): a sender past its share is dropped;
  // a full room refuses further buffered calls.
  size_t cacheEntriesPerSender = 2000;
  size_t cacheBytesPerSender = 1 << 20;
  size_t cacheEntriesPerRoom = 10000;
  size_t cacheBytesPerRoom = 4 << 20;
  // Room properties that any player may write, only with expected values (compare-and-set);
  // the master client writes all others.
  std::vector<std::string> sharedRoomKeys = {"Team1Score", "Team2Score"};
  // Custom event codes that only the master client may raise (101 removes its target from the room).
  std::vector<std::uint8_t> masterOnlyEventCodes = {101};
  // Key of the backend's sign-in tickets; empty: every client is a guest with a fresh id.
  std::string ticketKey;
  double roomListInterval = 0.2;    // seconds between room-list updates to the lobby
  net::WireLimits limits;
  // Recordings: asked for a writer when a room is created (null leaves the room unrecorded);
  // the writer then gets every message relayed within the room until it closes.
  std::function<std::unique_ptr<recording::Writer>(const recording::Header&)> recordRoom;
  std::string mapProperty = "LevelName";  // the room property a recording's header names as its map
  // A service of several processes: the room directory they share (null: this process is the
  // whole service). A room process publishes its rooms and players there and admits only joins
  // and creations that carry the lobby front's redirect ticket; a lobby front holds no rooms,
  // serves the lobby from the directory and redirects every join and creation.
  Directory* directory = nullptr;
  bool lobbyFront = false;
  std::string redirectKey;            // key of redirect tickets, shared by the lobby front and the room processes
  double redirectTicketSeconds = 30;  // how long a redirect ticket is good for
};

using LogSink = std::function<void(LogLevel, const std::string&)>;

struct ServerStats {
  uint64_t messagesIn = 0;
  uint64_t messagesOut = 0;  // messages queued to peers
  uint64_t peersDropped = 0;
  size_t largestCache = 0;  // entries of the largest replay cache a room has held
  size_t peers = 0;
  size_t rooms = 0;
};

class Server : public net::ServerHandler {
 public:
  Server(ServerConfig config, net::ServerLink& link, LogSink log = {}, LogLevel logLevel = LogLevel::Info);
  ~Server() override;

  void OnPeerConnected(net::PeerId peer) override;
  void OnPeerData(net::PeerId peer, net::Channel channel, std::span<const uint8_t> packet) override;
  void OnPeerDisconnected(net::PeerId peer) override;
  void Service() override;

  ServerStats stats() const;
  const ServerConfig& config() const { return config_; }

 private:
  struct Peer;
  struct Actor;
  struct View;
  struct Room;
  struct CacheEntry;

  void Handle(Peer& peer, const net::Message& message);
  void HandleHello(Peer& peer, const net::msg::Hello& m);
  void HandleJoinLobby(Peer& peer);
  void HandleCreateRoom(Peer& peer, const net::msg::CreateRoom& m);
  void HandleJoinRoom(Peer& peer, const net::msg::JoinRoom& m);
  void HandleJoinRandomRoom(Peer& peer, const net::msg::JoinRandomRoom& m);
  void HandleSetRoomProperties(Peer& peer, Room& room, const net::msg::SetRoomProperties& m);
  void HandleSetPlayerProperties(Peer& peer, Room& room, const net::msg::SetPlayerProperties& m);
  void AnswerPropertiesSet(Peer& peer, net::Op op, bool applied);
  void HandleSetRoomFlags(Peer& peer, Room& room, const net::msg::SetRoomFlags& m);
  void HandleInstantiate(Peer& peer, Room& room, const net::msg::Instantiate& m);
  void HandleDestroy(Peer& peer, Room& room, const net::msg::Destroy& m);
  void HandleRpc(Peer& peer, Room& room, const net::msg::Rpc& m);
  void HandleRaiseEvent(Peer& peer, Room& room, const net::msg::RaiseEvent& m);
  void HandleStream(Peer& peer, Room& room, const net::msg::Stream& m);
  // RequestOwnership (newOwner: the requester) and TransferOwnership.
  void HandleOwnership(Peer& peer, Room& room, net::Op op, int32_t viewId, int32_t newOwner);
  void HandleFindFriends(Peer& peer, const net::msg::FindFriends& m);

  // ---- with a directory
  // A room process: checks the peer's redirect ticket for the room (`room` null: the ticket's
  // room, for a random join) and takes a guest's id from it; the room, or nothing once refused.
  std::optional<std::string> AdmitRedirect(Peer& peer, net::Op op, const std::string* room);
  // A lobby front: joins and creations answered with a redirect.
  void RedirectCreate(Peer& peer, const net::msg::CreateRoom& m);
  void RedirectJoin(Peer& peer, const net::msg::JoinRoom& m);
  void RedirectJoinRandom(Peer& peer, const net::msg::JoinRandomRoom& m);
  void SendRedirect(Peer& peer, net::Op op, const std::string& serverId, const std::string& room);
  // The least loaded live room process of the region, else of any region (counting the rooms
  // sent its way since the snapshot was read); null when there is none.
  const DirectoryServer* PlaceRoom(const std::string& region);
  void TakeDirectoryAnswers();
  // Sends lobby peers what changed in the listings since the last snapshot.
  void RefreshLobbyFromSnapshot();
  void PublishToDirectory();
  void PresenceChanged(const std::string& userId) {
    if (config_.directory && !userId.empty()) pendingPresence_.insert(userId);
  }

  void Join(Peer& peer, Room& room);
  void Leave(Peer& peer);
  void RemoveView(Room& room, int32_t viewId);
  View* FindView(Room& room, int32_t viewId);
  void ElectMaster(Room& room);
  // Moves the master role away from masters silent for masterTimeout.
  void CheckSilentMasters(double now);
  bool Heard(int32_t actor, const Room& room, double now) const;
  // Adds a buffered call to the room's cache; false (the sender dropped or refused) when over a bound.
  // `message` is the whole encoded message that joiners are sent.
  bool Cache(Peer& peer, Room& room, int32_t senderActor, int32_t viewId, net::Op op, std::span<const uint8_t> message,
             size_t bytes);
  void Uncache(Room& room, const std::function<bool(const CacheEntry&)>& drop);
  // Counts a wrong join secret; false when the peer was dropped for it.
  bool CountWrongSecret(Peer& peer);
  void Forget(Peer& peer);  // its place in the per-address counts
  void CloseRoom(Room& room);

  // Queues a message (a net::msg struct) to the peer, or to every actor of the room but one
  // (encoded once).
  template <class M>
  void Send(Peer& peer, net::Channel channel, const M& message);
  template <class M>
  void SendToActors(Room& room, int32_t exceptActor, net::Channel channel, const M& message);
  // Queues a message encoded beforehand (a whole message, length prefix included).
  void SendEncoded(Peer& peer, net::Channel channel, std::span<const uint8_t> message);
  // Counts a message queued to the peer and sends its packet once full.
  void Queued(Peer& peer, net::Channel channel);
  void SendEncodedToActors(Room& room, int32_t exceptActor, net::Channel channel, std::span<const uint8_t> message);
  void Fail(Peer& peer, net::Op op, net::ErrorCode code, const std::string& text);
  // Logs the reason, tells the peer, and closes its connection; the rest is untouched.
  void Drop(Peer& peer, net::ErrorCode code, const std::string& reason);
  void FlushPeer(Peer& peer);
  // Adds a message relayed within the room to its recording, if it has one.
  // `target`: the one actor it went to, 0 when it went to the room.
  void Record(Room& room, net::Channel channel, std::span<const uint8_t> message, int32_t target = 0);
  void StartRecording(Peer& creator, Room& room);
  void FlushRoomLists();

  net::Table RoomTable(const Room& room) const;
  net::Table ListingTable(const Room& room) const;
  net::Table PlayerTable(const Room& room, const Actor& actor) const;
  std::string PeerName(const Peer& peer) const;
  void Log(LogLevel level, const std::string& text) const;
  double Now() const { return link_.Now() - startTime_; }

  ServerConfig config_;
  net::ServerLink& link_;
  LogSink log_;
  LogLevel logLevel_;
  double startTime_;
  double nextRoomListTime_ = 0;
  double lastTimeoutScan_ = -1;
  bool outputPending_ = false;  // a message queued or a peer closing since the last flush
  std::map<net::PeerId, std::unique_ptr<Peer>> peers_;
  std::map<std::string, std::unique_ptr<Room>> rooms_;  // by partition key + name
  std::vector<Room*> roomOrder_;                        // creation order, for random joins
  std::set<std::string> pendingListings_;               // rooms whose listing changed
  std::map<std::string, int> peersPerAddress_;
  struct Attempts {
    int count = 0;
    double windowStart = 0;
  };
  std::map<std::string, Attempts> wrongSecrets_;  // by address
  uint64_t guestSerial_ = 0;
  uint64_t roomSerial_ = 0;
  ServerStats stats_;
  std::vector<net::Message> incoming_;  // decoding slots, reused for every packet
  std::vector<std::span<const uint8_t>> incomingArgs_;  // their encoded arguments in the packet
  std::span<const uint8_t> currentArgs_;                // those of the message being handled
  // With a directory: users whose presence changed; requests waiting for their answers (by
  // request number: the asking peer and what it asked); the lobby front's view of the listings.
  std::set<std::string> pendingPresence_;
  struct Pending {
    net::PeerId peer = 0;
    net::Op op = net::Op::FindFriends;
    std::string room, serverId;
  };
  std::map<uint64_t, Pending> pendingRequests_;
  uint64_t nextRequest_ = 1;
  std::shared_ptr<const DirectorySnapshot> snapshot_;
  std::map<std::string, std::map<std::string, net::Table>> listed_;  // partition -> room -> listing sent to the lobby
  struct Placement {
    std::string serverId;
    double at = 0;
  };
  std::vector<Placement> placements_;  // rooms sent to a process lately, not yet in a snapshot
  net::PacketWriter fanout_;            // a message encoded once for all its receivers
  const Peer* handling_ = nullptr;      // the peer whose message is being handled (a recording's sender)
};

}  // namespace room
