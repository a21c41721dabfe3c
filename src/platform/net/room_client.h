#pragma once
// The room service's client: one per device. Engine-free; net::NetworkClient makes it a
// device system so that everything arrives during the device's BeginFrame.
//
// Callbacks: a listener interface. Derive from RoomCallbacks, override what you need and
// AddCallbackTarget(listener); RemoveCallbackTarget(listener) unsubscribes (also from inside
// a callback). Every callback runs inside Service(), on the thread that calls it.
//
// Sender's share: an RPC whose targets include the sender (All, AllBuffered, MasterClient on
// the master, Player naming itself) runs on the sender at once, inside the call; the server
// relays it to everyone else and stamps the sender's actor number and its own clock.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/messages.h"
#include "platform/net/network_object.h"
#include "platform/net/room_types.h"
#include "platform/net/transport.h"
#include "platform/net/wire.h"

namespace net {

class RoomCallbacks {
 public:
  virtual ~RoomCallbacks() = default;
  virtual void OnConnectedToMaster() {}
  virtual void OnJoinedLobby() {}
  // The whole current listing of the lobby (rooms removed since the last update are gone).
  virtual void OnRoomListUpdate(const std::vector<RoomInfo>&) {}
  virtual void OnJoinedRoom() {}
  virtual void OnCreateRoomFailed(ErrorCode, const std::string&) {}
  virtual void OnJoinRoomFailed(ErrorCode, const std::string&) {}
  virtual void OnJoinRandomFailed(ErrorCode, const std::string&) {}
  virtual void OnLeftRoom() {}
  virtual void OnPlayerEnteredRoom(const Player&) {}
  virtual void OnPlayerLeftRoom(const Player&) {}
  virtual void OnMasterClientSwitched(const Player&) {}
  virtual void OnRoomPropertiesUpdate(const Table& changed) { (void)changed; }
  virtual void OnPlayerPropertiesUpdate(const Player&, const Table& changed) { (void)changed; }
  // A refused operation other than joining: a failed compare-and-set, a call to a missing object...
  virtual void OnOperationFailed(Op, ErrorCode, const std::string&) {}
  virtual void OnDisconnected(DisconnectCause) {}
  virtual void OnFriendListUpdate(const std::vector<FriendInfo>&) {}
  virtual void OnEvent(uint8_t code, const Value& content, int32_t senderActor) { (void)code, (void)content, (void)senderActor; }
  virtual void OnOwnershipChanged(NetworkObject&, int32_t previousOwner) { (void)previousOwner; }
  // On the master client: another player asks for a scene or room object; false refuses.
  virtual bool OnOwnershipRequest(NetworkObject&, const Player& requester) { (void)requester; return true; }
};

struct InstantiateInfo {
  std::string templateName;
  Vec3 position;
  Quat rotation;
  Value data;
  int32_t creatorActor = 0;
  double timestamp = 0;
};

// Makes a device's copy of an instantiated object (the template's game object with its view).
using InstantiateHook = std::function<void(NetworkObject&, const InstantiateInfo&)>;
using DestroyHook = std::function<void(NetworkObject&)>;

// Redirects: a lobby front (a service spread over several room processes) answers a join or
// creation with the address of the room process that holds the room and a ticket. The client
// follows it by itself: it leaves the lobby front, connects there and repeats the operation
// with the ticket; after the room (left, or the operation refused there) it connects to the
// lobby front again. Callers see the same callbacks as with a single server; the client stays
// Joining or Leaving while it moves.
class RoomClient {
 public:
  using TransportFactory = std::function<std::unique_ptr<ClientTransport>(const std::string& region)>;
  // Makes the transport to a room process named by a redirect (HOST:PORT).
  using AddressTransportFactory = std::function<std::unique_ptr<ClientTransport>(const std::string& address)>;

  // Redirects go over UDP (ENet) unless SetRedirectTransport says otherwise.
  explicit RoomClient(TransportFactory factory);
  void SetRedirectTransport(AddressTransportFactory factory) { addressFactory_ = std::move(factory); }
  ~RoomClient();
  RoomClient(const RoomClient&) = delete;
  RoomClient& operator=(const RoomClient&) = delete;

  // ---- connection
  // Connects to a region with the game version and the user id; false when already connecting.
  bool ConnectToRegion(const std::string& region, const std::string& gameVersion, const std::string& userId);
  void Disconnect();
  ClientState state() const { return state_; }
  bool isConnected() const;
  bool isConnectedAndReady() const;
  bool inLobby() const { return state_ == ClientState::JoinedLobby; }
  bool inRoom() const { return state_ == ClientState::Joined; }
  DisconnectCause lastDisconnectCause() const { return lastCause_; }
  // The server's own words when it closed the link (empty when it gave none or the link just ended).
  const std::string& lastDisconnectMessage() const { return lastMessage_; }
  const std::string& region() const { return region_; }
  // Offline mode: a room of one, no server; RPCs to the local player still run.
  void SetOfflineMode(bool offline);
  bool offlineMode() const { return offline_; }
  void SetNickName(const std::string& nickName);
  const std::string& nickName() const { return nickName_; }
  // The server's word once connected: the signed-in account's id, or a fresh guest id.
  const std::string& userId() const { return userId_; }
  // The backend's sign-in ticket, presented on the next connect; empty connects as a guest.
  void SetSignInTicket(const std::string& ticket) { ticket_ = ticket; }

  // ---- lobby
  bool JoinLobby();
  bool LeaveLobby();
  const std::vector<RoomInfo>& roomList() const { return roomList_; }
  bool CreateRoom(const std::string& name, const RoomOptions& options);
  bool JoinRoom(const std::string& name, const std::string& joinSecret = "");
  bool JoinRandomRoom(const Table& expectedProperties = {}, int32_t maxPlayers = 0);
  bool LeaveRoom();

  // ---- the room
  const std::string& roomName() const { return roomName_; }
  int32_t roomMaxPlayers() const { return roomMaxPlayers_; }
  bool roomIsOpen() const { return roomOpen_; }
  bool roomIsVisible() const { return roomVisible_; }
  const Table& roomProperties() const { return roomProps_; }
  // Players in actor-number order.
  std::vector<const Player*> players() const;
  std::vector<const Player*> otherPlayers() const;
  const Player* FindPlayer(int32_t actorNumber) const;
  const Player* localPlayer() const;
  const Player* masterClient() const { return FindPlayer(master_); }
  bool isMasterClient() const { return inRoom() && master_ == actor_; }
  int32_t localActorNumber() const { return actor_; }

  // Without expected values the local copy changes at once; with them the server applies the
  // update only when the current values match (Null: key absent) and reports a mismatch
  // through OnOperationFailed(Op::SetRoomProperties / SetPlayerProperties, PropertiesMismatch).
  // `done` (only with expected values) learns whether the update was applied: true after the
  // change has arrived here, false on a mismatch or when the room is left first.
  using PropertiesSetHandler = std::function<void(bool applied)>;
  bool SetRoomProperties(const Table& properties, const std::optional<Table>& expected = std::nullopt,
                         PropertiesSetHandler done = {});
  bool SetPlayerProperties(int32_t actorNumber, const Table& properties, const std::optional<Table>& expected = std::nullopt,
                           PropertiesSetHandler done = {});
  bool SetRoomOpen(bool open);
  bool SetRoomVisible(bool visible);

  // ---- networked objects
  void SetInstantiateHook(InstantiateHook hook) { instantiateHook_ = std::move(hook); }
  void SetDestroyHook(DestroyHook hook) { destroyHook_ = std::move(hook); }
  // Creates the object on this device at once (through the instantiate hook) and on every
  // other device, late joiners included. Null when not in a room or out of view ids. When the
  // room ends (left, or the link lost) the object stays allocated and inert until the next
  // room is joined; calls on it then do nothing.
  NetworkObject* Instantiate(const std::string& templateName, Vec3 position, Quat rotation, Value data = {});
  // A room object: created by the master client, it stays when the master leaves.
  NetworkObject* InstantiateRoomObject(const std::string& templateName, Vec3 position, Quat rotation, Value data = {});
  // A scene object with a fixed view id (1 .. kFirstRoomObjectViewId-1), present on every device.
  NetworkObject& RegisterSceneObject(int32_t viewId);
  void UnregisterSceneObject(int32_t viewId);
  NetworkObject* FindObject(int32_t viewId);
  bool Destroy(int32_t viewId);

  // ---- messages
  bool RaiseEvent(uint8_t code, Value content, std::vector<int32_t> targetActors = {});
  void SetMessageQueueRunning(bool running) { queueRunning_ = running; }
  bool isMessageQueueRunning() const { return queueRunning_; }
  void SetSendRate(double perSecond) { sendInterval_ = perSecond > 0 ? 1.0 / perSecond : sendInterval_; }
  double sendRate() const { return 1.0 / sendInterval_; }

  // ---- time and friends
  double ServerTime() const;      // seconds, shared by every client of the server
  int32_t GetPing() const;        // round-trip time in milliseconds
  bool FindFriends(const std::vector<std::string>& userIds);
  const std::vector<FriendInfo>& friendList() const { return friends_; }

  void AddCallbackTarget(RoomCallbacks* target);
  void RemoveCallbackTarget(RoomCallbacks* target);

  // Receives and (unless the queue is paused) delivers everything that arrived; sends pings.
  void Service();
  // Writes and sends the state streams of the objects this device controls, at the send rate.
  void SendStreams();
  // Whether a SendStreams now would write the streams (and so send).
  bool streamsDue() const { return inRoom() && !offline_ && Now() >= nextSendTime_; }

  // Used by NetworkObject.
  void SendRpc(NetworkObject& object, const std::string& name, RpcTarget target, int32_t targetActor, std::vector<Value> args);
  void SendOwnership(NetworkObject& object, Op op, int32_t actor);

 private:
  struct Incoming {
    Channel channel;
    Message message;
  };

  // Sends a message (a msg struct) to the server, or to the offline room.
  template <class M>
  bool Send(const M& message, Channel channel = Channel::Reliable);
  void Flush();
  void HandleTransportEvent(TransportEvent& event);
  void Dispatch(const Message& m);
  void OnJoined(const msg::JoinedRoom& m);
  void OnOperationFailed(const msg::OperationFailed& m);
  void OnRoomList(const msg::RoomList& m);
  void OnInstantiated(const msg::Instantiated& m);
  void OnRpc(const msg::RpcCall& m);
  void OnStream(const msg::StreamData& m);
  void OnOwnerChanged(const msg::OwnerChanged& m);
  void OnOwnershipRequest(const msg::OwnershipRequest& m);
  // roomEnded: the whole room went (left or link lost); the object is retired, not freed.
  void OnDestroyed(int32_t viewId, bool roomEnded = false);
  void ResetRoom();
  void EnterDisconnected(DisconnectCause cause);
  void OnPropertiesSet(bool applied);
  // Redirects: moves to the room process; back to the lobby front (telling `failure` there, or
  // that the room was left when there is none).
  void OnRedirect(const msg::Redirect& m);
  struct HopFailure {
    Op op;
    ErrorCode code;
    std::string text;
  };
  void ReturnToLobby(std::optional<HopFailure> failure);
  void SwitchTransport(std::unique_ptr<ClientTransport> next);
  void NotifyJoinFailed(Op op, ErrorCode code, const std::string& text);
  // The offline room's answers; RPCs, streams and events have no one else to reach.
  template <class M>
  void Offline(const M&) {}
  void Offline(const msg::CreateRoom& m);
  void Offline(const msg::JoinRoom& m);
  void Offline(const msg::JoinRandomRoom& m);
  void Offline(const msg::JoinLobby& m);
  void Offline(const msg::LeaveRoom& m);
  void Offline(const msg::SetRoomProperties& m);
  void Offline(const msg::SetPlayerProperties& m);
  void Offline(const msg::SetRoomFlags& m);
  void Offline(const msg::FindFriends& m);
  void OfflineJoin(const std::string& name, int32_t maxPlayers, const Table& props);
  // Queues a message as if the server had sent it.
  template <class M>
  void Deliver(const M& message) {
    PushIncoming(Channel::Reliable, ToMessage(message));
  }
  NetworkObject* CreateLocal(int32_t viewId, const std::string& templateName, Vec3 position, Quat rotation,
                             Value data, bool roomObject);
  int32_t AllocateViewId(bool roomObject);
  Player PlayerFrom(const Table& t) const;
  template <class F>
  void Notify(F&& call);
  Incoming& PushIncoming(Channel channel, Message&& message);
  // The writer of a channel, or null when nothing can be sent now (offline, not connected).
  PacketWriter* Writer(Channel channel);
  // Sends the channel's packet once it is full.
  void Written(Channel channel);
  double Now() const;

  TransportFactory factory_;
  std::unique_ptr<ClientTransport> transport_;
  WireLimits limits_;
  PacketWriter out_[2];
  // Received messages waiting for delivery: slots [head_, tail_). The slots are kept (a deque
  // keeps references valid as it grows) so that their argument vectors are reused.
  std::deque<Incoming> queue_;
  size_t head_ = 0, tail_ = 0;
  int draining_ = 0;
  bool queueRunning_ = true;
  std::vector<TransportEvent> events_;  // reused by Service
  std::vector<Message> decoded_;        // decoding slots, reused
  size_t decodedCount_ = 0;
  Stream outStream_{true};              // reused by SendStreams
  std::vector<RoomCallbacks*> targets_;
  std::vector<RoomCallbacks*> notifying_;  // Notify's snapshots of targets_

  ClientState state_ = ClientState::Disconnected;
  DisconnectCause lastCause_ = DisconnectCause::None;
  DisconnectCause pendingCause_ = DisconnectCause::None;
  std::string lastMessage_, pendingMessage_;
  bool offline_ = false;
  std::string region_, gameVersion_, userId_, nickName_, ticket_;

  std::vector<RoomInfo> roomList_;
  std::vector<FriendInfo> friends_;

  std::string roomName_;
  int32_t roomMaxPlayers_ = 0;
  bool roomOpen_ = true, roomVisible_ = true;
  Table roomProps_;
  std::map<int32_t, Player> players_;
  int32_t actor_ = 0;
  int32_t master_ = 0;
  std::map<int32_t, std::unique_ptr<NetworkObject>> objects_;
  std::vector<std::unique_ptr<NetworkObject>> retired_;  // the last ended room's, until the next join
  InstantiateHook instantiateHook_;
  DestroyHook destroyHook_;

  double sendInterval_ = 1.0 / 20;
  double nextSendTime_ = 0;
  double nextPingTime_ = 0;
  double rtt_ = 0;
  bool haveRtt_ = false;
  double serverTimeOffset_ = 0;  // server time minus local time
  Op lastJoinOp_ = Op::JoinRoom;
  // Redirects: the last join or creation as sent (to repeat it at the room process), the move
  // in progress, and whether the link is to a room process the lobby front sent this client to.
  enum class Hop { None, ToRoom, ToLobby };
  Message lastJoin_;
  Hop hop_ = Hop::None;
  bool redirected_ = false;
  std::string hopAddress_, hopTicket_;
  std::optional<HopFailure> hopFailure_;
  AddressTransportFactory addressFactory_;
  // Handlers of the updates with expected values in flight, in sending order (the server
  // answers each one, in order, on the reliable channel).
  std::deque<PropertiesSetHandler> pendingSets_;
};

}  // namespace net
