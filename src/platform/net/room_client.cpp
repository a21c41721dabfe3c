/*
 * Runs one player's session with the room service, turning calls into protocol messages and the
 * answers into state changes and listener callbacks. Requests are written into one packet writer
 * per channel and sent by Flush. Service polls the transport, decodes packets into a queue and
 * hands the queued messages to Dispatch, so state_ moves mostly as answers are dispatched and the
 * owner has to keep calling Service. A join may be redirected: hop_, redirected_ and lastJoin_
 * then carry the session from the lobby front to a room process and back. In offline mode the same
 * messages go to Offline overloads, whose answers take the same route through Dispatch.
 */
#include "platform/net/room_client.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/net/enet_transport.h"
#include "platform/net/room_tables.h"

namespace net {
namespace {
// Seconds between pings; each Pong refreshes the round trip time and the server clock offset.
constexpr double kPingInterval = 1.0;

// Translates the code of a received Op::Error into the cause listeners get once the link has
// ended. It is kept in pendingCause_ until then.
DisconnectCause CauseOf(ErrorCode code) {
  switch (code) {
    case ErrorCode::VersionMismatch: return DisconnectCause::InvalidVersion;
    case ErrorCode::ServerFull: return DisconnectCause::ServerFull;
    case ErrorCode::UnknownRegion: return DisconnectCause::InvalidRegion;
    case ErrorCode::RateLimited: return DisconnectCause::RateLimited;
    case ErrorCode::Timeout: return DisconnectCause::ServerTimeout;
    case ErrorCode::MalformedMessage:
    case ErrorCode::MessageTooLarge: return DisconnectCause::MalformedMessage;
    // Codes without a cause of their own end here: InvalidTicket, for example, is reported as
    // DisconnectByServer, with the server's text kept in pendingMessage_.
    default: return DisconnectCause::DisconnectByServer;
  }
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
  // Reached only by a value outside the enumeration, such as one cast from an integer.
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

// Two ways to make a transport: factory_ takes a region and leads to the lobby front,
// addressFactory_ takes the address a Redirect names. The latter returns null for an address it
// cannot parse, which OnRedirect reports as a failed join.
RoomClient::RoomClient(TransportFactory factory) : factory_(std::move(factory)) {
  addressFactory_ = [](const std::string& address) -> std::unique_ptr<ClientTransport> {
    // HOST:PORT, the host of an IPv6 address in brackets.
    const size_t colon = address.rfind(':');
    // The last colon separates the port, so the colons inside a bracketed IPv6 host stay with the
    // host. No colon, or nothing after it, is refused.
    if (colon == std::string::npos || colon + 1 >= address.size()) return nullptr;
    std::string host = address.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    int port = 0;
    for (char c : address.substr(colon + 1)) {
      // The limit is tested after every digit, so port is at most 65535 before the next
      // multiplication and the int cannot overflow. "70000" is refused at its last digit.
      if (c < '0' || c > '9' || (port = port * 10 + (c - '0')) > 65535) return nullptr;
    }
    if (host.empty() || port == 0) return nullptr;
    return std::make_unique<EnetClientTransport>(host, static_cast<uint16_t>(port));
  };
}

// The targets are taken as they are when the call starts (on a stack shared by nested calls,
// so that no call allocates); a target removed meanwhile is skipped.
template <class F>
void RoomClient::Notify(F&& call) {
  // Each call works on its own section of notifying_. With three targets an outer call uses slots
  // 0 to 2 and a nested one 3 to 5. The loop uses indexes because a nested call may reallocate the
  // vector.
  const size_t start = notifying_.size();
  notifying_.insert(notifying_.end(), targets_.begin(), targets_.end());
  const size_t end = notifying_.size();
  for (size_t i = start; i < end; ++i) {
    RoomCallbacks* target = notifying_[i];
    // Only the pointer is compared, so a target that was removed, and perhaps destroyed, by an
    // earlier callback is not touched. A target added during the call is first told at the next
    // notification.
    if (std::find(targets_.begin(), targets_.end(), target) != targets_.end()) call(*target);
  }
  // Drops this call's section only; the outer call's entries below start are still being walked.
  notifying_.resize(start);
}

// Hands over what is still in the writers before closing the link. Listeners are not told.
RoomClient::~RoomClient() {
  if (transport_) {
    Flush();
    transport_->Disconnect();
  }
}

// Seconds on the transport's clock while there is one, else on the steady clock. The two need not
// agree, so times taken before and after a change of transport should not be compared.
double RoomClient::Now() const {
  if (transport_) return transport_->Now();
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// ---------------------------------------------------------------- connection

bool RoomClient::ConnectToRegion(const std::string& region, const std::string& gameVersion, const std::string& userId) {
  // True means only that the attempt began; the outcome arrives as OnConnectedToMaster or
  // OnDisconnected. The three values are kept because every new link, also one made by a redirect,
  // sends them again in its Hello, and ReturnToLobby needs the region to build its transport.
  if (offline_ || state_ != ClientState::Disconnected) return false;
  region_ = region;
  gameVersion_ = gameVersion;
  userId_ = userId;
  transport_ = factory_(region);
  // state_ is still Disconnected here, so a factory that yields nothing leaves the client ready
  // for another attempt.
  if (!transport_) return false;
  state_ = ClientState::Connecting;
  // Leftovers of an earlier session would otherwise be reported as the reason this one ended.
  pendingCause_ = DisconnectCause::None;
  pendingMessage_.clear();
  haveRtt_ = false;
  transport_->Connect();
  return true;
}

void RoomClient::Disconnect() {
  if (offline_) {
    offline_ = false;
    // Offline there is no link whose end could be polled, so the end is queued directly. Dispatch
    // does not read the -1 or the empty text; with no pending cause it reports
    // DisconnectByClientLogic.
    Deliver(msg::Error{-1, ""});
    return;
  }
  if (!transport_ || state_ == ClientState::Disconnected || state_ == ClientState::Disconnecting) return;
  // Sends what is already written; once state_ is Disconnecting, Writer accepts nothing more.
  Flush();
  // Forgetting the hop makes Dispatch treat the coming end of the link as a real disconnect, not
  // as a failed redirect to be followed by a return to the lobby front.
  hop_ = Hop::None;
  redirected_ = false;
  hopFailure_.reset();
  // Set before the transport closes, so that the Disconnected event finds a cause and does not
  // fall back to ServerTimeout.
  pendingCause_ = DisconnectCause::DisconnectByClientLogic;
  state_ = ClientState::Disconnecting;
  transport_->Disconnect();
}

bool RoomClient::isConnected() const {
  // A hop between servers leaves state_ as it was, so this stays true while the next link is still
  // being made. Offline mode counts as connected in whatever state.
  return offline_ || (state_ != ClientState::Disconnected && state_ != ClientState::Connecting &&
                      state_ != ClientState::Disconnecting);
}

bool RoomClient::isConnectedAndReady() const {
  // Leaves out the states that wait for an answer. Being in a room counts as ready.
  return isConnected() && state_ != ClientState::Joining && state_ != ClientState::Leaving &&
         state_ != ClientState::JoiningLobby;
}

void RoomClient::SetOfflineMode(bool offline) {
  if (offline == offline_) return;
  if (offline) {
    // Offline mode starts only from Disconnected; otherwise the request is ignored and offline_
    // stays false.
    if (state_ != ClientState::Disconnected) return;
    offline_ = true;
    // The local Welcome takes the client to ConnectedToMaster through Dispatch, as a server's
    // would. It carries userId_ because Dispatch stores the id it finds there.
    Deliver(msg::Welcome{0.0, "offline", userId_});
  } else {
    // Cleared before ResetRoom, so that a handler which sends something from there gets false and
    // no local answer. Unlike Disconnect, this path takes effect at once and calls neither
    // OnLeftRoom nor OnDisconnected.
    offline_ = false;
    ResetRoom();
    state_ = ClientState::Disconnected;
  }
}

void RoomClient::SetNickName(const std::string& nickName) {
  nickName_ = nickName;
  // Without a link the name is only kept; the next Hello or offline join carries it.
  if (transport_ && isConnected()) Send(msg::SetNickname{nickName});
}

// ---------------------------------------------------------------- lobby and rooms

bool RoomClient::JoinLobby() {
  if (state_ != ClientState::ConnectedToMaster) return false;
  state_ = ClientState::JoiningLobby;
  return Send(msg::JoinLobby{});
}

bool RoomClient::LeaveLobby() {
  if (state_ != ClientState::JoinedLobby) return false;
  // The protocol has no answer to LeaveLobby, so the state changes here and not in Dispatch.
  state_ = ClientState::ConnectedToMaster;
  roomList_.clear();
  return Send(msg::LeaveLobby{});
}

bool RoomClient::CreateRoom(const std::string& name, const RoomOptions& options) {
  if (state_ != ClientState::ConnectedToMaster && state_ != ClientState::JoinedLobby) return false;
  lastJoinOp_ = Op::CreateRoom;
  // Joining marks a join in flight: OnRedirect and OnOperationFailed use it to tell its answer
  // from a stray one. It also blocks a second join until this one is settled.
  state_ = ClientState::Joining;
  const msg::CreateRoom create{name, RoomOptionsTable(options), options.customRoomProperties};
  // Kept whole because a redirected client must send the same request again to the room process.
  // Offline joins are not redirected.
  if (!offline_) lastJoin_ = ToMessage(create);
  return Send(create);
}

bool RoomClient::JoinRoom(const std::string& name, const std::string& joinSecret) {
  if (state_ != ClientState::ConnectedToMaster && state_ != ClientState::JoinedLobby) return false;
  lastJoinOp_ = Op::JoinRoom;
  state_ = ClientState::Joining;
  const msg::JoinRoom join{name, joinSecret};
  if (!offline_) lastJoin_ = ToMessage(join);
  return Send(join);
}

bool RoomClient::JoinRandomRoom(const Table& expectedProperties, int32_t maxPlayers) {
  if (state_ != ClientState::ConnectedToMaster && state_ != ClientState::JoinedLobby) return false;
  lastJoinOp_ = Op::JoinRandomRoom;
  state_ = ClientState::Joining;
  const msg::JoinRandomRoom join{expectedProperties, maxPlayers};
  // A redirected random join is repeated with its op and arguments unchanged, whereas OnRedirect
  // writes the chosen room's name into the other two kinds.
  if (!offline_) lastJoin_ = ToMessage(join);
  return Send(join);
}

bool RoomClient::LeaveRoom() {
  if (state_ != ClientState::Joined) return false;
  // The room's data stays until LeftRoom is dispatched and ResetRoom clears it.
  state_ = ClientState::Leaving;
  return Send(msg::LeaveRoom{});
}

std::vector<const Player*> RoomClient::players() const {
  std::vector<const Player*> list;
  // The pointers lead into players_, so they are good only until that player leaves or the room is
  // reset.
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

// Null outside a room, where actor_ is 0 and players_ is empty.
const Player* RoomClient::localPlayer() const { return FindPlayer(actor_); }

bool RoomClient::SetRoomProperties(const Table& properties, const std::optional<Table>& expected, PropertiesSetHandler done) {
  if (!inRoom()) return false;
  // An unconditional update shows locally at once. One with expected values may be refused, so it
  // waits for the server's verdict.
  if (!expected) roomProps_.Merge(properties);
  if (!Send(msg::SetRoomProperties{properties, expected ? &*expected : nullptr})) return false;
  // Answers carry no request id and are matched by order alone, so each conditional update sent
  // needs exactly one entry here, even when done is empty. Room and player updates share this
  // queue.
  if (expected) pendingSets_.push_back(std::move(done));
  return true;
}

bool RoomClient::SetPlayerProperties(int32_t actorNumber, const Table& properties, const std::optional<Table>& expected,
                                     PropertiesSetHandler done) {
  auto it = players_.find(actorNumber);
  if (!inRoom() || it == players_.end()) return false;
  // Same rule as for room properties: merged now only when no expected values are given.
  if (!expected) it->second.customProperties.Merge(properties);
  if (!Send(msg::SetPlayerProperties{actorNumber, properties, expected ? &*expected : nullptr})) return false;
  if (expected) pendingSets_.push_back(std::move(done));
  return true;
}

void RoomClient::OnPropertiesSet(bool applied) {
  if (pendingSets_.empty()) return;
  // Taken out and popped before the call, so a handler that starts another conditional update adds
  // it behind the remaining ones without disturbing the front.
  PropertiesSetHandler done = std::move(pendingSets_.front());
  pendingSets_.pop_front();
  if (done) done(applied);
}

bool RoomClient::SetRoomOpen(bool open) {
  if (!inRoom()) return false;
  roomOpen_ = open;
  // The flag left empty is not part of the change; SetRoomVisible does the same the other way
  // round.
  return Send(msg::SetRoomFlags{open, std::nullopt});
}

bool RoomClient::SetRoomVisible(bool visible) {
  if (!inRoom()) return false;
  roomVisible_ = visible;
  return Send(msg::SetRoomFlags{std::nullopt, visible});
}

// ---------------------------------------------------------------- networked objects

int32_t RoomClient::AllocateViewId(bool roomObject) {
  // Actor 3 gets 3001 to 3999 and room objects 500 to 999; end is exclusive. Dividing an id by
  // kViewIdsPerActor gives back the creating actor, and 0 for room objects.
  int32_t first = roomObject ? kFirstRoomObjectViewId : actor_ * kViewIdsPerActor + 1;
  int32_t end = roomObject ? kViewIdsPerActor : (actor_ + 1) * kViewIdsPerActor;
  for (int32_t id = first; id < end; ++id) {
    // The lowest free id wins, so the id of a destroyed object is soon used again.
    if (!objects_.count(id)) return id;
  }
  // No free id: 0 is not a valid view id, and the callers turn it into a null object.
  return 0;
}

// Makes the object here without waiting for the server. A room object has owner 0 but is
// controlled by this actor, which InstantiateRoomObject has checked to be the master.
NetworkObject* RoomClient::CreateLocal(int32_t viewId, const std::string& templateName, Vec3 position, Quat rotation,
                                       Value data, bool roomObject) {
  int32_t owner = roomObject ? 0 : actor_;
  auto& object = objects_[viewId];
  object = std::make_unique<NetworkObject>(*this, viewId, templateName, owner, actor_);
  NetworkObject* created = object.get();
  // Sent before the hook runs: RPCs that the new object sends while it is being set up then follow
  // its Instantiate on the ordered channel.
  Send(msg::Instantiate{viewId, templateName, position, rotation, data, roomObject});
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
  // Registering an id twice gives the same object. Outside a room master_ is 0; OnJoined assigns
  // the real controller later.
  if (!object) object = std::make_unique<NetworkObject>(*this, viewId, "", 0, master_);
  return *object;
}

void RoomClient::UnregisterSceneObject(int32_t viewId) {
  auto it = objects_.find(viewId);
  // The check keeps an instantiated object from being dropped here. The destroy hook does not run
  // on this path.
  if (it != objects_.end() && it->second->isSceneObject()) objects_.erase(it);
}

NetworkObject* RoomClient::FindObject(int32_t viewId) {
  auto it = objects_.find(viewId);
  return it == objects_.end() ? nullptr : it->second.get();
}

bool RoomClient::Destroy(int32_t viewId) {
  NetworkObject* object = FindObject(viewId);
  if (!inRoom() || !object || object->isSceneObject()) return false;
  // Sent before the local removal, so anything the destroy hook sends comes after it. A Destroyed
  // that arrives later for the same id finds nothing and is ignored.
  Send(msg::Destroy{viewId});
  OnDestroyed(viewId);
  return true;
}

void RoomClient::OnDestroyed(int32_t viewId, bool roomEnded) {
  auto it = objects_.find(viewId);
  if (it == objects_.end()) return;
  // Out of the map before the hook runs: a lookup of the id from the hook finds nothing, and a
  // nested destroy of it returns at once. Unless the room ended, the object is freed when this
  // method returns.
  std::unique_ptr<NetworkObject> object = std::move(it->second);
  objects_.erase(it);
  if (destroyHook_) destroyHook_(*object);
  // The room can end inside any Service (a lost link): its objects stay allocated, out of
  // the room and so without effect, until the next room is joined, so that a caller still
  // holding one from Instantiate does not touch freed memory.
  if (roomEnded) retired_.push_back(std::move(object));
}

void RoomClient::SendRpc(NetworkObject& object, const std::string& name, RpcTarget target, int32_t targetActor,
                         std::vector<Value> args) {
  if (!inRoom()) return;
  // Others, OthersBuffered and a Player target naming someone else do not run here. MasterClient
  // does only while this client is the master.
  bool runsHere = target == RpcTarget::All || target == RpcTarget::AllBuffered ||
                  (target == RpcTarget::MasterClient && isMasterClient()) ||
                  (target == RpcTarget::Player && targetActor == actor_);
  // Offline there is no writer, so nothing is sent, yet the local call below still happens.
  if (PacketWriter* writer = Writer(Channel::Reliable)) {
    Write(*writer, msg::Rpc{object.viewId(), name, static_cast<int32_t>(target), targetActor, args});
    Written(Channel::Reliable);
  }
  // Invoked after the message is written, so RPCs sent by the handler reach the server after the
  // one that caused them.
  if (runsHere) object.Invoke(name, args, MessageInfo{actor_, localPlayer(), ServerTime(), object.viewId()});
}

void RoomClient::SendOwnership(NetworkObject& object, Op op, int32_t actor) {
  if (!inRoom()) return;
  if (offline_) {
    // With nobody to arbitrate, the actor becomes owner and controller at once. Online, ownership
    // changes only when OwnerChanged arrives.
    object.SetOwnership(actor, actor);
    return;
  }
  if (op == Op::RequestOwnership) {
    Send(msg::RequestOwnership{object.viewId()});
  } else {
    Send(msg::TransferOwnership{object.viewId(), actor});
  }
}

bool RoomClient::RaiseEvent(uint8_t code, Value content, std::vector<int32_t> targetActors) {
  if (!inRoom()) return false;
  return Send(msg::RaiseEvent{code, content, targetActors});
}

// ---------------------------------------------------------------- time and friends

double RoomClient::ServerTime() const { return Now() + serverTimeOffset_; }

// rtt_ is in seconds and the result in rounded milliseconds: 0.0426 gives 43.
int32_t RoomClient::GetPing() const { return static_cast<int32_t>(std::lround(rtt_ * 1000)); }

bool RoomClient::FindFriends(const std::vector<std::string>& userIds) {
  if (!isConnected()) return false;
  return Send(msg::FindFriends{userIds});
}

// ---------------------------------------------------------------- callbacks

void RoomClient::AddCallbackTarget(RoomCallbacks* target) {
  // A target added twice is still called once. The list holds plain pointers and owns none of
  // them.
  if (std::find(targets_.begin(), targets_.end(), target) == targets_.end()) targets_.push_back(target);
}

void RoomClient::RemoveCallbackTarget(RoomCallbacks* target) { std::erase(targets_, target); }

// ---------------------------------------------------------------- sending and receiving

RoomClient::Incoming& RoomClient::PushIncoming(Channel channel, Message&& message) {
  // Slots before tail_ hold messages of the current run. Later slots are reused, and the queue
  // grows only when none is left.
  if (tail_ == queue_.size()) queue_.emplace_back();
  Incoming& slot = queue_[tail_++];
  slot.channel = channel;
  slot.message.op = message.op;
  slot.message.args.swap(message.args);  // the slot's old argument vector goes back to the caller
  return slot;
}

PacketWriter* RoomClient::Writer(Channel channel) {
  // Null means the message is dropped, not kept for later. Hello has to go out while this still
  // refuses, so it is given straight to the transport.
  if (offline_ || !transport_ || state_ == ClientState::Connecting || state_ == ClientState::Disconnecting) return nullptr;
  if (hop_ != Hop::None) return nullptr;  // between two servers: nothing to say until the next Welcome
  return &out_[static_cast<int>(channel)];
}

void RoomClient::Written(Channel channel) {
  // Tested after writing, so a packet can exceed the limit by its last message: 1090 plus 60
  // unreliable bytes leave as 1150. Flush then sends both channels, not just the full one.
  if (out_[static_cast<int>(channel)].size() >= (channel == Channel::Reliable ? 16384u : 1100u)) Flush();
}

template <class M>
bool RoomClient::Send(const M& message, Channel channel) {
  static_assert(M::kDirection == Direction::ToServer);
  if (offline_) {
    // Overload resolution on the message type picks the local answer, so each message sent through
    // here needs an Offline overload.
    Offline(message);
    return true;
  }
  PacketWriter* writer = Writer(channel);
  if (!writer) return false;
  Write(*writer, message);
  Written(channel);
  return true;
}

void RoomClient::Flush() {
  if (!transport_) return;
  for (int c = 0; c < 2; ++c) {
    // Index 0 is the reliable writer, so its packet is handed over first.
    if (!out_[c].empty()) transport_->Send(static_cast<Channel>(c), out_[c].Take(transport_->SpareBuffer()));
  }
}

void RoomClient::Service() {
  if (transport_) {
    events_.clear();
    transport_->Poll(events_);
    // Only decodes and queues; no listener runs inside this loop, so events_ cannot be changed
    // under it by a nested Service.
    for (TransportEvent& event : events_) HandleTransportEvent(event);
    events_.clear();
    // Asked again because a Disconnected event above resets transport_.
    if (transport_ && isConnected() && Now() >= nextPingTime_) {
      nextPingTime_ = Now() + kPingInterval;
      Send(msg::Ping{Now()});
    }
  }
  // Slots before head_ may still be in use by an outer Dispatch (a callback that services
  // the client again), so the queue is rewound only by the outermost drain.
  ++draining_;
  // queueRunning_ is read before each message, so a callback can stop the queue right after its
  // own. Paused messages keep their order, while polling and pings go on.
  while (queueRunning_ && head_ < tail_) {
    // head_ moves on before the dispatch, so a nested Service continues with the next message and
    // does not repeat this one.
    Incoming& incoming = queue_[head_++];
    Dispatch(incoming.message);
  }
  if (--draining_ == 0 && head_ == tail_) head_ = tail_ = 0;
  // Whatever the callbacks have written leaves in this same call.
  Flush();
}

void RoomClient::HandleTransportEvent(TransportEvent& event) {
  switch (event.type) {
    case TransportEventType::Connected:
      // Anything left from an earlier link must not reach this server ahead of Hello.
      out_[0].Take();
      out_[1].Take();
      transport_->Send(Channel::Reliable, Encode(msg::Hello{kProtocolVersion, gameVersion_, userId_, nickName_, region_, ticket_}));
      return;
    case TransportEventType::Disconnected: {
      // A cause set earlier, by a received Error, by Disconnect or by a malformed packet, wins.
      // Otherwise the state decides: a link lost while Connecting was not reached at all, a later
      // loss counts as a timeout.
      DisconnectCause cause = pendingCause_;
      if (cause == DisconnectCause::None) {
        cause = state_ == ClientState::Connecting ? DisconnectCause::CannotConnect : DisconnectCause::ServerTimeout;
      }
      pendingCause_ = cause;
      // Delivered in order after what arrived before it.
      Deliver(msg::Error{-1, ""});
      // Messages queued earlier are still dispatched after this, but there is no longer a link to
      // answer them on.
      transport_.reset();
      return;
    }
    case TransportEventType::Data: {
      decodedCount_ = 0;
      // One undecodable message costs the whole packet and the link; none of the packet's messages
      // is queued.
      if (!DecodePacket(event.bytes, limits_, decoded_, decodedCount_)) {
        // After the end of the link (same poll) there is nothing left to close.
        if (!transport_) return;
        pendingCause_ = DisconnectCause::MalformedMessage;
        transport_->Disconnect();
        return;
      }
      // A packet may follow the end of the link in the same poll; the transport is gone then.
      if (transport_) transport_->Recycle(std::move(event.bytes));
      // The packet's bytes may already be back with the transport, so decoded messages must not
      // refer to them. decoded_ is reused, and only its first decodedCount_ entries belong to this
      // packet.
      for (size_t i = 0; i < decodedCount_; ++i) {
        Message& m = decoded_[i];
        // A message of the wrong shape or direction is skipped alone; the rest of the packet still
        // counts.
        if (!CheckSchema(m, Direction::ToClient)) continue;
        // Handled on arrival and not queued, because waiting in a paused queue would be measured
        // as network delay.
        if (m.op == Op::Pong) {
          const auto pong = msg::Pong::Read(m);
          double now = Now();
          double sample = std::max(0.0, now - pong.clientTime);
          // The first sample is taken whole, later ones by a fifth: 0.100 s followed by a sample
          // of 0.150 s gives 0.110 s.
          rtt_ = haveRtt_ ? rtt_ * 0.8 + sample * 0.2 : sample;
          haveRtt_ = true;
          // Assumes the answer took half the round trip. With serverTime 500.00, sample 0.10 and
          // now 20.00, the server is at 500.05 and the offset is 480.05.
          serverTimeOffset_ = pong.serverTime + sample / 2 - now;
          continue;
        }
        // Only remembered here; the end of the link that follows reports it, after the messages
        // queued before.
        if (m.op == Op::Error) {
          const auto error = msg::Error::Read(m);
          pendingCause_ = CauseOf(static_cast<ErrorCode>(error.code));
          pendingMessage_ = std::string(error.reason);
          continue;
        }
        PushIncoming(event.channel, std::move(m));
      }
      return;
    }
  }
}

// The first switch handles what concerns the connection, in any state; the second handles room
// traffic, only while in a room.
void RoomClient::Dispatch(const Message& m) {
  switch (m.op) {
    case Op::Welcome: {
      const auto welcome = msg::Welcome::Read(m);
      // The offline Welcome carries no real clock, so its 0.0 is not used.
      if (!offline_) serverTimeOffset_ = welcome.serverTime - Now();
      if (hop_ == Hop::ToRoom) {
        // At the room process: the ticket, then the join or creation again. A guest keeps the
        // id the lobby front gave (the ticket carries it), so it is not taken from here.
        hop_ = Hop::None;
        // From now on a LeftRoom or a refused join leads back to the lobby front.
        redirected_ = true;
        PacketWriter& writer = out_[static_cast<int>(Channel::Reliable)];
        // Written first, since the room process has to see the ticket before the repeated request;
        // the reliable channel keeps that order.
        Write(writer, msg::Redirected{hopTicket_});
        writer.Add(lastJoin_);
        Flush();
        return;
      }
      state_ = ClientState::ConnectedToMaster;
      userId_ = welcome.userId;  // the id the server vouches for: the ticket's, or a guest's
      if (hop_ == Hop::ToLobby) {
        // Back at the lobby front: what the room process said, as a single server would.
        hop_ = Hop::None;
        // The exchange empties hopFailure_, so a failure is told once. Without one the client had
        // left a room, and OnLeftRoom was held back until now, when it can join again.
        // OnConnectedToMaster is not called for a return.
        if (std::optional<HopFailure> failure = std::exchange(hopFailure_, std::nullopt)) {
          state_ = ClientState::Joining;
          NotifyJoinFailed(failure->op, failure->code, failure->text);
        } else {
          Notify([](RoomCallbacks& t) { t.OnLeftRoom(); });
        }
        return;
      }
      Notify([](RoomCallbacks& t) { t.OnConnectedToMaster(); });
      return;
    }
    case Op::Error:  // the end of the link, queued by HandleTransportEvent or Disconnect
      if (hop_ == Hop::ToRoom) {
        // The room process could not be reached, or closed the link before admitting anyone.
        const std::string said = std::exchange(pendingMessage_, std::string());
        pendingCause_ = DisconnectCause::None;
        // Not told yet: the failure travels back to the lobby front and is reported there under
        // the op the caller used, so a retry can start from the callback.
        ReturnToLobby(HopFailure{lastJoin_.op, ErrorCode::NotConnected,
                                 "cannot reach the room server at " + hopAddress_ + (said.empty() ? "" : ": " + said)});
        return;
      }
      if (hop_ == Hop::ToLobby) {
        hop_ = Hop::None;
        // With the lobby front lost too, the stored join failure is dropped and listeners get only
        // OnDisconnected.
        hopFailure_.reset();
        if (pendingMessage_.empty()) pendingMessage_ = "cannot reach the lobby front again after the room";
        EnterDisconnected(pendingCause_ == DisconnectCause::None ? DisconnectCause::CannotConnect : pendingCause_);
        return;
      }
      redirected_ = false;
      EnterDisconnected(pendingCause_ == DisconnectCause::None ? DisconnectCause::DisconnectByClientLogic : pendingCause_);
      return;
    case Op::Redirect: OnRedirect(msg::Redirect::Read(m)); return;
    case Op::OperationFailed: OnOperationFailed(msg::OperationFailed::Read(m)); return;
    case Op::JoinedLobby:
      state_ = ClientState::JoinedLobby;
      Notify([](RoomCallbacks& t) { t.OnJoinedLobby(); });
      return;
    case Op::RoomList: OnRoomList(msg::RoomList::Read(m)); return;
    case Op::FriendList:
      friends_.clear();
      for (const Value& entry : msg::FriendList::Read(m).entries) friends_.push_back(ReadFriend(entry.AsTable()));
      Notify([&](RoomCallbacks& t) { t.OnFriendListUpdate(friends_); });
      return;
    case Op::JoinedRoom: OnJoined(msg::JoinedRoom::Read(m)); return;
    case Op::PropertiesSet: OnPropertiesSet(msg::PropertiesSet::Read(m).applied); return;
    case Op::LeftRoom:
      // Runs first on both paths, so the room's objects and players are gone even while the client
      // is still on its way back to the lobby front.
      ResetRoom();
      if (redirected_) return ReturnToLobby(std::nullopt);
      state_ = ClientState::ConnectedToMaster;
      Notify([](RoomCallbacks& t) { t.OnLeftRoom(); });
      return;
    default: break;
  }
  if (!inRoom()) return;  // room traffic that raced with leaving
  switch (m.op) {
    case Op::PlayerEntered: {
      Player player = PlayerFrom(msg::PlayerEntered::Read(m).player);
      // An entry with the same actor number is replaced, and listeners get the stored player, not
      // a temporary.
      const Player& added = players_[player.actorNumber] = std::move(player);
      Notify([&](RoomCallbacks& t) { t.OnPlayerEnteredRoom(added); });
      return;
    }
    case Op::PlayerLeft: {
      auto it = players_.find(msg::PlayerLeft::Read(m).actor);
      if (it == players_.end()) return;
      // Moved out and erased before the callback: listeners see a player list without the leaver,
      // yet the reference they get stays valid. The leaver's objects are not touched here; they go
      // as Destroyed messages arrive.
      Player gone = std::move(it->second);
      players_.erase(it);
      Notify([&](RoomCallbacks& t) { t.OnPlayerLeftRoom(gone); });
      return;
    }
    case Op::MasterChanged: {
      int32_t previous = master_;
      master_ = msg::MasterChanged::Read(m).actor;
      for (auto& [number, player] : players_) player.isMasterClient = number == master_;
      for (auto& [id, object] : objects_) {
        // Only unowned objects that the old master controlled change hands; a player's objects
        // keep their owner and controller.
        if (object->ownerActorNr() == 0 && object->controllerActorNr() == previous) object->SetOwnership(0, master_);
      }
      if (const Player* master = FindPlayer(master_)) {
        Notify([&](RoomCallbacks& t) { t.OnMasterClientSwitched(*master); });
      }
      return;
    }
    case Op::RoomPropertiesChanged: {
      const auto changed = msg::RoomPropertiesChanged::Read(m);
      // Merged before the callback, so a listener that reads the room sees the new values.
      roomProps_.Merge(changed.props);
      Notify([&](RoomCallbacks& t) { t.OnRoomPropertiesUpdate(changed.props); });
      return;
    }
    case Op::PlayerPropertiesChanged: {
      const auto changed = msg::PlayerPropertiesChanged::Read(m);
      auto it = players_.find(changed.actor);
      if (it == players_.end()) return;
      it->second.customProperties.Merge(changed.props);
      Notify([&](RoomCallbacks& t) { t.OnPlayerPropertiesUpdate(it->second, changed.props); });
      return;
    }
    case Op::RoomFlagsChanged: {
      const auto flags = msg::RoomFlagsChanged::Read(m);
      roomOpen_ = flags.open;
      roomVisible_ = flags.visible;
      roomMaxPlayers_ = flags.maxPlayers;
      return;
    }
    case Op::Instantiated: OnInstantiated(msg::Instantiated::Read(m)); return;
    case Op::Destroyed: OnDestroyed(msg::Destroyed::Read(m).viewId); return;
    case Op::RpcCall: OnRpc(msg::RpcCall::Read(m)); return;
    case Op::EventRaised: {
      const auto event = msg::EventRaised::Read(m);
      Notify([&](RoomCallbacks& t) { t.OnEvent(event.code, event.content, event.sender); });
      return;
    }
    case Op::StreamData: OnStream(msg::StreamData::Read(m)); return;
    case Op::OwnerChanged: OnOwnerChanged(msg::OwnerChanged::Read(m)); return;
    case Op::OwnershipRequest: OnOwnershipRequest(msg::OwnershipRequest::Read(m)); return;
    default: return;
  }
}

void RoomClient::OnOperationFailed(const msg::OperationFailed& m) {
  auto op = static_cast<Op>(m.op);
  auto code = static_cast<ErrorCode>(m.code);
  const std::string& text = m.text;
  bool joinFailed = op == Op::CreateRoom || op == Op::JoinRoom || op == Op::JoinRandomRoom;
  // A room process refused the redirected join (the ticket, a wrong secret, a full room): told
  // once back at the lobby front, where the next try starts.
  if ((joinFailed || op == Op::Redirected) && state_ == ClientState::Joining && redirected_) {
    // A refused ticket arrives as op Redirected, which the caller never asked for, so it is
    // reported as the original join or creation.
    return ReturnToLobby(HopFailure{joinFailed ? op : lastJoin_.op, code, std::string(text)});
  }
  // A join failure that arrives when no join is in flight goes to the general callback below.
  if (joinFailed && state_ == ClientState::Joining) return NotifyJoinFailed(op, code, text);
  Notify([&](RoomCallbacks& t) { t.OnOperationFailed(op, code, text); });
}

void RoomClient::NotifyJoinFailed(Op op, ErrorCode code, const std::string& text) {
  // Set before the callbacks, so a listener can try another join from inside one. A client that
  // was in the lobby also ends in ConnectedToMaster, not JoinedLobby.
  state_ = ClientState::ConnectedToMaster;
  if (op == Op::CreateRoom) Notify([&](RoomCallbacks& t) { t.OnCreateRoomFailed(code, text); });
  if (op == Op::JoinRoom) Notify([&](RoomCallbacks& t) { t.OnJoinRoomFailed(code, text); });
  if (op == Op::JoinRandomRoom) Notify([&](RoomCallbacks& t) { t.OnJoinRandomFailed(code, text); });
}

// ---------------------------------------------------------------- redirects

void RoomClient::OnRedirect(const msg::Redirect& m) {
  // Only an answer to the join or creation in flight, and only from the lobby.
  if (state_ != ClientState::Joining || hop_ != Hop::None || redirected_ || lastJoin_.args.empty()) return;
  // Both outlive this message: the ticket is sent after the room process says Welcome, and the
  // address goes into the text of a failed hop.
  hopAddress_ = m.address;
  hopTicket_ = m.ticket;
  // The room the lobby front chose or claimed (a creation without a name gets one there).
  if (lastJoin_.op == Op::CreateRoom || lastJoin_.op == Op::JoinRoom) lastJoin_.args[0] = Value(std::string(m.room));
  std::unique_ptr<ClientTransport> next = addressFactory_ ? addressFactory_(hopAddress_) : nullptr;
  // The link to the lobby front is still up at this point, so an unusable address costs only the
  // join.
  if (!next) {
    return NotifyJoinFailed(lastJoin_.op, ErrorCode::NotConnected, "the lobby sent this client to an unusable address '" + hopAddress_ + "'");
  }
  // Until the room process answers with Welcome, Writer refuses everything, and an end of the link
  // is handled as a failed hop.
  hop_ = Hop::ToRoom;
  SwitchTransport(std::move(next));
}

// An empty failure means an ordinary leave. Dispatch picks between OnLeftRoom and a join failure
// by it when the lobby front says Welcome.
void RoomClient::ReturnToLobby(std::optional<HopFailure> failure) {
  redirected_ = false;
  hopFailure_ = std::move(failure);
  std::unique_ptr<ClientTransport> lobby = factory_(region_);
  if (!lobby) {
    hopFailure_.reset();
    pendingMessage_ = "cannot reach the lobby front again after the room";
    return EnterDisconnected(DisconnectCause::CannotConnect);
  }
  hop_ = Hop::ToLobby;
  SwitchTransport(std::move(lobby));
}

void RoomClient::SwitchTransport(std::unique_ptr<ClientTransport> next) {
  if (transport_) {
    // Unsent messages were meant for the old server and must not reach the next one.
    out_[0].Take();
    out_[1].Take();
    transport_->Disconnect();
  }
  // Whatever the old link reported must not be taken for the reason if the new one fails. The
  // round trip also starts afresh, as it belongs to another server.
  pendingCause_ = DisconnectCause::None;
  pendingMessage_.clear();
  haveRtt_ = false;
  // Destroys the old transport. Its Disconnected event is not polled any more, so no end of link
  // is queued for a planned switch.
  transport_ = std::move(next);
  transport_->Connect();
}

void RoomClient::OnRoomList(const msg::RoomList& m) {
  if (m.full) roomList_.clear();
  for (const Value& value : m.entries) {
    const Table& entry = value.AsTable();
    const std::string& name = entry.Get("name").AsString();
    // The old entry goes first in both cases: a removed room is then done, and a changed one is
    // added again at the end without a duplicate.
    std::erase_if(roomList_, [&](const RoomInfo& r) { return r.name == name; });
    if (IsRemovedListing(entry)) continue;
    roomList_.push_back(ReadListing(entry));
  }
  Notify([&](RoomCallbacks& t) { t.OnRoomListUpdate(roomList_); });
}

Player RoomClient::PlayerFrom(const Table& t) const {
  Player player = ReadPlayer(t);
  // Needs actor_ and master_ to be current, which is why OnJoined sets them before it reads the
  // players.
  player.isLocal = player.actorNumber == actor_;
  player.isMasterClient = player.actorNumber == master_;
  return player;
}

void RoomClient::OnJoined(const msg::JoinedRoom& m) {
  ResetRoom();
  // Objects kept from the previous room are freed here, so pointers to them end with the next
  // join.
  retired_.clear();
  actor_ = m.actor;
  RoomState room = ReadRoomState(m.room);
  roomName_ = std::move(room.name);
  roomMaxPlayers_ = room.maxPlayers;
  roomOpen_ = room.open;
  roomVisible_ = room.visible;
  master_ = room.master;
  roomProps_ = std::move(room.props);
  for (const Value& entry : m.players) {
    Player player = PlayerFrom(entry.AsTable());
    players_[player.actorNumber] = std::move(player);
  }
  // ResetRoom has removed everything instantiated, so all that is left takes the new master as
  // controller.
  for (auto& [id, object] : objects_) object->SetOwnership(0, master_);  // scene objects
  // Set before the callback, so that OnJoinedRoom can already instantiate objects and send RPCs.
  state_ = ClientState::Joined;
  roomList_.clear();
  nextSendTime_ = Now();
  Notify([](RoomCallbacks& t) { t.OnJoinedRoom(); });
}

void RoomClient::ResetRoom() {
  // Updates still in flight will not be answered any more.
  while (!pendingSets_.empty()) OnPropertiesSet(false);
  // The ids are collected first because OnDestroyed erases from objects_, which would break a loop
  // over it.
  std::vector<int32_t> instantiated;
  for (auto& [id, object] : objects_) {
    if (!object->isSceneObject()) instantiated.push_back(id);
  }
  for (int32_t id : instantiated) OnDestroyed(id, true);
  // Cleared after the objects, so destroy hooks still find the players and the local actor number.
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
  // Everything is reset before the callback. A listener may connect again from OnDisconnected, and
  // its new transport would be lost if this came later.
  transport_.reset();
  Notify([cause](RoomCallbacks& t) { t.OnDisconnected(cause); });
}

void RoomClient::OnInstantiated(const msg::Instantiated& m) {
  // An id already present, such as one made here by CreateLocal, keeps its object.
  if (objects_.count(m.viewId)) return;
  auto& object = objects_[m.viewId];
  object = std::make_unique<NetworkObject>(*this, m.viewId, m.templateName, m.owner, m.owner != 0 ? m.owner : master_);
  NetworkObject& created = *object;
  // The creator comes from the id, since ownership may have moved: 3007 was created by actor 3
  // whoever owns it now, and 612 gives 0.
  InstantiateInfo info{m.templateName, m.position, m.rotation, m.data, m.viewId / kViewIdsPerActor, m.serverTime};
  if (instantiateHook_) instantiateHook_(created, info);
}

void RoomClient::OnRpc(const msg::RpcCall& m) {
  NetworkObject* object = FindObject(m.viewId);
  if (!object) return;
  // The sender may have left already; its Player pointer is then null while the number remains.
  MessageInfo info{m.sender, FindPlayer(m.sender), m.serverTime, m.viewId};
  object->Invoke(m.name, m.args, info);
}

void RoomClient::OnStream(const msg::StreamData& m) {
  NetworkObject* object = FindObject(m.viewId);
  // Streams travel unreliably: one stamped 12.30 is dropped after one stamped 12.35, while an
  // equal stamp is accepted. Our own objects are skipped, as their state is written here.
  if (!object || object->isMine() || m.serverTime < object->lastStreamTime) return;
  object->lastStreamTime = m.serverTime;
  Stream stream = Stream::Over(m.values);
  object->Serialize(stream, MessageInfo{m.sender, FindPlayer(m.sender), m.serverTime, m.viewId});
}

void RoomClient::OnOwnerChanged(const msg::OwnerChanged& m) {
  NetworkObject* object = FindObject(m.viewId);
  if (!object) return;
  int32_t previous = object->ownerActorNr();
  object->SetOwnership(m.owner, m.controller);
  // A change of controller alone is applied without a callback.
  if (previous != m.owner) Notify([&](RoomCallbacks& t) { t.OnOwnershipChanged(*object, previous); });
}

// The master's arbitration: a request is granted unless a listener refuses it.
void RoomClient::OnOwnershipRequest(const msg::OwnershipRequest& m) {
  NetworkObject* object = FindObject(m.viewId);
  const Player* requester = FindPlayer(m.requester);
  if (!isMasterClient() || !object || !requester) return;
  bool grant = true;
  // The listener is called before grant is tested, so each one hears of the request even after a
  // refusal. With no listeners the request is granted.
  Notify([&](RoomCallbacks& t) { grant = t.OnOwnershipRequest(*object, *requester) && grant; });
  if (grant) Send(msg::TransferOwnership{object->viewId(), requester->actorNumber});
}

void RoomClient::SendStreams() {
  if (!inRoom() || offline_) return;
  double now = Now();
  if (now < nextSendTime_) return;
  // With an interval of 0.1 and a send due at 5.00, a call at 5.03 sets the next to 5.10 and keeps
  // the rhythm. A call at 5.30 sets 5.30, so a long pause brings at most one early send and no
  // burst.
  nextSendTime_ = std::max(nextSendTime_ + sendInterval_, now);
  for (auto& [id, object] : objects_) {
    if (!object->isMine() || !object->hasObservers()) continue;
    outStream_.Reset();
    object->Serialize(outStream_, MessageInfo{actor_, localPlayer(), ServerTime(), id});
    // Observers that wrote nothing cost no message.
    if (outStream_.Count() == 0) continue;
    PacketWriter* writer = Writer(Channel::Unreliable);
    if (!writer) continue;
    Write(*writer, msg::Stream{id, outStream_.values()});
    Written(Channel::Unreliable);
  }
  Flush();
}

// ---------------------------------------------------------------- offline mode

// A room of one: the answers the server would give, through the same tables and the same
// property rule as the server.
void RoomClient::OfflineJoin(const std::string& name, int32_t maxPlayers, const Table& props) {
  RoomState room;
  room.name = name.empty() ? std::string("offline room") : name;
  room.maxPlayers = maxPlayers;
  room.master = 1;
  room.props = props;
  // The only player is actor 1, which is also the master set above.
  const std::vector<Value> players{Value(PlayerTable(1, nickName_, userId_, {}))};
  Deliver(msg::JoinedRoom{1, RoomStateTable(room), players});
}

void RoomClient::Offline(const msg::CreateRoom& m) { OfflineJoin(m.name, ReadRoomOptions(m.options).maxPlayers, m.props); }
// Offline, joining succeeds for whatever name is given; no room has to exist.
void RoomClient::Offline(const msg::JoinRoom& m) { OfflineJoin(m.name, 1, {}); }
void RoomClient::Offline(const msg::JoinRandomRoom&) { OfflineJoin("", 1, {}); }

// The full but empty list clears any rooms still shown.
void RoomClient::Offline(const msg::JoinLobby&) {
  Deliver(msg::JoinedLobby{});
  Deliver(msg::RoomList{true, {}});
}

void RoomClient::Offline(const msg::LeaveRoom&) { Deliver(msg::LeftRoom{}); }

void RoomClient::Offline(const msg::SetRoomProperties& m) {
  // The local copy is the offline room's state: later updates compare against it at once.
  const bool applied = !m.expected || ApplyPropertyUpdate(roomProps_, m.props, m.expected);
  if (!applied) {
    Deliver(msg::OperationFailed{static_cast<uint8_t>(m.kOp), int32_t(ErrorCode::PropertiesMismatch), kRoomPropertiesMismatch});
  } else {
    // An unconditional update was already merged by SetRoomProperties; this message makes
    // listeners hear of it as they would online.
    Deliver(msg::RoomPropertiesChanged{1, m.props});
  }
  // Answers only conditional updates, matching the one entry SetRoomProperties queues for each. It
  // comes last, so the handler runs after the change or the failure has been told.
  if (m.expected) Deliver(msg::PropertiesSet{static_cast<uint8_t>(m.kOp), applied});
}

void RoomClient::Offline(const msg::SetPlayerProperties& m) {
  auto player = players_.find(m.actor);
  const bool applied =
      !m.expected || player == players_.end() || ApplyPropertyUpdate(player->second.customProperties, m.props, m.expected);
  if (!applied) {
    Deliver(msg::OperationFailed{static_cast<uint8_t>(m.kOp), int32_t(ErrorCode::PropertiesMismatch), kPlayerPropertiesMismatch});
  } else {
    Deliver(msg::PlayerPropertiesChanged{1, m.actor, m.props});
  }
  if (m.expected) Deliver(msg::PropertiesSet{static_cast<uint8_t>(m.kOp), applied});
}

void RoomClient::Offline(const msg::SetRoomFlags& m) {
  // A flag the request left empty keeps its present value, since the answer must carry both.
  Deliver(msg::RoomFlagsChanged{m.open.value_or(roomOpen_), m.visible.value_or(roomVisible_), roomMaxPlayers_});
}

void RoomClient::Offline(const msg::FindFriends& m) {
  std::vector<Value> entries;
  // One entry per requested id, in the same order, with a false flag and an empty string, as there
  // is no server to ask.
  for (const auto& id : m.userIds) entries.emplace_back(FriendTable({id, false, ""}));
  Deliver(msg::FriendList{entries});
}

}  // namespace net
