#pragma once
// The network side of one networked object: view id, owner and controller, RPC handlers by
// name and the observers whose values make up its state stream. Engine-free; the engine
// component that ties it to a game object is net::NetworkView.
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/net/room_types.h"

namespace net {

class RoomClient;

// The values of one state-stream packet. The owner writes (SendNext), the others read
// (ReceiveNext) in the same order; observers are called in the order they were added.
class Stream {
 public:
  explicit Stream(bool writing) : writing_(writing) {}
  Stream(std::vector<Value> values) : writing_(false), values_(std::move(values)) {}
  // A reading stream over values held elsewhere, which must outlive it (no copy is made).
  static Stream Over(std::span<const Value> values) {
    Stream stream(false);
    stream.borrowed_ = values;
    stream.isBorrowed_ = true;
    return stream;
  }
  bool isWriting() const { return writing_; }
  bool isReading() const { return !writing_; }
  void SendNext(Value value) { values_.push_back(std::move(value)); }
  // The next value, or Null when the packet has no more.
  Value ReceiveNext() {
    std::span<const Value> values = readable();
    return next_ < values.size() ? values[next_++] : Value();
  }
  size_t Count() const { return readable().size(); }
  // The written values (a stream made with Over has none here).
  std::vector<Value>& values() { return values_; }
  // Empties the stream for the next packet, keeping its storage.
  void Reset() {
    values_.clear();
    next_ = 0;
  }

 private:
  std::span<const Value> readable() const { return isBorrowed_ ? borrowed_ : std::span<const Value>(values_); }

  bool writing_;
  bool isBorrowed_ = false;
  std::vector<Value> values_;
  std::span<const Value> borrowed_;
  size_t next_ = 0;
};

using RpcHandler = std::function<void(std::span<const Value> args, const MessageInfo& info)>;
using StreamObserver = std::function<void(Stream& stream, const MessageInfo& info)>;

class NetworkObject {
 public:
  NetworkObject(RoomClient& client, int32_t viewId, std::string templateName, int32_t owner, int32_t controller);

  RoomClient& client() const { return client_; }
  int32_t viewId() const { return viewId_; }
  const std::string& templateName() const { return templateName_; }
  bool isSceneObject() const { return viewId_ < kFirstRoomObjectViewId; }
  bool isRoomObject() const { return viewId_ < kViewIdsPerActor; }
  int32_t ownerActorNr() const { return owner_; }  // 0: no owner
  int32_t controllerActorNr() const { return controller_; }
  // The owner's (or else the controller's) player record; null when absent from the room.
  const Player* owner() const;
  // True when this device controls the object (it runs it and streams its state).
  bool isMine() const;

  // Handlers by RPC name; registering a name again replaces its handler.
  void RegisterRpc(const std::string& name, RpcHandler handler) {
    rpcs_[name] = std::make_shared<const RpcHandler>(std::move(handler));
  }
  void UnregisterRpc(const std::string& name) {
    if (auto it = rpcs_.find(name); it != rpcs_.end()) rpcs_.erase(it);
  }
  // Observers are written and read in the order they were added; returns a token for removal.
  int AddObserver(StreamObserver observer);
  void RemoveObserver(int token);
  bool hasObservers() const { return !observers_.empty(); }

  void RPC(const std::string& name, RpcTarget target, std::vector<Value> args = {});
  void RPC(const std::string& name, int32_t targetActor, std::vector<Value> args = {});
  void RequestOwnership();
  void TransferOwnership(int32_t actor);

  // Called by the client.
  void Invoke(const std::string& name, std::span<const Value> args, const MessageInfo& info);
  void Serialize(Stream& stream, const MessageInfo& info);
  void SetOwnership(int32_t owner, int32_t controller) { owner_ = owner, controller_ = controller; }
  double lastStreamTime = -1;  // server time of the last stream packet read

 private:
  RoomClient& client_;
  int32_t viewId_;
  std::string templateName_;
  int32_t owner_;
  int32_t controller_;
  // Shared so that a running handler survives its own unregistration without being copied.
  std::map<std::string, std::shared_ptr<const RpcHandler>, std::less<>> rpcs_;
  std::vector<std::pair<int, StreamObserver>> observers_;
  std::vector<std::pair<int, StreamObserver>> serializing_;  // Serialize's snapshot, reused
  bool inSerialize_ = false;
  int nextToken_ = 1;
};

}  // namespace net
