#include "platform/net/room_client.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace net {
namespace {
constexpr double kPingInterval = 1.0;

DisconnectCause CauseOf(ErrorCode code) {
  switch (code) {
    case ErrorCode::VersionMismatch: return DisconnectCause::InvalidVersion;
    case ErrorCode::ServerFull: return DisconnectCause::ServerFull;
    case ErrorCode::UnknownRegion: return DisconnectCause::InvalidRegion;
    case ErrorCode::RateLimited: return DisconnectCause::RateLimited;
    case ErrorCode::Timeout: return DisconnectCause::ServerTimeout;
    case ErrorCode::MalformedMessage:
    case ErrorCode::MessageTooLarge: return DisconnectCause::MalformedMessage;
    default: return DisconnectCause::DisconnectByServer;
  }
}

Table PlayerTable(int32_t actor, const std::string& nickName, const std::string& userId, const Table& props) {
  return Table{{"actor", Value(actor)}, {"nickname", Value(nickName)}, {"userId", Value(userId)}, {"props", Value(props)}};
}
}  // namespace

const char* ClientStateName(ClientState state) {
  switch (state) {
    case ClientState::Disconnected: return "Disconnected";
    case ClientState::Connecting: return "Connecting";
    case ClientState::ConnectedToMaster: return "ConnectedToMaster";
    case ClientState::JoiningLobby: return "JoiningLobby";
    case ClientState::JoinedLobby: return "JoinedLobby";
    case ClientState::Joining: return "Joining";
    case ClientState::Joined: return "Joined";
    case ClientState::Leaving: return "Leaving";
    case ClientState::Disconnecting: return "Disconnecting";
  }
  return "Unknown";
}

const char* DisconnectCauseName(DisconnectCause cause) {
  switch (cause) {
    case DisconnectCause::None: return "None";
    case DisconnectCause::DisconnectByClientLogic: return "DisconnectByClientLogic";
    case DisconnectCause::CannotConnect: return "CannotConnect";
    case DisconnectCause::ServerTimeout: return "ServerTimeout";
    case DisconnectCause::DisconnectByServer: return "DisconnectByServer";
    case DisconnectCause::InvalidVersion: return "InvalidVersion";
    case DisconnectCause::ServerFull: return "ServerFull";
    case DisconnectCause::InvalidRegion: return "InvalidRegion";
    case DisconnectCause::MalformedMessage: return "MalformedMessage";
    case DisconnectCause::RateLimited: return "RateLimited";
  }
  return "Unknown";
}

RoomClient::RoomClient(TransportFactory factory) : factory_(std::move(factory)) {}

// The targets are taken as they are when the call starts (on a stack shared by nested calls,
// so that no call allocates); a target removed meanwhile is skipped.
template <class F>
void RoomClient::Notify(F&& call) {
  const size_t start = notifying_.size();
  notifying_.insert(notifying_.end(), targets_.begin(), targets_.end());
  const size_t end = notifying_.size();
  for (size_t i = start; i < end; ++i) {
    RoomCallbacks* target = notifying_[i];
    if (std::find(targets_.begin(), targets_.end(), target) != targets_.end()) call(*target);
  }
  notifying_.resize(start);
}

RoomClient::~RoomClient() {
  if (transport_) {
    Flush();
    transport_->Disconnect();
  }
}

double RoomClient::Now() const {
  if (transport_) return transport_->Now();
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// ---------------------------------------------------------------- connection

bool RoomClient::ConnectToRegion(const std::string& region, const std::string& gameVersion, const std::string& userId) {
  if (offline_ || state_ != ClientState::Disconnected) return false;
  region_ = region;
  gameVersion_ = gameVersion;
  userId_ = userId;
  transport_ = factory_(region);
  if (!transport_) return false;
  state_ = ClientState::Connecting;
  pendingCause_ = DisconnectCause::None;
  pendingMessage_.clear();
  haveRtt_ = false;
  transport_->Connect();
  return true;
}

void RoomClient::Disconnect() {
  if (offline_) {
    offline_ = false;
    PushIncoming(Channel::Reliable, Message{Op::Error, {Value(-1), Value("")}});
    return;
  }
  if (!transport_ || state_ == ClientState::Disconnected || state_ == ClientState::Disconnecting) return;
  Flush();
  pendingCause_ = DisconnectCause::DisconnectByClientLogic;
  state_ = ClientState::Disconnecting;
  transport_->Disconnect();
}

bool RoomClient::isConnected() const {
  return offline_ || (state_ != ClientState::Disconnected && state_ != ClientState::Connecting &&
                      state_ != ClientState::Disconnecting);
}

bool RoomClient::isConnectedAndReady() const {
  return isConnected() && state_ != ClientState::Joining && state_ != ClientState::Leaving &&
         state_ != ClientState::JoiningLobby;
}

void RoomClient::SetOfflineMode(bool offline) {
  if (offline == offline_) return;
  if (offline) {
    if (state_ != ClientState::Disconnected) return;
    offline_ = true;
    PushIncoming(Channel::Reliable, Message{Op::Welcome, {Value(0.0), Value("offline"), Value(userId_)}});
  } else {
    offline_ = false;
    ResetRoom();
    state_ = ClientState::Disconnected;
  }
}

void RoomClient::SetNickName(const std::string& nickName) {
  nickName_ = nickName;
  if (transport_ && isConnected()) Send(Op::SetNickname, {Value(nickName)});
}

// ---------------------------------------------------------------- lobby and rooms

bool RoomClient::JoinLobby() {
  if (state_ != ClientState::ConnectedToMaster) return false;
  state_ = ClientState::JoiningLobby;
  return Send(Op::JoinLobby, {});
}

bool RoomClient::LeaveLobby() {
  if (state_ != ClientState::JoinedLobby) return false;
  state_ = ClientState::ConnectedToMaster;
  roomList_.clear();
  return Send(Op::LeaveLobby, {});
}

bool RoomClient::CreateRoom(const std::string& name, const RoomOptions& options) {
  if (state_ != ClientState::ConnectedToMaster && state_ != ClientState::JoinedLobby) return false;
  Table table{{"maxPlayers", Value(options.maxPlayers)},
              {"open", Value(options.isOpen)},
              {"visible", Value(options.isVisible)},
              {"cleanupCacheOnLeave", Value(options.cleanupCacheOnLeave)},
              {"publishUserId", Value(options.publishUserId)},
              {"lobbyProperties", Value(options.customRoomPropertiesForLobby)},
              {"secret", Value(options.joinSecret)}};
  lastJoinOp_ = Op::CreateRoom;
  state_ = ClientState::Joining;
  return Send(Op::CreateRoom, {Value(name), Value(std::move(table)), Value(options.customRoomProperties)});
}

bool RoomClient::JoinRoom(const std::string& name, const std::string& joinSecret) {
  if (state_ != ClientState::ConnectedToMaster && state_ != ClientState::JoinedLobby) return false;
  lastJoinOp_ = Op::JoinRoom;
  state_ = ClientState::Joining;
  return Send(Op::JoinRoom, {Value(name), Value(joinSecret)});
}

bool RoomClient::JoinRandomRoom(const Table& expectedProperties, int32_t maxPlayers) {
  if (state_ != ClientState::ConnectedToMaster && state_ != ClientState::JoinedLobby) return false;
  lastJoinOp_ = Op::JoinRandomRoom;
  state_ = ClientState::Joining;
  return Send(Op::JoinRandomRoom, {Value(expectedProperties), Value(maxPlayers)});
}

bool RoomClient::LeaveRoom() {
  if (state_ != ClientState::Joined) return false;
  state_ = ClientState::Leaving;
  return Send(Op::LeaveRoom, {});
}

std::vector<const Player*> RoomClient::players() const {
  std::vector<const Player*> list;
  for (const auto& [number, player] : players_) list.push_back(&player);
  return list;
}

std::vector<const Player*> RoomClient::otherPlayers() const {
  std::vector<const Player*> list;
  for (const auto& [number, player] : players_) {
    if (number != actor_) list.push_back(&player);
  }
  return list;
}

const Player* RoomClient::FindPlayer(int32_t actorNumber) const {
  auto it = players_.find(actorNumber);
  return it == players_.end() ? nullptr : &it->second;
}

const Player* RoomClient::localPlayer() const { return FindPlayer(actor_); }

bool RoomClient::SetRoomProperties(const Table& properties, const std::optional<Table>& expected, PropertiesSetHandler done) {
  if (!inRoom()) return false;
  if (!expected) roomProps_.Merge(properties);
  if (!Send(Op::SetRoomProperties, {Value(properties), expected ? Value(*expected) : Value()})) return false;
  if (expected) pendingSets_.push_back(std::move(done));
  return true;
}

bool RoomClient::SetPlayerProperties(int32_t actorNumber, const Table& properties, const std::optional<Table>& expected,
                                     PropertiesSetHandler done) {
  auto it = players_.find(actorNumber);
  if (!inRoom() || it == players_.end()) return false;
  if (!expected) it->second.customProperties.Merge(properties);
  if (!Send(Op::SetPlayerProperties, {Value(actorNumber), Value(properties), expected ? Value(*expected) : Value()}))
    return false;
  if (expected) pendingSets_.push_back(std::move(done));
  return true;
}

void RoomClient::OnPropertiesSet(bool applied) {
  if (pendingSets_.empty()) return;
  PropertiesSetHandler done = std::move(pendingSets_.front());
  pendingSets_.pop_front();
  if (done) done(applied);
}

bool RoomClient::SetRoomOpen(bool open) {
  if (!inRoom()) return false;
  roomOpen_ = open;
  return Send(Op::SetRoomFlags, {Value(open), Value()});
}

bool RoomClient::SetRoomVisible(bool visible) {
  if (!inRoom()) return false;
  roomVisible_ = visible;
  return Send(Op::SetRoomFlags, {Value(), Value(visible)});
}

// ---------------------------------------------------------------- networked objects

int32_t RoomClient::AllocateViewId(bool roomObject) {
  int32_t first = roomObject ? kFirstRoomObjectViewId : actor_ * kViewIdsPerActor + 1;
  int32_t end = roomObject ? kViewIdsPerActor : (actor_ + 1) * kViewIdsPerActor;
  for (int32_t id = first; id < end; ++id) {
    if (!objects_.count(id)) return id;
  }
  return 0;
}

NetworkObject* RoomClient::CreateLocal(int32_t viewId, const std::string& templateName, Vec3 position, Quat rotation,
                                       Value data, bool roomObject) {
  int32_t owner = roomObject ? 0 : actor_;
  auto& object = objects_[viewId];
  object = std::make_unique<NetworkObject>(*this, viewId, templateName, owner, actor_);
  NetworkObject* created = object.get();
  Send(Op::Instantiate, {Value(viewId), Value(templateName), Value(position), Value(rotation), data, Value(roomObject)});
  if (instantiateHook_) instantiateHook_(*created, {templateName, position, rotation, data, actor_, ServerTime()});
  return created;
}

NetworkObject* RoomClient::Instantiate(const std::string& templateName, Vec3 position, Quat rotation, Value data) {
  if (!inRoom()) return nullptr;
  int32_t viewId = AllocateViewId(false);
  return viewId ? CreateLocal(viewId, templateName, position, rotation, std::move(data), false) : nullptr;
}

NetworkObject* RoomClient::InstantiateRoomObject(const std::string& templateName, Vec3 position, Quat rotation, Value data) {
  if (!isMasterClient()) return nullptr;
  int32_t viewId = AllocateViewId(true);
  return viewId ? CreateLocal(viewId, templateName, position, rotation, std::move(data), true) : nullptr;
}

NetworkObject& RoomClient::RegisterSceneObject(int32_t viewId) {
  auto& object = objects_[viewId];
  if (!object) object = std::make_unique<NetworkObject>(*this, viewId, "", 0, master_);
  return *object;
}

void RoomClient::UnregisterSceneObject(int32_t viewId) {
  auto it = objects_.find(viewId);
  if (it != objects_.end() && it->second->isSceneObject()) objects_.erase(it);
}

NetworkObject* RoomClient::FindObject(int32_t viewId) {
  auto it = objects_.find(viewId);
  return it == objects_.end() ? nullptr : it->second.get();
}

bool RoomClient::Destroy(int32_t viewId) {
  NetworkObject* object = FindObject(viewId);
  if (!inRoom() || !object || object->isSceneObject()) return false;
  Send(Op::Destroy, {Value(viewId)});
  OnDestroyed(viewId);
  return true;
}

void RoomClient::OnDestroyed(int32_t viewId) {
  auto it = objects_.find(viewId);
  if (it == objects_.end()) return;
  std::unique_ptr<NetworkObject> object = std::move(it->second);
  objects_.erase(it);
  if (destroyHook_) destroyHook_(*object);
}

void RoomClient::SendRpc(NetworkObject& object, const std::string& name, RpcTarget target, int32_t targetActor,
                         std::vector<Value> args) {
  if (!inRoom()) return;
  bool runsHere = target == RpcTarget::All || target == RpcTarget::AllBuffered ||
                  (target == RpcTarget::MasterClient && isMasterClient()) ||
                  (target == RpcTarget::Player && targetActor == actor_);
  if (PacketWriter* writer = Writer(Channel::Reliable)) {
    size_t start = writer->Begin(Op::Rpc);
    writer->PutInt(object.viewId());
    writer->PutString(name);
    writer->PutInt(static_cast<int32_t>(target));
    writer->PutInt(targetActor);
    for (const Value& arg : args) writer->Put(arg);
    writer->End(start);
    Written(Channel::Reliable);
  }
  if (runsHere) object.Invoke(name, args, MessageInfo{actor_, localPlayer(), ServerTime(), object.viewId()});
}

void RoomClient::SendOwnership(NetworkObject& object, Op op, int32_t actor) {
  if (!inRoom()) return;
  if (offline_) {
    object.SetOwnership(actor, actor);
    return;
  }
  if (op == Op::RequestOwnership) {
    Send(op, {Value(object.viewId())});
  } else {
    Send(op, {Value(object.viewId()), Value(actor)});
  }
}

bool RoomClient::RaiseEvent(uint8_t code, Value content, std::vector<int32_t> targetActors) {
  if (!inRoom()) return false;
  return Send(Op::RaiseEvent, {Value(code), std::move(content), Value(std::move(targetActors))});
}

// ---------------------------------------------------------------- time and friends

double RoomClient::ServerTime() const { return Now() + serverTimeOffset_; }

int32_t RoomClient::GetPing() const { return static_cast<int32_t>(std::lround(rtt_ * 1000)); }

bool RoomClient::FindFriends(const std::vector<std::string>& userIds) {
  if (!isConnected()) return false;
  return Send(Op::FindFriends, {Value(userIds)});
}

// ---------------------------------------------------------------- callbacks

void RoomClient::AddCallbackTarget(RoomCallbacks* target) {
  if (std::find(targets_.begin(), targets_.end(), target) == targets_.end()) targets_.push_back(target);
}

void RoomClient::RemoveCallbackTarget(RoomCallbacks* target) { std::erase(targets_, target); }

// ---------------------------------------------------------------- sending and receiving

RoomClient::Incoming& RoomClient::PushIncoming(Channel channel, Message&& message) {
  if (tail_ == queue_.size()) queue_.emplace_back();
  Incoming& slot = queue_[tail_++];
  slot.channel = channel;
  slot.message.op = message.op;
  slot.message.args.swap(message.args);  // the slot's old argument vector goes back to the caller
  return slot;
}

PacketWriter* RoomClient::Writer(Channel channel) {
  if (offline_ || !transport_ || state_ == ClientState::Connecting || state_ == ClientState::Disconnecting) return nullptr;
  return &out_[static_cast<int>(channel)];
}

void RoomClient::Written(Channel channel) {
  if (out_[static_cast<int>(channel)].size() >= (channel == Channel::Reliable ? 16384u : 1100u)) Flush();
}

bool RoomClient::Send(Op op, std::vector<Value> args, Channel channel) {
  if (offline_) {
    Offline(op, args);
    return true;
  }
  PacketWriter* writer = Writer(channel);
  if (!writer) return false;
  writer->Add(op, args);
  Written(channel);
  return true;
}

void RoomClient::Flush() {
  if (!transport_) return;
  for (int c = 0; c < 2; ++c) {
    if (!out_[c].empty()) transport_->Send(static_cast<Channel>(c), out_[c].Take(transport_->SpareBuffer()));
  }
}

void RoomClient::Service() {
  if (transport_) {
    events_.clear();
    transport_->Poll(events_);
    for (TransportEvent& event : events_) HandleTransportEvent(event);
    events_.clear();
    if (transport_ && isConnected() && Now() >= nextPingTime_) {
      nextPingTime_ = Now() + kPingInterval;
      Send(Op::Ping, {Value(Now())});
    }
  }
  // Slots before head_ may still be in use by an outer Dispatch (a callback that services
  // the client again), so the queue is rewound only by the outermost drain.
  ++draining_;
  while (queueRunning_ && head_ < tail_) {
    Incoming& incoming = queue_[head_++];
    Dispatch(incoming.message);
  }
  if (--draining_ == 0 && head_ == tail_) head_ = tail_ = 0;
  Flush();
}

void RoomClient::HandleTransportEvent(TransportEvent& event) {
  switch (event.type) {
    case TransportEventType::Connected:
      out_[0].Take();
      out_[1].Take();
      transport_->Send(Channel::Reliable, EncodeMessage(Op::Hello, std::vector<Value>{Value(int32_t{kProtocolVersion}), Value(gameVersion_),
                                                                               Value(userId_), Value(nickName_), Value(region_), Value(ticket_)}));
      return;
    case TransportEventType::Disconnected: {
      DisconnectCause cause = pendingCause_;
      if (cause == DisconnectCause::None) {
        cause = state_ == ClientState::Connecting ? DisconnectCause::CannotConnect : DisconnectCause::ServerTimeout;
      }
      pendingCause_ = cause;
      // Delivered in order after what arrived before it.
      PushIncoming(Channel::Reliable, Message{Op::Error, {Value(-1), Value("")}});
      transport_.reset();
      return;
    }
    case TransportEventType::Data: {
      decodedCount_ = 0;
      if (DecodePacket(event.bytes, limits_, decoded_, decodedCount_)) {
        // After the end of the link (same poll) there is nothing left to close.
        if (!transport_) return;
        pendingCause_ = DisconnectCause::MalformedMessage;
        transport_->Disconnect();
        return;
      }
      // A packet may follow the end of the link in the same poll; the transport is gone then.
      if (transport_) transport_->Recycle(std::move(event.bytes));
      for (size_t i = 0; i < decodedCount_; ++i) {
        Message& m = decoded_[i];
        if (CheckSchema(m, Direction::ToClient)) continue;
        if (m.op == Op::Pong) {
          double now = Now();
          double sample = std::max(0.0, now - m.Double(0));
          rtt_ = haveRtt_ ? rtt_ * 0.8 + sample * 0.2 : sample;
          haveRtt_ = true;
          serverTimeOffset_ = m.Double(1) + sample / 2 - now;
          continue;
        }
        if (m.op == Op::Error) {
          pendingCause_ = CauseOf(static_cast<ErrorCode>(m.Int(0)));
          pendingMessage_ = m.Str(1);
          continue;
        }
        PushIncoming(event.channel, std::move(m));
      }
      return;
    }
  }
}

void RoomClient::Dispatch(const Message& m) {
  switch (m.op) {
    case Op::Welcome:
      state_ = ClientState::ConnectedToMaster;
      if (!offline_) serverTimeOffset_ = m.Double(0) - Now();
      userId_ = m.Str(2);  // the id the server vouches for: the ticket's, or a guest's
      Notify([](RoomCallbacks& t) { t.OnConnectedToMaster(); });
      return;
    case Op::Error:  // the end of the link, queued by HandleTransportEvent or Disconnect
      EnterDisconnected(pendingCause_ == DisconnectCause::None ? DisconnectCause::DisconnectByClientLogic : pendingCause_);
      return;
    case Op::OperationFailed: OnOperationFailed(m); return;
    case Op::JoinedLobby:
      state_ = ClientState::JoinedLobby;
      Notify([](RoomCallbacks& t) { t.OnJoinedLobby(); });
      return;
    case Op::RoomList: OnRoomList(m); return;
    case Op::FriendList:
      friends_.clear();
      for (const Value& entry : m.args) {
        const Table& t = entry.AsTable();
        friends_.push_back({t.Get("userId").AsString(), t.Get("online").AsBool(), t.Get("room").AsString()});
      }
      Notify([&](RoomCallbacks& t) { t.OnFriendListUpdate(friends_); });
      return;
    case Op::JoinedRoom: OnJoined(m); return;
    case Op::PropertiesSet: OnPropertiesSet(m.Bool(1)); return;
    case Op::LeftRoom:
      ResetRoom();
      state_ = ClientState::ConnectedToMaster;
      Notify([](RoomCallbacks& t) { t.OnLeftRoom(); });
      return;
    default: break;
  }
  if (!inRoom()) return;  // room traffic that raced with leaving
  switch (m.op) {
    case Op::PlayerEntered: {
      Player player = PlayerFrom(m.Tab(0));
      const Player& added = players_[player.actorNumber] = std::move(player);
      Notify([&](RoomCallbacks& t) { t.OnPlayerEnteredRoom(added); });
      return;
    }
    case Op::PlayerLeft: {
      auto it = players_.find(m.Int(0));
      if (it == players_.end()) return;
      Player gone = std::move(it->second);
      players_.erase(it);
      Notify([&](RoomCallbacks& t) { t.OnPlayerLeftRoom(gone); });
      return;
    }
    case Op::MasterChanged: {
      int32_t previous = master_;
      master_ = m.Int(0);
      for (auto& [number, player] : players_) player.isMasterClient = number == master_;
      for (auto& [id, object] : objects_) {
        if (object->ownerActorNr() == 0 && object->controllerActorNr() == previous) object->SetOwnership(0, master_);
      }
      if (const Player* master = FindPlayer(master_)) {
        Notify([&](RoomCallbacks& t) { t.OnMasterClientSwitched(*master); });
      }
      return;
    }
    case Op::RoomPropertiesChanged:
      roomProps_.Merge(m.Tab(1));
      Notify([&](RoomCallbacks& t) { t.OnRoomPropertiesUpdate(m.Tab(1)); });
      return;
    case Op::PlayerPropertiesChanged: {
      auto it = players_.find(m.Int(1));
      if (it == players_.end()) return;
      it->second.customProperties.Merge(m.Tab(2));
      Notify([&](RoomCallbacks& t) { t.OnPlayerPropertiesUpdate(it->second, m.Tab(2)); });
      return;
    }
    case Op::RoomFlagsChanged:
      roomOpen_ = m.Bool(0);
      roomVisible_ = m.Bool(1);
      roomMaxPlayers_ = m.Int(2);
      return;
    case Op::Instantiated: OnInstantiated(m); return;
    case Op::Destroyed: OnDestroyed(m.Int(0)); return;
    case Op::RpcCall: OnRpc(m); return;
    case Op::EventRaised:
      Notify([&](RoomCallbacks& t) { t.OnEvent(m.Arg(1).AsByte(), m.Arg(2), m.Int(0)); });
      return;
    case Op::StreamData: OnStream(m); return;
    case Op::OwnerChanged: OnOwnerChanged(m); return;
    case Op::OwnershipRequest: OnOwnershipRequest(m); return;
    default: return;
  }
}

void RoomClient::OnOperationFailed(const Message& m) {
  auto op = static_cast<Op>(m.Arg(0).AsByte());
  auto code = static_cast<ErrorCode>(m.Int(1));
  const std::string& text = m.Str(2);
  bool joinFailed = op == Op::CreateRoom || op == Op::JoinRoom || op == Op::JoinRandomRoom;
  if (joinFailed && state_ == ClientState::Joining) {
    state_ = ClientState::ConnectedToMaster;
    if (op == Op::CreateRoom) Notify([&](RoomCallbacks& t) { t.OnCreateRoomFailed(code, text); });
    if (op == Op::JoinRoom) Notify([&](RoomCallbacks& t) { t.OnJoinRoomFailed(code, text); });
    if (op == Op::JoinRandomRoom) Notify([&](RoomCallbacks& t) { t.OnJoinRandomFailed(code, text); });
    return;
  }
  Notify([&](RoomCallbacks& t) { t.OnOperationFailed(op, code, text); });
}

void RoomClient::OnRoomList(const Message& m) {
  if (m.Bool(0)) roomList_.clear();
  for (size_t i = 1; i < m.args.size(); ++i) {
    const Table& entry = m.Tab(i);
    const std::string& name = entry.Get("name").AsString();
    std::erase_if(roomList_, [&](const RoomInfo& r) { return r.name == name; });
    if (entry.Get("removed").AsBool()) continue;
    roomList_.push_back({name, entry.Get("players").AsInt(), entry.Get("maxPlayers").AsInt(), entry.Get("open").AsBool(true),
                         entry.Get("visible").AsBool(true), entry.Get("hasSecret").AsBool(), entry.Get("props").AsTable()});
  }
  Notify([&](RoomCallbacks& t) { t.OnRoomListUpdate(roomList_); });
}

Player RoomClient::PlayerFrom(const Table& t) const {
  Player player;
  player.actorNumber = t.Get("actor").AsInt();
  player.nickName = t.Get("nickname").AsString();
  player.userId = t.Get("userId").AsString();
  player.customProperties = t.Get("props").AsTable();
  player.isLocal = player.actorNumber == actor_;
  player.isMasterClient = player.actorNumber == master_;
  return player;
}

void RoomClient::OnJoined(const Message& m) {
  ResetRoom();
  actor_ = m.Int(0);
  const Table& room = m.Tab(1);
  roomName_ = room.Get("name").AsString();
  roomMaxPlayers_ = room.Get("maxPlayers").AsInt();
  roomOpen_ = room.Get("open").AsBool(true);
  roomVisible_ = room.Get("visible").AsBool(true);
  master_ = room.Get("master").AsInt();
  roomProps_ = room.Get("props").AsTable();
  for (size_t i = 2; i < m.args.size(); ++i) {
    Player player = PlayerFrom(m.Tab(i));
    players_[player.actorNumber] = std::move(player);
  }
  for (auto& [id, object] : objects_) object->SetOwnership(0, master_);  // scene objects
  state_ = ClientState::Joined;
  roomList_.clear();
  nextSendTime_ = Now();
  Notify([](RoomCallbacks& t) { t.OnJoinedRoom(); });
}

void RoomClient::ResetRoom() {
  // Updates still in flight will not be answered any more.
  while (!pendingSets_.empty()) OnPropertiesSet(false);
  std::vector<int32_t> instantiated;
  for (auto& [id, object] : objects_) {
    if (!object->isSceneObject()) instantiated.push_back(id);
  }
  for (int32_t id : instantiated) OnDestroyed(id);
  players_.clear();
  roomProps_ = {};
  roomName_.clear();
  actor_ = master_ = 0;
}

void RoomClient::EnterDisconnected(DisconnectCause cause) {
  ResetRoom();
  roomList_.clear();
  state_ = ClientState::Disconnected;
  lastCause_ = cause;
  lastMessage_ = std::move(pendingMessage_);
  pendingMessage_.clear();
  pendingCause_ = DisconnectCause::None;
  transport_.reset();
  Notify([cause](RoomCallbacks& t) { t.OnDisconnected(cause); });
}

void RoomClient::OnInstantiated(const Message& m) {
  int32_t viewId = m.Int(2);
  if (objects_.count(viewId)) return;
  int32_t owner = m.Int(0);
  auto& object = objects_[viewId];
  object = std::make_unique<NetworkObject>(*this, viewId, m.Str(3), owner, owner != 0 ? owner : master_);
  NetworkObject& created = *object;
  InstantiateInfo info{m.Str(3), m.Arg(4).AsVector3(), m.Arg(5).AsQuaternion(), m.Arg(6), viewId / kViewIdsPerActor, m.Double(1)};
  if (instantiateHook_) instantiateHook_(created, info);
}

void RoomClient::OnRpc(const Message& m) {
  NetworkObject* object = FindObject(m.Int(2));
  if (!object) return;
  MessageInfo info{m.Int(0), FindPlayer(m.Int(0)), m.Double(1), m.Int(2)};
  object->Invoke(m.Str(3), std::span<const Value>(m.args).subspan(4), info);
}

void RoomClient::OnStream(const Message& m) {
  NetworkObject* object = FindObject(m.Int(2));
  if (!object || object->isMine() || m.Double(1) < object->lastStreamTime) return;
  object->lastStreamTime = m.Double(1);
  Stream stream = Stream::Over(std::span<const Value>(m.args).subspan(3));
  object->Serialize(stream, MessageInfo{m.Int(0), FindPlayer(m.Int(0)), m.Double(1), m.Int(2)});
}

void RoomClient::OnOwnerChanged(const Message& m) {
  NetworkObject* object = FindObject(m.Int(0));
  if (!object) return;
  int32_t previous = object->ownerActorNr();
  object->SetOwnership(m.Int(1), m.Int(2));
  if (previous != m.Int(1)) Notify([&](RoomCallbacks& t) { t.OnOwnershipChanged(*object, previous); });
}

// The master's arbitration: a request is granted unless a listener refuses it.
void RoomClient::OnOwnershipRequest(const Message& m) {
  NetworkObject* object = FindObject(m.Int(0));
  const Player* requester = FindPlayer(m.Int(1));
  if (!isMasterClient() || !object || !requester) return;
  bool grant = true;
  Notify([&](RoomCallbacks& t) { grant = t.OnOwnershipRequest(*object, *requester) && grant; });
  if (grant) Send(Op::TransferOwnership, {Value(object->viewId()), Value(requester->actorNumber)});
}

void RoomClient::SendStreams() {
  if (!inRoom() || offline_) return;
  double now = Now();
  if (now < nextSendTime_) return;
  nextSendTime_ = std::max(nextSendTime_ + sendInterval_, now);
  for (auto& [id, object] : objects_) {
    if (!object->isMine() || !object->hasObservers()) continue;
    outStream_.Reset();
    object->Serialize(outStream_, MessageInfo{actor_, localPlayer(), ServerTime(), id});
    if (outStream_.Count() == 0) continue;
    PacketWriter* writer = Writer(Channel::Unreliable);
    if (!writer) continue;
    size_t start = writer->Begin(Op::Stream);
    writer->PutInt(id);
    for (const Value& value : outStream_.values()) writer->Put(value);
    writer->End(start);
    Written(Channel::Unreliable);
  }
  Flush();
}

// ---------------------------------------------------------------- offline mode

void RoomClient::Offline(Op op, const std::vector<Value>& args) {
  auto reply = [this](Op replyOp, std::vector<Value> replyArgs) {
    PushIncoming(Channel::Reliable, Message{replyOp, std::move(replyArgs)});
  };
  switch (op) {
    case Op::CreateRoom:
    case Op::JoinRoom:
    case Op::JoinRandomRoom: {
      const Table& options = op == Op::CreateRoom ? args[1].AsTable() : Table{};
      Table room{{"name", Value(args[0].AsString().empty() ? std::string("offline room") : args[0].AsString())},
                 {"maxPlayers", Value(options.Get("maxPlayers").AsInt(1))},
                 {"master", Value(1)},
                 {"props", op == Op::CreateRoom ? args[2] : Value(Table{})}};
      reply(Op::JoinedRoom, {Value(1), Value(std::move(room)), Value(PlayerTable(1, nickName_, userId_, {}))});
      return;
    }
    case Op::JoinLobby:
      reply(Op::JoinedLobby, {});
      reply(Op::RoomList, {Value(true)});
      return;
    case Op::LeaveRoom: reply(Op::LeftRoom, {}); return;
    case Op::SetRoomProperties: {
      const bool compareAndSet = args[1].is(ValueType::Table);
      const bool applied = !compareAndSet || roomProps_.Matches(args[1].AsTable());
      if (!applied) {
        reply(Op::OperationFailed, {Value(static_cast<uint8_t>(op)), Value(int32_t(ErrorCode::PropertiesMismatch)),
                                    Value("the room's properties differ from the expected values")});
      } else {
        // The local copy is the offline room's state: later updates compare against it at once.
        if (compareAndSet) roomProps_.Merge(args[0].AsTable());
        reply(Op::RoomPropertiesChanged, {Value(1), args[0]});
      }
      if (compareAndSet) reply(Op::PropertiesSet, {Value(static_cast<uint8_t>(op)), Value(applied)});
      return;
    }
    case Op::SetPlayerProperties: {
      const Player* player = FindPlayer(args[0].AsInt());
      const bool compareAndSet = args[2].is(ValueType::Table);
      const bool applied = !compareAndSet || !player || player->customProperties.Matches(args[2].AsTable());
      if (!applied) {
        reply(Op::OperationFailed, {Value(static_cast<uint8_t>(op)), Value(int32_t(ErrorCode::PropertiesMismatch)),
                                    Value("the player's properties differ from the expected values")});
      } else {
        if (compareAndSet && player) players_[player->actorNumber].customProperties.Merge(args[1].AsTable());
        reply(Op::PlayerPropertiesChanged, {Value(1), args[0], args[1]});
      }
      if (compareAndSet) reply(Op::PropertiesSet, {Value(static_cast<uint8_t>(op)), Value(applied)});
      return;
    }
    case Op::SetRoomFlags:
      reply(Op::RoomFlagsChanged, {Value(args[0].AsBool(roomOpen_)), Value(args[1].AsBool(roomVisible_)), Value(roomMaxPlayers_)});
      return;
    case Op::FindFriends: {
      std::vector<Value> entries;
      for (const auto& id : args[0].AsStringArray()) entries.emplace_back(Table{{"userId", Value(id)}, {"online", Value(false)}});
      reply(Op::FriendList, std::move(entries));
      return;
    }
    default: return;  // RPCs, streams and events have no one else to reach
  }
}

}  // namespace net
