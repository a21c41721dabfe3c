/*
 * Holds one networked object's ownership, RPC handlers and stream observers, and passes outgoing
 * requests to the room client. The client calls back through Invoke for an RPC and Serialize for a
 * stream packet; both let callbacks change the registrations while they run.
 */
#include "platform/net/network_object.h"

#include <algorithm>

#include "platform/net/room_client.h"

namespace net {

NetworkObject::NetworkObject(RoomClient& client, int32_t viewId, std::string templateName, int32_t owner, int32_t controller)
    : client_(client), viewId_(viewId), templateName_(std::move(templateName)), owner_(owner), controller_(controller) {}

const Player* NetworkObject::owner() const {
  // An owner without a player record falls back to the controller, which may have none either.
  const Player* player = client_.FindPlayer(owner_);
  return player ? player : client_.FindPlayer(controller_);
}

bool NetworkObject::isMine() const {
  if (client_.offlineMode()) return true;
  // Outside a room the answer is false, even if the stored controller number still matches.
  return client_.inRoom() && controller_ == client_.localActorNumber();
}

int NetworkObject::AddObserver(StreamObserver observer) {
  observers_.emplace_back(nextToken_, std::move(observer));
  return nextToken_++;
}

void NetworkObject::RemoveObserver(int token) {
  std::erase_if(observers_, [token](const auto& entry) { return entry.first == token; });
}

void NetworkObject::RPC(const std::string& name, RpcTarget target, std::vector<Value> args) {
  client_.SendRpc(*this, name, target, 0, std::move(args));
}

void NetworkObject::RPC(const std::string& name, int32_t targetActor, std::vector<Value> args) {
  client_.SendRpc(*this, name, RpcTarget::Player, targetActor, std::move(args));
}

void NetworkObject::RequestOwnership() { client_.SendOwnership(*this, Op::RequestOwnership, client_.localActorNumber()); }

void NetworkObject::TransferOwnership(int32_t actor) { client_.SendOwnership(*this, Op::TransferOwnership, actor); }

void NetworkObject::Invoke(const std::string& name, std::span<const Value> args, const MessageInfo& info) {
  auto it = rpcs_.find(name);
  if (it == rpcs_.end()) return;
  std::shared_ptr<const RpcHandler> handler = it->second;  // a handler may unregister itself
  (*handler)(args, info);
}

void NetworkObject::Serialize(Stream& stream, const MessageInfo& info) {
  // Observers see the list as it was when the call started, whatever they add or remove.
  if (inSerialize_) {
    // The outer call is still walking serializing_, so a nested one needs a copy of its own;
    // refilling the member would overwrite the list being iterated.
    auto observers = observers_;
    for (auto& [token, observer] : observers) observer(stream, info);
    return;
  }
  inSerialize_ = true;
  serializing_.assign(observers_.begin(), observers_.end());
  for (auto& [token, observer] : serializing_) observer(stream, info);
  inSerialize_ = false;
}

}  // namespace net
