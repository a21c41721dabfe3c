/*
 * Runs the peers, rooms and lobby lists of a multiplayer server and relays messages among the
 * players of a room. OnPeerData decodes and rate-limits packets and gives each message to Handle,
 * whose handlers change the Room and queue output per peer. Service, which must be called
 * regularly, does the timed work, then flushes the queues and erases dropped peers; Drop itself
 * only marks them. Depending on the configuration the server stands alone, hosts rooms for players
 * sent with redirect tickets, or is the lobby front, which answers creations and joins with
 * redirects. The members fanout_, currentArgs_ and handling_ are scratch state reused from message
 * to message.
 */
#include "room/server.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <random>
#include <set>

#include "platform/net/room_tables.h"
#include "room/room_ticket.h"

namespace room {

using net::Channel;
using net::ErrorCode;
using net::Message;
using net::Op;
using net::Table;
using net::Value;
namespace msg = net::msg;

namespace {
constexpr size_t kMaxNameBytes = 128;
// Once a peer's queued bytes on a channel reach these sizes, Queued sends them at once instead of
// leaving them to the next Service pass.
constexpr size_t kReliableFlushBytes = 16 * 1024;
constexpr size_t kUnreliableFlushBytes = 1100;

// Compares secrets without stopping at the first difference.
bool SameSecret(const std::string& a, const std::string& b) {
  // A length mismatch is noted first, then the loop runs over the whole of `a` whatever it finds,
  // reading zeros past the end of `b`. Its length therefore depends on `a` alone, which the caller
  // sets to the room's own secret. Two empty strings are equal, so a room without a secret accepts
  // a join that gives none.
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ (i < b.size() ? b[i] : 0));
  return diff == 0;
}

// Control characters (newlines above all) written as escapes, so that a name cannot forge a
// log line.
std::string Escaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // The bytes must be read as unsigned: as a signed char, the bytes of a UTF-8 sequence would be
  // negative, compare below 0x20 and come out as escapes. As it is, bytes from 0x80 up pass
  // unchanged and accented names stay readable.
  for (unsigned char c : text) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20 || c == 0x7f) {
      // Four characters and the terminating zero, for example \x1b for the escape character.
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string GuestId(uint64_t serial) {
  // The serial keeps ids apart within one run of the process; the 32 random bits make a clash with
  // an earlier run or another process unlikely. Serial 7 might give "guest-7-0f3a91bc". The
  // longest form is 36 characters, so the buffer has room to spare.
  static std::mt19937_64 random{std::random_device{}()};
  char text[48];
  std::snprintf(text, sizeof text, "guest-%llu-%08llx", static_cast<unsigned long long>(serial),
                static_cast<unsigned long long>(random() & 0xffffffffu));
  return text;
}
}  // namespace

const char* LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Error: return "error";
    case LogLevel::Warning: return "warning";
    case LogLevel::Info: return "info";
    case LogLevel::Debug: return "debug";
  }
  // Reached only by a value outside the enumeration; the switch has no default, so compilers can
  // warn when a new level is not handled.
  return "info";
}

// A player's membership in one room. Nickname and user id are copies taken by Join, so a later
// SetNickname shows only from the next room on. The peer pointer does not own; it stays valid
// because Leave removes the actor before the peer is erased.
struct Server::Actor {
  int32_t number = 0;
  Peer* peer = nullptr;
  std::string nickname;
  std::string userId;
  Table props;
};

// What the server knows of a networked object. Owner and controller are separate because an object
// without an owner still needs someone to stream it, normally the master client. HandleStream
// accepts data from the controller alone.
struct Server::View {
  int32_t id = 0;
  int32_t creator = 0;     // actor that instantiated it (0 for scene objects)
  int32_t owner = 0;       // 0: no owner (scene and room objects until someone takes them)
  int32_t controller = 0;  // the actor that streams it
  bool instantiated = false;
};

// One buffered Instantiated or RpcCall message. The sender and view id are kept beside the bytes
// so that Uncache can pick entries by player or by object without decoding them.
struct Server::CacheEntry {
  int32_t senderActor;
  int32_t viewId;
  std::vector<uint8_t> message;  // encoded whole, as joiners get it
  size_t bytes;                  // its size as counted against the bounds
};

// Running totals of cached messages, kept for the room and for each sender, so that Cache can test
// its bounds without walking the cache.
struct CacheShare {
  size_t entries = 0;
  size_t bytes = 0;
};

// Owned by rooms_, with a plain pointer in roomOrder_ that CloseRoom must remove first. A room
// lives as long as it has actors: HandleCreateRoom joins the creator at once, and Leave closes the
// room with the last player.
struct Server::Room {
  std::string name;
  std::string partition;
  std::string key;
  int32_t maxPlayers = 0;
  bool open = true;
  bool visible = true;
  bool cleanupCacheOnLeave = true;
  bool publishUserId = false;
  std::vector<std::string> lobbyProperties;
  std::string secret;
  Table props;
  std::map<int32_t, Actor> actors;
  // Numbers grow and are not reused within a room, so a late message about a departed player
  // cannot hit a newcomer. They start at 1 because 0 stands for "nobody": no owner, no master, no
  // one to leave out of a broadcast.
  int32_t nextActor = 1;
  int32_t master = 0;
  // Objects by view id. Scene objects get their entry only when FindView is first asked for them.
  std::map<int32_t, View> views;
  std::vector<CacheEntry> cache;  // replayed in order to every joiner
  CacheShare cacheTotal;
  std::map<int32_t, CacheShare> cacheBySender;
  std::unique_ptr<recording::Writer> recorder;  // null: not recorded
  bool recordingFailed = false;                 // its write error has been logged
};

// One connection, from OnPeerConnected until it is erased by Service or OnPeerDisconnected. `room`
// and `actor` are set and cleared together by Join and Leave; outside a room they are null and 0.
struct Server::Peer {
  net::PeerId id = 0;
  bool hello = false;
  // Set by Drop. From then on its packets are ignored and no ordinary message is queued for it;
  // the next Service pass sends what is left and erases it.
  bool closing = false;
  bool signedIn = false;       // its user id came from a sign-in ticket
  std::string redirectTicket;  // the lobby front's, for the next join or creation
  std::string userId, nickname, region, appVersion, partition, address;
  int wrongSecrets = 0;
  bool inLobby = false;
  Room* room = nullptr;
  int32_t actor = 0;
  double lastHeard = 0;
  // The token bucket of OnPeerData: tokens left, and the time up to which they were refilled.
  double tokens = 0;
  double lastRefill = 0;
  // Pending output, indexed by the numeric value of Channel.
  net::PacketWriter out[2];
};

Server::Server(ServerConfig config, net::ServerLink& link, LogSink log, LogLevel logLevel)
    : config_(std::move(config)), link_(link), log_(std::move(log)), logLevel_(logLevel), startTime_(link.Now()) {
  // The member is tested, not the parameter, which has been moved from by now.
  if (!log_) {
    log_ = [](LogLevel level, const std::string& text) {
      std::cout << "[" << LogLevelName(level) << "] " << text << std::endl;
    };
  }
}

// Defined here because the nested types are complete only in this file, and destroying the
// unique_ptr members needs complete types.
Server::~Server() = default;

void Server::Log(LogLevel level, const std::string& text) const {
  // Levels are compared as numbers, so the enumeration must run from the most severe to the most
  // verbose. Escaping here covers names and reasons wherever the text was put together.
  if (level <= logLevel_) log_(level, Escaped(text));
}

std::string Server::PeerName(const Peer& peer) const {
  std::string name = "peer " + std::to_string(peer.id);
  if (!peer.nickname.empty()) name += " '" + peer.nickname + "'";
  return name;
}

ServerStats Server::stats() const {
  // Peers and rooms are counted live; a dropped peer still counts until Service erases it.
  ServerStats s = stats_;
  s.peers = peers_.size();
  s.rooms = rooms_.size();
  return s;
}

// ---------------------------------------------------------------- transport events

void Server::OnPeerConnected(net::PeerId id) {
  // A second report of a known id is ignored, so the existing peer keeps its state.
  if (peers_.count(id)) return;
  auto peer = std::make_unique<Peer>();
  peer->id = id;
  peer->lastHeard = peer->lastRefill = Now();
  // Starts with a full bucket, so the burst of messages after connecting is not refused.
  peer->tokens = config_.messageBurst;
  peer->address = link_.PeerAddress(id);
  Peer& p = *peer;
  // Registered before the limits are tested: a refused peer has to be in peers_ for Service to
  // flush the error message and then disconnect it.
  peers_[id] = std::move(peer);
  Log(LogLevel::Info, PeerName(p) + " connected" + (p.address.empty() ? "" : " from " + p.address));
  if (static_cast<int>(peers_.size()) > config_.maxPeers) {
    return Drop(p, ErrorCode::ServerFull, "the server has reached its limit of " + std::to_string(config_.maxPeers) + " peers");
  }
  if (!p.address.empty() && ++peersPerAddress_[p.address] > config_.maxPeersPerAddress) {
    Drop(p, ErrorCode::ServerFull,
         "address " + p.address + " has reached its limit of " + std::to_string(config_.maxPeersPerAddress) + " peers");
  }
}

void Server::Forget(Peer& peer) {
  auto it = peersPerAddress_.find(peer.address);
  if (it != peersPerAddress_.end() && --it->second <= 0) peersPerAddress_.erase(it);
  // With the address cleared, a second call finds no entry, because connections without an address
  // are not entered in the count.
  peer.address.clear();
}

void Server::OnPeerDisconnected(net::PeerId id) {
  auto it = peers_.find(id);
  if (it == peers_.end()) return;
  Log(LogLevel::Info, PeerName(*it->second) + " disconnected");
  // Leave comes first, while the peer is still whole: it tells the room and removes the actor that
  // points to this peer.
  Leave(*it->second);
  Forget(*it->second);
  // Copied because the erase destroys the peer. The presence change is noted after the erase, when
  // this connection can no longer be found under the id.
  const std::string userId = it->second->userId;
  peers_.erase(it);
  PresenceChanged(userId);
}

void Server::OnPeerData(net::PeerId id, Channel, std::span<const uint8_t> packet) {
  auto it = peers_.find(id);
  // The link may still deliver packets between Drop and the next Service pass; they are ignored.
  if (it == peers_.end() || it->second->closing) return;
  Peer& peer = *it->second;
  // Any packet counts as a sign of life, both for the timeout and for staying master client, even
  // before it is known to decode.
  peer.lastHeard = Now();
  size_t count = 0;
  // The packet is decoded whole before its first message is handled, so an undecodable packet
  // changes nothing. The schema is checked message by message further down, so there the earlier
  // messages of the packet have already taken effect.
  if (auto decoded = net::DecodePacket(packet, config_.limits, incoming_, count, &incomingArgs_); !decoded) {
    const std::string& reason = decoded.error().reason;
    // The error code is chosen by the wording of the decoder's reason, so this phrase has to
    // change together with the decoder's text.
    bool tooLarge = reason.find("over the limit") != std::string::npos;
    Drop(peer, tooLarge ? ErrorCode::MessageTooLarge : ErrorCode::MalformedMessage, reason);
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    const Message& message = incoming_[i];
    if (auto fits = net::CheckSchema(message, net::Direction::ToServer); !fits) {
      Drop(peer, ErrorCode::MalformedMessage, fits.error());
      return;
    }
    // Token bucket: sustained rate with room for bursts.
    double now = Now();
    // Refilled by the time passed and capped at the burst. With 50 messages per second and a burst
    // of 100, a peer with 20 tokens left has 70 one second later and 100, not 120, after two
    // seconds. Each message costs one token, and a peer with less than one is dropped.
    peer.tokens = std::min(config_.messageBurst, peer.tokens + (now - peer.lastRefill) * config_.messagesPerSecond);
    peer.lastRefill = now;
    if (peer.tokens < 1) {
      Drop(peer, ErrorCode::RateLimited,
           "more than " + std::to_string(static_cast<int>(config_.messagesPerSecond)) + " messages per second");
      return;
    }
    peer.tokens -= 1;
    ++stats_.messagesIn;
    // The message's encoded arguments: HandleStream relays them as they are, and their size is
    // what the replay cache counts. They belong to this message alone.
    currentArgs_ = incomingArgs_[i];
    // Record reads this to note which actor caused the messages sent meanwhile; it is null when
    // Service is the cause.
    handling_ = &peer;
    Handle(peer, message);
    handling_ = nullptr;
    // The handler may have dropped the peer. The rest of the packet must then not be handled.
    if (peer.closing) return;
  }
}

void Server::Service() {
  // Order matters here: timeouts, directory answers and room lists queue messages, so the flush
  // comes last and sends them in the same pass.
  double now = Now();
  // Service runs after every batch of deliveries, often several times at one clock reading;
  // a second scan at the same time would find no one new (hearing a peer only delays its
  // timeout), so the peers are scanned once per clock reading.
  std::vector<Peer*> silent;
  const bool scan = now != lastTimeoutScan_;
  if (scan) {
    // Drop does not erase from peers_, so the silent ones stay valid until the flush loop at the
    // end.
    lastTimeoutScan_ = now;
    for (auto& [id, peer] : peers_) {
      if (!peer->closing && now - peer->lastHeard > config_.peerTimeout) silent.push_back(peer.get());
    }
  }
  for (Peer* peer : silent) {
    Log(LogLevel::Info, PeerName(*peer) + " timed out after " + std::to_string(config_.peerTimeout) + " s of silence");
    Drop(*peer, ErrorCode::Timeout, "no message for " + std::to_string(config_.peerTimeout) + " s");
  }
  if (scan) {
    CheckSilentMasters(now);
    // A window runs from the first wrong secret, not the latest, so the block on an address ends
    // at a fixed time however often it tries.
    std::erase_if(wrongSecrets_, [&](const auto& entry) { return now - entry.second.windowStart > config_.wrongSecretWindow; });
  }
  if (config_.directory) TakeDirectoryAnswers();
  if (config_.lobbyFront) RefreshLobbyFromSnapshot();
  // Listing changes are gathered in pendingListings_ and sent at this interval, so a room that
  // changes ten times in between costs each lobby peer one entry.
  if (now >= nextRoomListTime_) {
    FlushRoomLists();
    nextRoomListTime_ = now + config_.roomListInterval;
  }
  for (Room* room : roomOrder_) {
    if (!room->recorder) continue;
    room->recorder->Tick(now);
    // A failing recording (a full disk) is told once; the room plays on.
    if (!room->recordingFailed && !room->recorder->error().empty()) {
      // Set once, so the error is not logged again on every pass or by CloseRoom.
      room->recordingFailed = true;
      Log(LogLevel::Error, "room '" + room->name + "': " + room->recorder->error());
    }
  }
  // Only when something was queued or a peer is closing since the last pass.
  if (!outputPending_) return;
  outputPending_ = false;
  for (auto it = peers_.begin(); it != peers_.end();) {
    // Flushed before the disconnect, so that a dropped peer still gets the Error message that Drop
    // queued.
    FlushPeer(*it->second);
    if (it->second->closing) {
      link_.Disconnect(it->first);
      Forget(*it->second);
      const std::string userId = it->second->userId;
      // erase returns the next iterator, which keeps the loop going; the user id was copied above
      // because the peer is gone after this line.
      it = peers_.erase(it);
      PresenceChanged(userId);
    } else {
      ++it;
    }
  }
}

// ---------------------------------------------------------------- output

template <class M>
void Server::Send(Peer& peer, Channel channel, const M& message) {
  static_assert(M::kDirection == net::Direction::ToClient);
  // Only Error may still go to a closing peer. Broadcasts and handlers need no check of their own.
  if (peer.closing && M::kOp != Op::Error) return;
  net::Write(peer.out[static_cast<int>(channel)], message);
  Queued(peer, channel);
}

template <class M>
void Server::SendToActors(Room& room, int32_t exceptActor, Channel channel, const M& message) {
  static_assert(M::kDirection == net::Direction::ToClient);
  // Encoded once, copied to every receiver.
  fanout_.Clear();
  // fanout_ is one buffer for all broadcasts, so a span of its bytes holds only until the next
  // SendToActors or encoding handler. Code that goes on using such a span must not broadcast
  // anything else in between.
  net::Write(fanout_, message);
  SendEncodedToActors(room, exceptActor, channel, fanout_.bytes());
}

void Server::SendEncoded(Peer& peer, Channel channel, std::span<const uint8_t> message) {
  if (peer.closing) return;
  peer.out[static_cast<int>(channel)].Append(message);
  Queued(peer, channel);
}

void Server::Queued(Peer& peer, Channel channel) {
  ++stats_.messagesOut;
  // Without this flag Service would skip its flush loop and the message would wait for some later
  // output.
  outputPending_ = true;
  auto& writer = peer.out[static_cast<int>(channel)];
  size_t limit = channel == Channel::Reliable ? kReliableFlushBytes : kUnreliableFlushBytes;
  // Tested after the append, so a packet can pass the limit by almost one message: 1000 unreliable
  // bytes plus a message of 300 leave as one packet of 1300.
  if (writer.size() >= limit) link_.Send(peer.id, channel, writer.Take(link_.SpareBuffer()));
}

void Server::FlushPeer(Peer& peer) {
  // Relies on Channel having just the values 0 and 1, the same ones that index `out`.
  for (int c = 0; c < 2; ++c) {
    if (!peer.out[c].empty()) link_.Send(peer.id, static_cast<Channel>(c), peer.out[c].Take(link_.SpareBuffer()));
  }
}

void Server::SendEncodedToActors(Room& room, int32_t exceptActor, Channel channel, std::span<const uint8_t> message) {
  // Recorded once per broadcast, not once per receiver, and even if no one but the excepted actor
  // is in the room. An exceptActor of 0 leaves no one out, since actor numbers start at 1.
  Record(room, channel, message);
  for (auto& [number, actor] : room.actors) {
    if (number != exceptActor) SendEncoded(*actor.peer, channel, message);
  }
}

void Server::Record(Room& room, Channel channel, std::span<const uint8_t> message, int32_t target) {
  if (!room.recorder) return;
  // `target` names the one receiver of a directed message, so that the recording can tell it from
  // a broadcast. The sender is 0 outside a handler, and also while a player leaves, because Leave
  // clears his number before it sends.
  room.recorder->Add(Now(), handling_ ? handling_->actor : 0, channel, message, target);
}

void Server::StartRecording(Peer& creator, Room& room) {
  // Runs before the creator joins, so that his own PlayerEntered message is already recorded.
  if (!config_.recordRoom) return;
  recording::Header header;
  header.gameVersion = creator.appVersion;
  header.roomName = room.name;
  if (room.props.Has(config_.mapProperty) && room.props.Get(config_.mapProperty).is(net::ValueType::String))
    header.map = room.props.Get(config_.mapProperty).AsString();
  header.startedAt = static_cast<int64_t>(std::time(nullptr));
  // The room as its creator is about to be told it: the creator is the master.
  header.settings = net::RoomStateTable({room.name, room.maxPlayers, room.open, room.visible, room.nextActor,
                                         room.cleanupCacheOnLeave, room.lobbyProperties, room.props});
  header.serverTime = Now();
  room.recorder = config_.recordRoom(header);
  // The callback may return null, and the room then plays unrecorded; the other uses of the
  // recorder test for that.
  if (room.recorder) Log(LogLevel::Info, "room '" + room.name + "' is recorded to " + room.recorder->path().string());
}

void Server::Fail(Peer& peer, Op op, ErrorCode code, const std::string& text) {
  // A lost compare-and-set race is part of normal play (the caller retries): not a warning.
  const LogLevel level = code == ErrorCode::PropertiesMismatch ? LogLevel::Info : LogLevel::Warning;
  Log(level, PeerName(peer) + ": " + net::OpName(static_cast<uint8_t>(op)) + " refused (" +
                 net::ErrorCodeName(code) + "): " + text);
  Send(peer, Channel::Reliable, msg::OperationFailed{static_cast<uint8_t>(op), static_cast<int32_t>(code), text});
}

void Server::Drop(Peer& peer, ErrorCode code, const std::string& reason) {
  // Makes a second call harmless: the first reason is the one the peer gets.
  if (peer.closing) return;
  Log(LogLevel::Warning, PeerName(peer) + " disconnected (" + net::ErrorCodeName(code) + "): " + reason);
  // Leave runs while the peer is intact, so the others in the room are told at once rather than at
  // the next Service pass. If the peer was alone in its room, the room is destroyed here, and a
  // caller holding a reference to it must not use it afterwards.
  Leave(peer);
  // What was still queued is thrown away, so the Error is the next thing the peer receives.
  peer.out[0].Take();
  peer.out[1].Take();
  Send(peer, Channel::Reliable, msg::Error{static_cast<int32_t>(code), reason});
  // The Peer object itself stays until Service erases it, so callers may still read it, as
  // OnPeerData does.
  peer.closing = true;
  outputPending_ = true;
  ++stats_.peersDropped;
}

// ---------------------------------------------------------------- dispatch

void Server::Handle(Peer& peer, const Message& m) {
  // Pings are answered even before Hello, so a client can measure time and stay alive while it
  // connects.
  if (m.op == Op::Ping) {
    Send(peer, Channel::Reliable, msg::Pong{msg::Ping::Read(m).clientTime, Now()});
    return;
  }
  if (m.op == Op::Hello) {
    HandleHello(peer, msg::Hello::Read(m));
    return;
  }
  // Everything below relies on the user id and partition that Hello sets.
  if (!peer.hello) {
    Drop(peer, ErrorCode::NotAllowed, std::string(net::OpName(static_cast<uint8_t>(m.op))) + " before Hello");
    return;
  }
  // Operations that need no room come first; whatever this switch does not know falls through to
  // the room check.
  switch (m.op) {
    case Op::JoinLobby: HandleJoinLobby(peer); return;
    case Op::LeaveLobby: peer.inLobby = false; return;
    case Op::CreateRoom: HandleCreateRoom(peer, msg::CreateRoom::Read(m)); return;
    case Op::JoinRoom: HandleJoinRoom(peer, msg::JoinRoom::Read(m)); return;
    case Op::JoinRandomRoom: HandleJoinRandomRoom(peer, msg::JoinRandomRoom::Read(m)); return;
    case Op::SetNickname: {
      const auto set = msg::SetNickname::Read(m);
      if (set.nickname.size() > kMaxNameBytes) return Fail(peer, m.op, ErrorCode::InvalidArguments, "nickname too long");
      peer.nickname = set.nickname;
      return;
    }
    case Op::FindFriends: HandleFindFriends(peer, msg::FindFriends::Read(m)); return;
    case Op::Redirected: {
      const auto redirected = msg::Redirected::Read(m);
      // Four names' length, 512 bytes, holds the longest ticket the lobby front makes for names
      // within the limit: 10 digits of expiry, 64 of MAC, one kind letter, 256 hex digits for a
      // 128-byte room name, a 128-byte user id and 4 dots make 463.
      if (redirected.ticket.size() > 4 * kMaxNameBytes) return Fail(peer, m.op, ErrorCode::InvalidArguments, "redirect ticket too long");
      // Only stored. AdmitRedirect checks it with the next creation or join, so the client has to
      // send it before that request.
      peer.redirectTicket = redirected.ticket;
      return;
    }
    default: break;
  }
  if (!peer.room) {
    // Streams may still be in flight after a leave; everything else is the caller's mistake.
    if (m.op != Op::Stream) Fail(peer, m.op, ErrorCode::NotInRoom, "not in a room");
    return;
  }
  Room& room = *peer.room;
  switch (m.op) {
    case Op::LeaveRoom:
      Leave(peer);
      Send(peer, Channel::Reliable, msg::LeftRoom{});
      return;
    case Op::SetRoomProperties: HandleSetRoomProperties(peer, room, msg::SetRoomProperties::Read(m)); return;
    case Op::SetPlayerProperties: HandleSetPlayerProperties(peer, room, msg::SetPlayerProperties::Read(m)); return;
    case Op::SetRoomFlags: HandleSetRoomFlags(peer, room, msg::SetRoomFlags::Read(m)); return;
    case Op::Instantiate: HandleInstantiate(peer, room, msg::Instantiate::Read(m)); return;
    case Op::Destroy: HandleDestroy(peer, room, msg::Destroy::Read(m)); return;
    case Op::Rpc: HandleRpc(peer, room, msg::Rpc::Read(m)); return;
    case Op::RaiseEvent: HandleRaiseEvent(peer, room, msg::RaiseEvent::Read(m)); return;
    case Op::Stream: HandleStream(peer, room, msg::Stream::Read(m)); return;
    // A request is a change of ownership to the sender himself, hence peer.actor as the new owner.
    case Op::RequestOwnership: HandleOwnership(peer, room, m.op, msg::RequestOwnership::Read(m).viewId, peer.actor); return;
    case Op::TransferOwnership: {
      const auto transfer = msg::TransferOwnership::Read(m);
      HandleOwnership(peer, room, m.op, transfer.viewId, transfer.owner);
      return;
    }
    default: Drop(peer, ErrorCode::MalformedMessage, "unexpected operation"); return;
  }
}

// ---------------------------------------------------------------- connection and lobby

void Server::HandleHello(Peer& peer, const msg::Hello& m) {
  // Partition and user id stay fixed after the first Hello, apart from the guest id that
  // AdmitRedirect may replace.
  if (peer.hello) return Drop(peer, ErrorCode::NotAllowed, "second Hello");
  if (m.protocol != net::kProtocolVersion) {
    return Drop(peer, ErrorCode::VersionMismatch,
                "protocol " + std::to_string(m.protocol) + ", this server speaks " + std::to_string(net::kProtocolVersion));
  }
  const std::string& region = m.region;
  // An empty list of regions accepts whatever region the client names.
  if (!config_.regions.empty() && std::find(config_.regions.begin(), config_.regions.end(), region) == config_.regions.end()) {
    return Drop(peer, ErrorCode::UnknownRegion, "unknown region '" + region + "'");
  }
  if (m.appVersion.size() > kMaxNameBytes || m.userId.size() > kMaxNameBytes || m.nickname.size() > kMaxNameBytes) {
    return Drop(peer, ErrorCode::InvalidArguments, "version, user id or nickname longer than 128 bytes");
  }
  // The user id comes from a ticket the backend signed; a guest (no ticket) gets a fresh one,
  // so that no connection can take another player's id.
  const std::string& ticket = m.ticket;
  std::string userId;
  if (!ticket.empty()) {
    std::string reason;
    auto checked = config_.ticketKey.empty() ? std::nullopt : CheckTicket(config_.ticketKey, ticket, UnixNow(), reason);
    // CheckTicket was not called in this case and has given no reason. A ticket is refused rather
    // than ignored here, so a player with an account does not end up as a guest unawares.
    if (config_.ticketKey.empty()) reason = "this server takes no sign-in tickets (no ticket key set)";
    if (!checked || checked->size() > kMaxNameBytes) {
      return Drop(peer, ErrorCode::InvalidTicket, "sign-in ticket refused: " + (checked ? "user id too long" : reason));
    }
    userId = *checked;
  } else {
    // The user id the client names in its Hello is only checked for length; it is not used.
    userId = GuestId(++guestSerial_);
  }
  peer.hello = true;
  peer.signedIn = !ticket.empty();
  peer.appVersion = m.appVersion;
  peer.userId = userId;
  PresenceChanged(userId);
  peer.nickname = m.nickname;
  peer.region = region;
  // Rooms and lobby lists are kept apart by region and version: "eu/1.4" and "eu/1.5" see none of
  // each other's rooms, even under the same name.
  peer.partition = region + "/" + peer.appVersion;
  Log(LogLevel::Info, PeerName(peer) + (ticket.empty() ? " connected as guest '" : " signed in: user '") + peer.userId +
                          "', region '" + region + "', version '" + peer.appVersion + "'");
  // Tells the client its id, which a guest cannot know beforehand.
  Send(peer, Channel::Reliable, msg::Welcome{Now(), region, peer.userId});
}

void Server::HandleJoinLobby(Peer& peer) {
  if (peer.room) return Fail(peer, Op::JoinLobby, ErrorCode::AlreadyInRoom, "in a room");
  peer.inLobby = true;
  Send(peer, Channel::Reliable, msg::JoinedLobby{});
  // The full list, marked by the `true` in the message; later lists carry only changes. Closed
  // rooms are included, hidden ones are not. The lobby front takes its entries from listed_, the
  // state on which its next changes are computed.
  std::vector<Value> entries;
  if (config_.lobbyFront) {
    for (const auto& [name, listing] : listed_[peer.partition]) entries.emplace_back(listing);
  }
  for (Room* room : roomOrder_) {
    if (room->partition == peer.partition && room->visible) entries.emplace_back(ListingTable(*room));
  }
  Send(peer, Channel::Reliable, msg::RoomList{true, entries});
}

void Server::HandleFindFriends(Peer& peer, const msg::FindFriends& m) {
  if (config_.directory) {
    // Friends may be on any process: the directory knows.
    const uint64_t request = nextRequest_++;
    // The peer is kept by id, not by pointer, since it may be gone when the answer arrives.
    // TakeDirectoryAnswers then sends the FriendList.
    pendingRequests_[request] = {peer.id, Op::FindFriends, {}, {}};
    config_.directory->LookUpFriends(request, m.userIds);
    return;
  }
  std::vector<Value> entries;
  for (const std::string& userId : m.userIds) {
    const Peer* found = nullptr;
    for (const auto& [id, other] : peers_) {
      if (other->hello && !other->closing && !userId.empty() && other->userId == userId) {
        // Of several connections with one user id, one that is in a room is preferred, because it
        // can say where the friend plays.
        if (!found || other->room) found = other.get();
      }
    }
    // Only what the lobby lists: the name of a visible room, never of a hidden one.
    const bool listed = found && found->room && found->room->visible;
    // One entry for each id asked, in the same order, also for friends who are offline. A friend
    // in a hidden room shows as online without a room name.
    entries.emplace_back(net::FriendTable({userId, found != nullptr, listed ? found->room->name : std::string()}));
  }
  Send(peer, Channel::Reliable, msg::FriendList{entries});
}

// ---------------------------------------------------------------- rooms

void Server::HandleCreateRoom(Peer& peer, const msg::CreateRoom& m) {
  if (peer.room) return Fail(peer, m.kOp, ErrorCode::AlreadyInRoom, "already in room '" + peer.room->name + "'");
  std::string name = m.name;
  if (name.size() > kMaxNameBytes) return Fail(peer, m.kOp, ErrorCode::InvalidArguments, "room name too long");
  if (config_.lobbyFront) return RedirectCreate(peer, m);
  // This uses up the redirect ticket. If a later check refuses the creation, the player needs a
  // new one from the lobby front.
  if (!AdmitRedirect(peer, m.kOp, &name)) return;
  if (name.empty()) name = "room-" + std::to_string(++roomSerial_);
  // The same name may exist once per partition. FlushRoomLists and PublishToDirectory split keys
  // at this separator, so its form must not change in one place only.
  std::string key = peer.partition + '\x1f' + name;
  if (rooms_.count(key)) return Fail(peer, m.kOp, ErrorCode::RoomExists, "a room named '" + name + "' exists");
  if (static_cast<int>(rooms_.size()) >= config_.maxRooms) {
    return Fail(peer, m.kOp, ErrorCode::TooManyRooms, "the server holds its limit of " + std::to_string(config_.maxRooms) + " rooms");
  }
  const net::RoomOptions options = net::ReadRoomOptions(m.options);
  const int32_t maxPlayers = options.maxPlayers;
  if (maxPlayers < 0 || maxPlayers > config_.maxPlayersPerRoom) {
    return Fail(peer, m.kOp, ErrorCode::InvalidArguments,
                "maxPlayers " + std::to_string(maxPlayers) + " outside 0.." + std::to_string(config_.maxPlayersPerRoom));
  }
  auto room = std::make_unique<Room>();
  room->name = name;
  room->partition = peer.partition;
  room->key = key;
  // 0 asks for the server's limit: with a limit of 16, 0 becomes 16, 8 stays 8, and 17 was refused
  // above.
  room->maxPlayers = maxPlayers == 0 ? config_.maxPlayersPerRoom : maxPlayers;
  room->open = options.isOpen;
  room->visible = options.isVisible;
  room->cleanupCacheOnLeave = options.cleanupCacheOnLeave;
  room->publishUserId = options.publishUserId;
  room->lobbyProperties = options.customRoomPropertiesForLobby;
  room->secret = options.joinSecret;
  room->props.Merge(m.props);
  // Taken before the unique_ptr moves into rooms_; the Room itself does not move, so this
  // reference and the pointer in roomOrder_ stay valid.
  Room& r = *room;
  roomOrder_.push_back(room.get());
  rooms_[key] = std::move(room);
  Log(LogLevel::Info, "room '" + name + "' created in " + r.partition + " by " + PeerName(peer) + " (max " +
                          std::to_string(r.maxPlayers) + (r.secret.empty() ? "" : ", with join secret") + ")");
  StartRecording(peer, r);
  Join(peer, r);
}

void Server::HandleJoinRoom(Peer& peer, const msg::JoinRoom& m) {
  if (peer.room) return Fail(peer, m.kOp, ErrorCode::AlreadyInRoom, "already in room '" + peer.room->name + "'");
  if (config_.lobbyFront) return RedirectJoin(peer, m);
  if (!AdmitRedirect(peer, m.kOp, &m.name)) return;
  auto it = rooms_.find(peer.partition + '\x1f' + m.name);
  if (it == rooms_.end()) return Fail(peer, m.kOp, ErrorCode::RoomNotFound, "no room named '" + m.name + "'");
  Room& room = *it->second;
  if (!room.open) return Fail(peer, m.kOp, ErrorCode::RoomClosed, "room '" + room.name + "' is closed");
  if (static_cast<int32_t>(room.actors.size()) >= room.maxPlayers) {
    return Fail(peer, m.kOp, ErrorCode::RoomFull, "room '" + room.name + "' is full");
  }
  if (!room.secret.empty()) {
    // Tested before the secret is compared: a blocked address is refused even with the right
    // secret and so learns nothing from trying.
    auto attempts = wrongSecrets_.find(peer.address);
    if (attempts != wrongSecrets_.end() && attempts->second.count >= config_.wrongSecretsPerAddress) {
      const double wait = attempts->second.windowStart + config_.wrongSecretWindow - Now();
      return Fail(peer, m.kOp, ErrorCode::TooManyAttempts,
                  "too many wrong join secrets from " + peer.address + "; try again in " +
                      std::to_string(static_cast<int>(std::ceil(std::max(wait, 1.0)))) + " s");
    }
  }
  if (!SameSecret(room.secret, m.secret)) {
    // False means the peer has been dropped and already has its error, so there is nothing more to
    // answer.
    if (!CountWrongSecret(peer)) return;
    return Fail(peer, m.kOp, ErrorCode::WrongSecret, "wrong join secret for room '" + room.name + "'");
  }
  Join(peer, room);
}

bool Server::CountWrongSecret(Peer& peer) {
  // Two counts are kept. The one by address survives a reconnect and blocks joins to rooms with a
  // secret for a while; the one by peer lasts as long as the connection and ends it. A connection
  // without an address has only the second.
  if (!peer.address.empty()) {
    Attempts& attempts = wrongSecrets_[peer.address];
    if (attempts.count == 0) attempts.windowStart = Now();
    ++attempts.count;
  }
  if (++peer.wrongSecrets >= config_.wrongSecretsPerPeer) {
    Drop(peer, ErrorCode::TooManyAttempts, std::to_string(peer.wrongSecrets) + " wrong join secrets");
    return false;
  }
  return true;
}

void Server::HandleJoinRandomRoom(Peer& peer, const msg::JoinRandomRoom& m) {
  if (peer.room) return Fail(peer, m.kOp, ErrorCode::AlreadyInRoom, "already in room '" + peer.room->name + "'");
  if (config_.lobbyFront) return RedirectJoinRandom(peer, m);
  // Sent here by the lobby front: only the room it chose.
  std::optional<std::string> only;
  // With a directory the ticket names the room. The search below is then narrowed to it but still
  // checks everything, since the room may have filled or closed since the lobby front chose it.
  if (config_.directory && !(only = AdmitRedirect(peer, m.kOp, nullptr))) return;
  for (Room* room : roomOrder_) {
    if (only && room->name != *only) continue;
    // Rooms with a join secret are skipped, as a random join gives none.
    if (room->partition != peer.partition || !room->open || !room->visible || !room->secret.empty()) continue;
    if (static_cast<int32_t>(room->actors.size()) >= room->maxPlayers) continue;
    if (m.maxPlayers != 0 && room->maxPlayers != m.maxPlayers) continue;
    if (!room->props.Matches(m.expected)) continue;
    // roomOrder_ is in order of creation, so the oldest matching room fills first.
    return Join(peer, *room);
  }
  Fail(peer, m.kOp, ErrorCode::NoRandomMatch, "no open room matches");
}

void Server::Join(Peer& peer, Room& room) {
  // Callers have checked space, secret and openness; from here on nothing refuses. The reference
  // to the map element stays valid while other actors come and go.
  Actor& actor = room.actors[room.nextActor];
  actor.number = room.nextActor++;
  actor.peer = &peer;
  actor.nickname = peer.nickname;
  actor.userId = peer.userId;
  peer.room = &room;
  peer.actor = actor.number;
  peer.inLobby = false;
  // The first to enter a new room, its creator, becomes the master client.
  if (room.master == 0) room.master = actor.number;
  PresenceChanged(peer.userId);
  Log(LogLevel::Info, PeerName(peer) + " joined room '" + room.name + "' as actor " + std::to_string(actor.number));

  std::vector<Value> players;
  // The joiner's own entry is in this list, since he was added above.
  for (const auto& [number, a] : room.actors) players.emplace_back(PlayerTable(room, a));
  Send(peer, Channel::Reliable, msg::JoinedRoom{actor.number, RoomTable(room), players});
  // Replayed in the order cached, after the room state, so an object's instantiation arrives
  // before the buffered calls on it. Each message keeps the server time of its first sending.
  for (const CacheEntry& entry : room.cache) SendEncoded(peer, Channel::Reliable, entry.message);
  // Ownership moved since the objects were created; the joiner learns where it stands now.
  for (const auto& [id, view] : room.views) Send(peer, Channel::Reliable, msg::OwnerChanged{id, view.owner, view.controller});
  // Sent last and only to the others; the joiner has already found himself in the player list.
  SendToActors(room, actor.number, Channel::Reliable, msg::PlayerEntered{PlayerTable(room, actor)});
  pendingListings_.insert(room.key);
}

void Server::Leave(Peer& peer) {
  if (!peer.room) return;
  Room& room = *peer.room;
  int32_t number = peer.actor;
  // Cleared before anything is sent, and the actor erased, so the messages below reach only those
  // who stay.
  peer.room = nullptr;
  peer.actor = 0;
  room.actors.erase(number);
  PresenceChanged(peer.userId);
  Log(LogLevel::Info, PeerName(peer) + " left room '" + room.name + "' (actor " + std::to_string(number) + ")");
  // CloseRoom destroys the room, so `room` must not be touched after it.
  if (room.actors.empty()) return CloseRoom(room);

  SendToActors(room, 0, Channel::Reliable, msg::PlayerLeft{number, false});
  // Before the objects are handed over: the loop at the end gives them to room.master, which must
  // no longer be the one who left.
  if (room.master == number) ElectMaster(room);
  if (room.cleanupCacheOnLeave) {
    // The ids are gathered first because RemoveView erases from the map this loop walks.
    std::vector<int32_t> created;
    for (const auto& [id, view] : room.views) {
      // Room objects stay: they outlive their creator.
      if (view.instantiated && view.creator == number && id >= net::kViewIdsPerActor) created.push_back(id);
    }
    for (int32_t id : created) {
      RemoveView(room, id);
      SendToActors(room, 0, Channel::Reliable, msg::Destroyed{id});
    }
    // Takes what RemoveView left: the player's buffered calls on objects that are not his own.
    Uncache(room, [number](const CacheEntry& e) { return e.senderActor == number; });
  }
  // Objects that stay behind are controlled by the master client until someone takes them.
  for (auto& [id, view] : room.views) {
    // Covers objects the leaver controlled but that were not removed, such as scene objects he had
    // taken, or his own in a room without cleanup. Ownerless ones moved in ElectMaster if he was
    // master.
    if (view.controller == number) {
      view.controller = room.master;
      SendToActors(room, 0, Channel::Reliable, msg::OwnerChanged{id, view.owner, view.controller});
    }
  }
  pendingListings_.insert(room.key);
}

void Server::ElectMaster(Room& room) {
  // The next active player by actor number after the old master, wrapping to the lowest;
  // players heard lately come first, so that the role does not land on another silent one.
  const int32_t previous = room.master;
  const double now = Now();
  // With actors 2, 5, 7 and 9 and master 5, the order is 7, 9, 2. 7 is the fallback; if it is
  // silent and 9 was heard lately, 9 is chosen. If the old master has already left, upper_bound
  // still starts at the next higher number.
  auto next = room.actors.upper_bound(previous);
  int32_t chosen = 0;
  for (size_t i = 0; i < room.actors.size(); ++i, ++next) {
    // Wraps before the element is read. The loop visits each actor once and ends even if no one
    // was heard lately.
    if (next == room.actors.end()) next = room.actors.begin();
    if (!chosen) chosen = next->first;
    if (next->first != previous && Heard(next->first, room, now)) {
      chosen = next->first;
      break;
    }
  }
  // Happens only when the old master is alone in the room or the room is empty, because any other
  // actor would have been the fallback.
  if (!chosen || chosen == previous) return;
  room.master = chosen;
  // Objects without an owner follow the master, as every client moves them itself.
  for (auto& [id, view] : room.views) {
    if (view.owner == 0 && view.controller == previous) view.controller = chosen;
  }
  Log(LogLevel::Info, "room '" + room.name + "': master client is now actor " + std::to_string(room.master));
  SendToActors(room, 0, Channel::Reliable, msg::MasterChanged{room.master});
}

bool Server::Heard(int32_t actor, const Room& room, double now) const {
  auto it = room.actors.find(actor);
  // A peer that is being dropped counts as silent, so it cannot become master in its last moments.
  return it != room.actors.end() && !it->second.peer->closing && now - it->second.peer->lastHeard <= config_.masterTimeout;
}

void Server::CheckSilentMasters(double now) {
  for (Room* room : roomOrder_) {
    if (room->actors.size() < 2 || Heard(room->master, *room, now)) continue;
    const int32_t silent = room->master;
    const bool anotherHeard = std::any_of(room->actors.begin(), room->actors.end(),
                                          [&](const auto& a) { return a.first != silent && Heard(a.first, *room, now); });
    // Without this test, a room in which everyone is silent would change its master on every scan,
    // since ElectMaster falls back to a silent player.
    if (!anotherHeard) continue;
    ElectMaster(*room);
    if (room->master != silent) {
      Log(LogLevel::Info, "room '" + room->name + "': actor " + std::to_string(silent) + " silent for " +
                              std::to_string(config_.masterTimeout) + " s, no longer the master client");
    }
  }
}

void Server::CloseRoom(Room& room) {
  Log(LogLevel::Info, "room '" + room.name + "' closed (empty)");
  if (room.recorder) {
    room.recorder->Finish(Now());
    if (!room.recordingFailed && !room.recorder->error().empty()) Log(LogLevel::Error, room.recorder->error());
  }
  // The key outlives the room in this set. FlushRoomLists finds no room under it and tells the
  // lobby that the room is gone.
  pendingListings_.insert(room.key);
  // The plain pointer goes first; the next line destroys the room it points to.
  std::erase(roomOrder_, &room);
  rooms_.erase(room.key);
}

// ---------------------------------------------------------------- properties and flags

void Server::HandleSetRoomProperties(Peer& peer, Room& room, const msg::SetRoomProperties& m) {
  const bool compareAndSet = m.expected != nullptr;
  // One forbidden key refuses the whole update, before any value is written. The master may write
  // every key, with or without expected values.
  if (peer.actor != room.master) {
    // Other players write only the shared keys, and only as a compare-and-set.
    for (const auto& [key, value] : m.props) {
      const bool shared = std::find(config_.sharedRoomKeys.begin(), config_.sharedRoomKeys.end(), key) != config_.sharedRoomKeys.end();
      if (!shared || !compareAndSet) {
        Fail(peer, m.kOp, ErrorCode::NotAllowed,
             shared ? "room property '" + key + "' is written by other players only with expected values"
                    : "only the master client writes room property '" + key + "'");
        // A compare-and-set gets its PropertiesSet answer on each path, refused or applied, so its
        // caller is not left waiting. A plain write that is refused gets only the failure.
        if (compareAndSet) AnswerPropertiesSet(peer, m.kOp, false);
        return;
      }
    }
  }
  if (!net::ApplyPropertyUpdate(room.props, m.props, m.expected)) {
    Fail(peer, m.kOp, ErrorCode::PropertiesMismatch, net::kRoomPropertiesMismatch);
    return AnswerPropertiesSet(peer, m.kOp, false);
  }
  // Goes to the sender as well: exceptActor is 0.
  SendToActors(room, 0, Channel::Reliable, msg::RoomPropertiesChanged{peer.actor, m.props});
  if (compareAndSet) AnswerPropertiesSet(peer, m.kOp, true);
  for (const auto& [key, value] : m.props) {
    // Only properties the room lists for the lobby make its listing stale; the others change
    // without lobby traffic.
    if (std::find(room.lobbyProperties.begin(), room.lobbyProperties.end(), key) != room.lobbyProperties.end()) {
      pendingListings_.insert(room.key);
    }
  }
}

void Server::HandleSetPlayerProperties(Peer& peer, Room& room, const msg::SetPlayerProperties& m) {
  const bool compareAndSet = m.expected != nullptr;
  // Not even the master client writes another player's properties.
  if (m.actor != peer.actor) {
    Fail(peer, m.kOp, ErrorCode::NotAllowed, "a player writes only his own properties, not player " + std::to_string(m.actor) + "'s");
    if (compareAndSet) AnswerPropertiesSet(peer, m.kOp, false);
    return;
  }
  auto it = room.actors.find(m.actor);
  if (it == room.actors.end()) {
    Fail(peer, m.kOp, ErrorCode::InvalidArguments, "no player " + std::to_string(m.actor) + " in the room");
    if (compareAndSet) AnswerPropertiesSet(peer, m.kOp, false);
    return;
  }
  if (!net::ApplyPropertyUpdate(it->second.props, m.props, m.expected)) {
    Fail(peer, m.kOp, ErrorCode::PropertiesMismatch, net::kPlayerPropertiesMismatch);
    return AnswerPropertiesSet(peer, m.kOp, false);
  }
  SendToActors(room, 0, Channel::Reliable, msg::PlayerPropertiesChanged{peer.actor, m.actor, m.props});
  if (compareAndSet) AnswerPropertiesSet(peer, m.kOp, true);
}

// Sent after the change itself, so the sender already holds the new values when it learns
// that its update was applied.
void Server::AnswerPropertiesSet(Peer& peer, Op op, bool applied) {
  Send(peer, Channel::Reliable, msg::PropertiesSet{static_cast<uint8_t>(op), applied});
}

void Server::HandleSetRoomFlags(Peer& peer, Room& room, const msg::SetRoomFlags& m) {
  if (peer.actor != room.master) return Fail(peer, m.kOp, ErrorCode::NotAllowed, "only the master client opens, closes, shows or hides the room");
  // A flag left out of the message keeps its value; the broadcast then states both as they now
  // are.
  if (m.open) room.open = *m.open;
  if (m.visible) room.visible = *m.visible;
  SendToActors(room, 0, Channel::Reliable, msg::RoomFlagsChanged{room.open, room.visible, room.maxPlayers});
  pendingListings_.insert(room.key);
}

// ---------------------------------------------------------------- networked objects

Server::View* Server::FindView(Room& room, int32_t viewId) {
  auto it = room.views.find(viewId);
  if (it != room.views.end()) return &it->second;
  // Scene objects exist on every device from the scene itself; the server learns of them on use.
  if (viewId > 0 && viewId < net::kFirstRoomObjectViewId) {
    // Starts without owner and under the master's control. `instantiated` stays false, which keeps
    // Leave and HandleDestroy from removing it. Room object ids and players' ids are not made up
    // here: if they are unknown, the caller gets null.
    View& view = room.views[viewId];
    view.id = viewId;
    view.controller = room.master;
    return &view;
  }
  return nullptr;
}

void Server::RemoveView(Room& room, int32_t viewId) {
  // The view and its cached messages go together; otherwise a joiner would be sent the creation of
  // an object that no longer exists, or calls on it.
  room.views.erase(viewId);
  Uncache(room, [viewId](const CacheEntry& e) { return e.viewId == viewId; });
}

void Server::Uncache(Room& room, const std::function<bool(const CacheEntry&)>& drop) {
  std::erase_if(room.cache, [&](const CacheEntry& e) {
    if (!drop(e)) return false;
    // Entries must leave the cache through here, so that the totals keep matching its contents. A
    // sender's share is dropped with his last entry.
    CacheShare& share = room.cacheBySender[e.senderActor];
    share.entries -= 1, share.bytes -= e.bytes;
    room.cacheTotal.entries -= 1, room.cacheTotal.bytes -= e.bytes;
    if (share.entries == 0) room.cacheBySender.erase(e.senderActor);
    return true;
  });
}

// Adds a message to the replay cache if it fits. On false the peer has been answered already:
// either the request was refused, or the peer was dropped, which may have destroyed the room. The
// caller must then return without touching the room.
bool Server::Cache(Peer& peer, Room& room, int32_t senderActor, int32_t viewId, Op op, std::span<const uint8_t> message,
                   size_t bytes) {
  // A copy, so that looking does not create an entry and the numbers are still there for the error
  // text once Uncache has removed the sender's share.
  const CacheShare share = room.cacheBySender.count(senderActor) ? room.cacheBySender[senderActor] : CacheShare{};
  // Sender 0, the room's own objects, has no share of his own to exceed; only the room's bounds
  // limit him.
  if (senderActor != 0 &&
      (share.entries + 1 > config_.cacheEntriesPerSender || share.bytes + bytes > config_.cacheBytesPerSender)) {
    // The flood goes with its sender, whatever the room's cleanup option says.
    Uncache(room, [senderActor](const CacheEntry& e) { return e.senderActor == senderActor; });
    // Drop broadcasts through Leave and so overwrites fanout_, where `message` usually lives; it
    // must not be read after this.
    Drop(peer, ErrorCode::CacheFull,
         "flooded the replay cache of room '" + room.name + "' (" + std::to_string(share.entries) + " calls, " +
             std::to_string(share.bytes) + " bytes buffered)");
    return false;
  }
  if (room.cacheTotal.entries + 1 > config_.cacheEntriesPerRoom || room.cacheTotal.bytes + bytes > config_.cacheBytesPerRoom) {
    // The room being full is not this player's doing alone, so only the call is refused. The
    // cached operation is turned back into the one the client sent.
    Fail(peer, op == Op::RpcCall ? Op::Rpc : Op::Instantiate, ErrorCode::CacheFull,
         "the replay cache of room '" + room.name + "' is full (" + std::to_string(room.cacheTotal.entries) + " calls)");
    return false;
  }
  // `bytes` is the caller's count, the arguments plus a fixed surcharge, not the encoded length.
  // The same number is stored in the entry so that Uncache takes off exactly what was added.
  CacheShare& kept = room.cacheBySender[senderActor];
  kept.entries += 1, kept.bytes += bytes;
  room.cacheTotal.entries += 1, room.cacheTotal.bytes += bytes;
  stats_.largestCache = std::max(stats_.largestCache, room.cacheTotal.entries);
  room.cache.push_back({senderActor, viewId, std::vector<uint8_t>(message.begin(), message.end()), bytes});
  return true;
}

void Server::HandleInstantiate(Peer& peer, Room& room, const msg::Instantiate& m) {
  const int32_t viewId = m.viewId;
  // Each actor allocates ids only in the block that begins at his number times kViewIdsPerActor.
  // If that were 1000, actor 3 could use 3001 to 3999; 3000 itself is refused. Clients can thus
  // choose ids on their own without clashing.
  bool inOwnBlock = viewId / net::kViewIdsPerActor == peer.actor && viewId % net::kViewIdsPerActor != 0;
  // Room object ids lie above the scene's and below the first player's block, and only the master
  // client hands them out.
  bool roomObjectId = viewId >= net::kFirstRoomObjectViewId && viewId < net::kViewIdsPerActor;
  if (m.roomObject ? !(roomObjectId && peer.actor == room.master) : !inOwnBlock) {
    return Fail(peer, m.kOp, ErrorCode::NotAllowed, "view id " + std::to_string(viewId) + " is not this client's to allocate");
  }
  if (m.templateName.empty()) return Fail(peer, m.kOp, ErrorCode::InvalidArguments, "empty template name");
  if (room.views.count(viewId)) return Fail(peer, m.kOp, ErrorCode::InvalidArguments, "view id " + std::to_string(viewId) + " in use");
  const int32_t owner = m.roomObject ? 0 : peer.actor;
  fanout_.Clear();
  net::Write(fanout_, msg::Instantiated{owner, Now(), viewId, m.templateName, m.position, m.rotation, m.data, m.roomObject});
  // A room object outlives its creator, so it is cached as the room's (sender 0).
  if (!Cache(peer, room, owner, viewId, Op::Instantiated, fanout_.bytes(), currentArgs_.size() + 16)) return;
  View& view = room.views[viewId];
  view.id = viewId;
  // The real creator even for a room object, whose owner is 0. He may destroy it as long as he is
  // in the room.
  view.creator = peer.actor;
  view.owner = owner;
  view.controller = peer.actor;
  view.instantiated = true;
  // The sender is left out: he has already created the object himself.
  SendEncodedToActors(room, peer.actor, Channel::Reliable, fanout_.bytes());
}

void Server::HandleDestroy(Peer& peer, Room& room, const msg::Destroy& m) {
  const int32_t viewId = m.viewId;
  // Looked up directly, not with FindView, which would register a scene object just to refuse its
  // destruction.
  auto it = room.views.find(viewId);
  if (it == room.views.end() || !it->second.instantiated) {
    return Fail(peer, m.kOp, ErrorCode::NoSuchObject, "no networked object " + std::to_string(viewId));
  }
  const View& view = it->second;
  if (peer.actor != view.creator && peer.actor != view.controller && peer.actor != room.master) {
    return Fail(peer, m.kOp, ErrorCode::NotAllowed, "object " + std::to_string(viewId) + " belongs to another player");
  }
  // `view` refers to the erased element after this, so the message uses the copied id.
  RemoveView(room, viewId);
  SendToActors(room, peer.actor, Channel::Reliable, msg::Destroyed{viewId});
}

void Server::HandleRpc(Peer& peer, Room& room, const msg::Rpc& m) {
  // A call on a scene object that has not been used before registers it here.
  if (!FindView(room, m.viewId)) {
    return Fail(peer, m.kOp, ErrorCode::NoSuchObject, "RPC '" + m.name + "' to missing object " + std::to_string(m.viewId));
  }
  // The relayed call: sender, server time, view id, name, then the call's own arguments.
  auto encode = [&] {
    // Encoding waits until a case needs it, so a call that reaches no one costs nothing. The bytes
    // stay in fanout_, which is why later lines read them there instead of encoding again.
    fanout_.Clear();
    net::Write(fanout_, msg::RpcCall{peer.actor, Now(), m.viewId, m.name, m.args});
    return std::span<const uint8_t>(fanout_.bytes());
  };
  // The sender runs its own share of the call itself; the server serves everyone else.
  switch (static_cast<net::RpcTarget>(m.target)) {
    case net::RpcTarget::All:
    // All and Others are the same for the server, which leaves out the sender in both.
    case net::RpcTarget::Others: SendEncodedToActors(room, peer.actor, Channel::Reliable, encode()); break;
    case net::RpcTarget::AllBuffered:
    case net::RpcTarget::OthersBuffered:
      // Cached before it is relayed: a call the cache refuses reaches no one, so present players
      // and later joiners do not differ.
      if (!Cache(peer, room, peer.actor, m.viewId, Op::RpcCall, encode(), currentArgs_.size() + 16)) return;
      SendEncodedToActors(room, peer.actor, Channel::Reliable, fanout_.bytes());
      break;
    case net::RpcTarget::MasterClient:
      if (room.master != peer.actor) {
        SendEncoded(*room.actors[room.master].peer, Channel::Reliable, encode());
        // SendEncoded to a single peer does not record, unlike a broadcast, so it is done here
        // with the receiver as target.
        Record(room, Channel::Reliable, fanout_.bytes(), room.master);
      }
      break;
    case net::RpcTarget::Player: {
      auto it = room.actors.find(m.targetActor);
      if (it == room.actors.end()) {
        return Fail(peer, m.kOp, ErrorCode::InvalidArguments, "RPC '" + m.name + "' to absent player " + std::to_string(m.targetActor));
      }
      // A call to oneself is neither relayed nor recorded, since the sender runs it locally.
      if (it->first != peer.actor) {
        SendEncoded(*it->second.peer, Channel::Reliable, encode());
        Record(room, Channel::Reliable, fanout_.bytes(), it->first);
      }
      break;
    }
    default: return Fail(peer, m.kOp, ErrorCode::InvalidArguments, "unknown RPC target " + std::to_string(m.target));
  }
}

void Server::HandleRaiseEvent(Peer& peer, Room& room, const msg::RaiseEvent& m) {
  const auto& masterOnly = config_.masterOnlyEventCodes;
  if (peer.actor != room.master && std::find(masterOnly.begin(), masterOnly.end(), m.code) != masterOnly.end()) {
    return Fail(peer, m.kOp, ErrorCode::NotAllowed, "only the master client raises event " + std::to_string(m.code));
  }
  const msg::EventRaised event{peer.actor, m.code, m.content};
  // No targets means everyone but the sender. With targets the sender can name himself and then
  // gets his own event back.
  if (m.targets.empty()) return SendToActors(room, peer.actor, Channel::Reliable, event);
  // The set removes duplicates, and absent players are passed over quietly: with targets 3, 3 and
  // 9, and 9 gone, actor 3 gets the event once.
  for (int32_t number : std::set<int32_t>(m.targets.begin(), m.targets.end())) {
    auto it = room.actors.find(number);
    if (it == room.actors.end()) continue;
    Send(*it->second.peer, Channel::Reliable, event);
    if (room.recorder) Record(room, Channel::Reliable, net::Encode(event), number);
  }
}

// The stream's arguments (view id and values) are StreamData's last ones, in the same order.
static_assert(std::is_same_v<decltype(msg::Stream::viewId), decltype(msg::StreamData::viewId)> &&
              std::is_same_v<decltype(msg::Stream::values), decltype(msg::StreamData::values)>);

void Server::HandleStream(Peer& peer, Room& room, const msg::Stream& m) {
  // This check is what makes `controller` binding: after a change of ownership, data from the old
  // controller is no longer relayed.
  View* view = FindView(room, m.viewId);
  // Streams race with ownership changes and destruction; a stale one is dropped quietly.
  if (!view || view->controller != peer.actor) return;
  // Relayed as sender, server time and the stream's own arguments as they came, encoded once.
  fanout_.Clear();
  size_t start = fanout_.Begin(msg::StreamData::kOp);
  // Sender and time come before the copied arguments because StreamData has them in that order.
  // The values are not encoded again, which matters for the most frequent message.
  fanout_.PutInt(peer.actor);
  fanout_.PutDouble(Now());
  fanout_.Append(currentArgs_);
  fanout_.End(start);
  // On the unreliable channel, where a lost update is made good by the next one.
  SendEncodedToActors(room, peer.actor, Channel::Unreliable, fanout_.bytes());
}

// A player's own object (instantiated in his block of view ids) always belongs to him: no
// one else may take it or be given it. Scene and room objects move on the master client's
// word: it takes or hands them out itself, and another player's request goes to it to decide.
void Server::HandleOwnership(Peer& peer, Room& room, Op op, int32_t viewId, int32_t newOwner) {
  View* view = FindView(room, viewId);
  if (!view) return Fail(peer, op, ErrorCode::NoSuchObject, "no networked object " + std::to_string(viewId));
  // Scene objects are not instantiated, and room objects have ids below the first player block, so
  // both come out false.
  const bool playersOwn = view->instantiated && view->id >= net::kViewIdsPerActor;
  if (op == Op::TransferOwnership) {
    // A transfer needs a say over the object and a receiver who is in the room. A request needs
    // neither test, since its receiver is the sender.
    if (peer.actor != view->controller && peer.actor != room.master) {
      return Fail(peer, op, ErrorCode::NotAllowed, "only the controller or the master client may transfer object " + std::to_string(view->id));
    }
    if (!room.actors.count(newOwner)) {
      return Fail(peer, op, ErrorCode::InvalidArguments, "no player " + std::to_string(newOwner) + " in the room");
    }
  }
  // The creator himself is allowed, so he can take control of his own object again.
  if (playersOwn && newOwner != view->creator) {
    return Fail(peer, op, ErrorCode::NotAllowed,
                "object " + std::to_string(view->id) + " is player " + std::to_string(view->creator) + "'s own");
  }
  if (!playersOwn && op == Op::RequestOwnership && peer.actor != room.master && view->owner != peer.actor) {
    // Nothing changes yet. The master client agrees by sending a TransferOwnership, which comes
    // back through this method.
    Send(*room.actors[room.master].peer, Channel::Reliable, msg::OwnershipRequest{view->id, peer.actor});
    return;
  }
  // Owner and controller become the same player; everyone is told, including the one who asked.
  view->owner = view->controller = newOwner;
  SendToActors(room, 0, Channel::Reliable, msg::OwnerChanged{view->id, view->owner, view->controller});
}

// ---------------------------------------------------------------- listings

net::Table Server::RoomTable(const Room& room) const {
  // What joiners learn about the room. The join secret is not part of it.
  return net::RoomStateTable({room.name, room.maxPlayers, room.open, room.visible, room.master, room.cleanupCacheOnLeave,
                              room.lobbyProperties, room.props});
}

net::Table Server::ListingTable(const Room& room) const {
  Table published;
  for (const std::string& key : room.lobbyProperties) {
    // Keys the room lists but has not set are left out.
    if (room.props.Has(key)) published.Set(key, room.props.Get(key));
  }
  // The secret itself never leaves the server; the listing says only that one is needed.
  return net::ListingTable({room.name, static_cast<int32_t>(room.actors.size()), room.maxPlayers, room.open, room.visible,
                            !room.secret.empty(), std::move(published)});
}

net::Table Server::PlayerTable(const Room& room, const Actor& actor) const {
  // The user id is empty unless the room was created to publish it.
  return net::PlayerTable(actor.number, actor.nickname, room.publishUserId ? actor.userId : std::string(), actor.props);
}

void Server::FlushRoomLists() {
  // Before the early return, so that load and presence go out even when no listing changed, and
  // before the clear below, since it reads the same pending keys.
  if (config_.directory) PublishToDirectory();
  if (pendingListings_.empty()) return;
  std::map<std::string, std::vector<Value>> updates;  // by partition
  for (const std::string& key : pendingListings_) {
    auto split = key.find('\x1f');
    std::string partition = key.substr(0, split);
    auto it = rooms_.find(key);
    // A room that was hidden and one that was closed look the same to the lobby: both are sent as
    // removed.
    if (it != rooms_.end() && it->second->visible) {
      updates[partition].emplace_back(ListingTable(*it->second));
    } else {
      updates[partition].emplace_back(net::RemovedListingTable(key.substr(split + 1)));
    }
  }
  pendingListings_.clear();
  for (auto& [id, peer] : peers_) {
    // Peers in a room are not in the lobby, because Join clears the flag; they get a full list
    // when they enter it again.
    if (!peer->inLobby || peer->closing) continue;
    auto it = updates.find(peer->partition);
    if (it == updates.end()) continue;
    Send(*peer, Channel::Reliable, msg::RoomList{false, it->second});
  }
}

}  // namespace room

// ---------------------------------------------------------------- the directory

namespace room {

// The pointer leads into this snapshot's own vector, so it is good only while the snapshot is
// kept.
const DirectoryServer* DirectorySnapshot::FindServer(const std::string& id) const {
  for (const DirectoryServer& server : servers) {
    if (server.id == id) return &server;
  }
  return nullptr;
}

std::optional<std::string> Server::AdmitRedirect(Peer& peer, Op op, const std::string* room) {
  // Without a directory, and on the lobby front itself, no ticket is needed. Otherwise the result
  // is the room the ticket names, or nothing if the peer has been refused and told so. `room` is
  // null when the player did not name one.
  if (!config_.directory || config_.lobbyFront) return room ? *room : std::string();
  // Taken out before it is checked: a ticket sent once serves one attempt, whether that succeeds
  // or not.
  const std::string ticket = std::move(peer.redirectTicket);
  peer.redirectTicket.clear();
  if (ticket.empty()) {
    Fail(peer, op, ErrorCode::NotAllowed, "this room server admits only players sent by the lobby front: connect to the lobby front");
    return std::nullopt;
  }
  std::string reason;
  auto checked = CheckRedirectTicket(config_.redirectKey, ticket, UnixNow(), reason);
  if (checked && room && checked->room != *room) {
    reason = "it is for room '" + checked->room + "', not '" + *room + "'";
    checked.reset();
  }
  // A guest's id is the one the lobby gave him; an account's is its sign-in ticket's here too.
  if (checked && (checked->guest ? peer.signedIn : !peer.signedIn || checked->userId != peer.userId)) {
    reason = "it is for another user";
    checked.reset();
  }
  if (!checked) {
    Fail(peer, op, ErrorCode::InvalidTicket, "redirect ticket refused: " + reason);
    return std::nullopt;
  }
  // The guest got a fresh id from this process at Hello and now takes the one from the lobby, so
  // he stays the same user across the move. Presence is noted for both ids, the old one being
  // unused from now on.
  if (checked->guest && checked->userId != peer.userId) {
    PresenceChanged(peer.userId);
    peer.userId = checked->userId;
    PresenceChanged(peer.userId);
  }
  return checked->room;
}

void Server::RedirectCreate(Peer& peer, const msg::CreateRoom& m) {
  std::string name = m.name;
  if (name.empty()) {
    static std::mt19937_64 random{std::random_device{}()};
    char text[32];
    // The mask keeps 48 bits, which fill exactly the 12 hex digits of the format.
    std::snprintf(text, sizeof text, "room-%012llx", static_cast<unsigned long long>(random() & 0xffffffffffffull));
    name = text;
  }
  // A quick refusal from the last snapshot, which may be out of date. The claim below settles it.
  if (snapshot_) {
    for (const auto& room : snapshot_->rooms) {
      if (room.listing.partition == peer.partition && room.listing.room.name == name) {
        return Fail(peer, m.kOp, ErrorCode::RoomExists, "a room named '" + name + "' exists");
      }
    }
  }
  const DirectoryServer* target = PlaceRoom(peer.region);
  if (!target) {
    return Fail(peer, m.kOp, ErrorCode::ServerFull, "no room server is running; try again later");
  }
  // The name is claimed in the directory before anyone is sent to create it, so that two
  // creations of one name at once end as one room and one RoomExists.
  const uint64_t request = nextRequest_++;
  pendingRequests_[request] = {peer.id, Op::CreateRoom, name, target->id};
  // Noted at once, so that creations arriving before the next snapshot are not all sent to the
  // same process.
  placements_.push_back({target->id, Now()});
  config_.directory->ClaimRoom(request, peer.partition, name, target->id);
}

void Server::RedirectJoin(Peer& peer, const msg::JoinRoom& m) {
  // Only finds the process that holds the room. Whether it is open, has space and the secret is
  // right is decided there by HandleJoinRoom.
  if (snapshot_) {
    for (const auto& room : snapshot_->rooms) {
      if (room.listing.partition == peer.partition && room.listing.room.name == m.name) {
        return SendRedirect(peer, m.kOp, room.serverId, m.name);
      }
    }
  }
  Fail(peer, m.kOp, ErrorCode::RoomNotFound, "no room named '" + m.name + "'");
}

void Server::RedirectJoinRandom(Peer& peer, const msg::JoinRandomRoom& m) {
  if (snapshot_) {
    for (const auto& room : snapshot_->rooms) {
      const net::RoomInfo& info = room.listing.room;
      if (room.listing.partition != peer.partition || !info.isOpen || !info.isVisible || info.hasSecret) continue;
      if (info.playerCount >= info.maxPlayers) continue;
      if (m.maxPlayers != 0 && info.maxPlayers != m.maxPlayers) continue;
      // Only what the room lists can be matched here; its process checks the rest.
      if (!info.customProperties.Matches(m.expected)) continue;
      // The ticket is for this one room. Should it have filled by the time the player arrives, the
      // room process answers that nothing matches instead of choosing another.
      return SendRedirect(peer, m.kOp, room.serverId, info.name);
    }
  }
  Fail(peer, m.kOp, ErrorCode::NoRandomMatch, "no open room matches");
}

void Server::SendRedirect(Peer& peer, Op op, const std::string& serverId, const std::string& room) {
  // The room may still be listed although its process has left the directory.
  const DirectoryServer* server = snapshot_ ? snapshot_->FindServer(serverId) : nullptr;
  if (!server) {
    return Fail(peer, op, ErrorCode::RoomNotFound, "the server of room '" + room + "' is gone");
  }
  // The ticket carries the id the player has here and whether he is a guest, the two things
  // AdmitRedirect compares. Its life is short and counted in Unix time, which the two processes
  // share, unlike the link's own clock.
  const std::string ticket = SignRedirectTicket(
      config_.redirectKey, {peer.userId, room, !peer.signedIn, UnixNow() + static_cast<int64_t>(config_.redirectTicketSeconds)});
  Log(LogLevel::Info, PeerName(peer) + " sent to " + server->address + " for room '" + room + "'");
  Send(peer, Channel::Reliable, msg::Redirect{server->address, room, ticket});
}

const DirectoryServer* Server::PlaceRoom(const std::string& region) {
  if (!snapshot_) return nullptr;
  // A placement shows in the snapshot's counts once its room has been published and read again
  // (well under a second); counting it twice a little longer only overstates that process's load.
  const double now = Now();
  std::erase_if(placements_, [&](const Placement& p) { return now - p.at > 5.0; });
  // The region's own processes first; a region that has none is served by any live one (a
  // cluster of one region still takes players whose client chose another).
  for (const bool sameRegion : {true, false}) {
    const DirectoryServer* best = nullptr;
    int bestLoad = 0;
    for (const DirectoryServer& server : snapshot_->servers) {
      if (server.lobbyFront || (sameRegion && server.region != region)) continue;
      // Load is players plus rooms, and each recent placement adds 2, for the room and its
      // creator. With 5 players, 1 room and 1 placement a process counts 8, the same as one with 6
      // players and 2 rooms; the lower id then decides, whatever the order of the list.
      int load = server.players + server.rooms;
      for (const Placement& p : placements_) load += p.serverId == server.id ? 2 : 0;
      if (!best || load < bestLoad || (load == bestLoad && server.id < best->id)) best = &server, bestLoad = load;
    }
    if (best) return best;
  }
  return nullptr;
}

void Server::TakeDirectoryAnswers() {
  for (DirectoryAnswer& answer : config_.directory->TakeAnswers()) {
    auto pending = pendingRequests_.find(answer.request);
    if (pending == pendingRequests_.end()) continue;
    // Moved out and erased before it is answered, so each request is answered at most once.
    const Pending asked = std::move(pending->second);
    pendingRequests_.erase(pending);
    auto it = peers_.find(asked.peer);
    // The player left while the directory was working; his answer is discarded.
    if (it == peers_.end() || it->second->closing) continue;
    Peer& peer = *it->second;
    if (!answer.ok) {
      Fail(peer, asked.op, ErrorCode::ServerFull, "the room directory is unavailable: " + answer.error);
      continue;
    }
    if (asked.op == Op::FindFriends) {
      std::vector<Value> entries;
      for (const net::FriendInfo& found : answer.friends) entries.emplace_back(net::FriendTable(found));
      Send(peer, Channel::Reliable, msg::FriendList{entries});
    } else if (!answer.claimed) {
      Fail(peer, asked.op, ErrorCode::RoomExists, "a room named '" + asked.room + "' exists");
    } else {
      SendRedirect(peer, asked.op, asked.serverId, asked.room);
    }
  }
}

void Server::RefreshLobbyFromSnapshot() {
  auto snapshot = config_.directory->Snapshot();
  // An unchanged pointer means an unchanged snapshot, so most Service passes end here at little
  // cost.
  if (!snapshot || snapshot == snapshot_) return;
  snapshot_ = std::move(snapshot);
  std::map<std::string, std::map<std::string, Table>> listed;
  for (const auto& room : snapshot_->rooms) {
    // A room that has become hidden is missing from the new lists and so comes out below as a
    // removal.
    if (!room.listing.room.isVisible) continue;
    listed[room.listing.partition].emplace(room.listing.room.name, net::ListingTable(room.listing.room));
  }
  // What changed, per partition: new or changed listings, and removals.
  std::map<std::string, std::vector<Value>> updates;
  for (const auto& [partition, rooms] : listed) {
    // listed_ is what the lobby peers were last told, so the differences apply exactly to what
    // they hold.
    const auto& before = listed_[partition];
    for (const auto& [name, table] : rooms) {
      auto old = before.find(name);
      if (old == before.end() || !(old->second == table)) updates[partition].emplace_back(table);
    }
  }
  for (const auto& [partition, rooms] : listed_) {
    auto now = listed.find(partition);
    for (const auto& [name, table] : rooms) {
      if (now == listed.end() || !now->second.count(name)) updates[partition].emplace_back(net::RemovedListingTable(name));
    }
  }
  // Replaced only after both comparisons, which need the old state.
  listed_ = std::move(listed);
  for (auto& [id, peer] : peers_) {
    if (!peer->inLobby || peer->closing) continue;
    auto it = updates.find(peer->partition);
    if (it != updates.end()) Send(*peer, Channel::Reliable, msg::RoomList{false, it->second});
  }
}

void Server::PublishToDirectory() {
  Directory& directory = *config_.directory;
  for (const std::string& key : pendingListings_) {
    const size_t split = key.find('\x1f');
    auto it = rooms_.find(key);
    // A closed room is published as nothing. A hidden one is still published, with its flag, so
    // the lobby front can redirect players who know its name and refuse a second room of that
    // name.
    directory.PublishListing(key.substr(0, split), key.substr(split + 1),
                             it == rooms_.end() ? std::nullopt : std::optional(net::ReadListing(ListingTable(*it->second))));
  }
  for (const std::string& userId : pendingPresence_) {
    // One account may be connected more than once; a connection in a room tells more.
    const Peer* found = nullptr;
    for (const auto& [id, peer] : peers_) {
      // Takes the first connection and lets one in a room replace it, the same choice as in
      // HandleFindFriends.
      if (peer->hello && !peer->closing && peer->userId == userId && (!found || peer->room)) found = peer.get();
    }
    if (found) {
      directory.PublishPresence(userId, Directory::Presence{found->partition, found->room ? found->room->name : ""});
    } else {
      // No connection has this id any more, either because it closed or because a guest took his
      // lobby id.
      directory.PublishPresence(userId, std::nullopt);
    }
  }
  pendingPresence_.clear();
  directory.PublishLoad(static_cast<int>(peers_.size()), static_cast<int>(rooms_.size()));
}

}  // namespace room
