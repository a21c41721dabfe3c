/*
 * Ties a game object to its networked object and gives game code short functions for the current
 * device's room. Bind enters the view in the directory and hooks it into the object; from then on
 * an incoming RPC goes through the hook to Dispatch, and a state stream through the observer to
 * Serialize. Handlers and observed components are stored with their owner's life record, whose
 * object pointer is tested before each call, so a destroyed component is skipped. Unbind still
 * uses the networked object, so it must run while that object exists.
 */
#include "platform/net/network_view.h"

#include <algorithm>
#include <map>

#include "platform/engine/device.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/net/network_client.h"
#include "platform/net/view_directory.h"

namespace net {

namespace detail {

void LogRpcMismatch(const std::string& name, size_t minCount, size_t maxCount, std::span<const Value> args,
                    size_t badIndex) {
  std::string text = "RPC \"" + name + "\" not delivered: ";
  // The count is judged first; badIndex is read only when the count fits, and must then be below
  // args.size(). With 1 to 2 allowed and 3 given, the text says: expected 1 to 2 arguments, got 3.
  if (args.size() < minCount || args.size() > maxCount) {
    text += "expected " + std::to_string(minCount);
    if (maxCount != minCount) text += " to " + std::to_string(maxCount);
    text += " arguments, got " + std::to_string(args.size());
  } else {
    text += "argument " + std::to_string(badIndex) + " has the wrong type (" + ValueTypeName(args[badIndex].type()) + ")";
  }
  engine::Debug::LogWarning(std::move(text));
}

}  // namespace detail

// ---------------------------------------------------------------- the view

NetworkView::~NetworkView() { Unbind(); }

NetworkView* NetworkView::Get(const engine::Component& component) { return component.GetComponentInParent<NetworkView>(); }

NetworkView* NetworkView::Get(const engine::GameObject& object) { return object.GetComponentInParent<NetworkView>(); }

NetworkView* NetworkView::Find(int32_t viewId) {
  engine::Device* device = engine::Device::CurrentOrNull();
  // No current device, no network client on it and no such view all end in null.
  NetworkClient* network = device ? device->FindSystem<NetworkClient>() : nullptr;
  return network ? network->views().Find(viewId) : nullptr;
}

void NetworkView::Awake() {
  if (object_ || sceneViewId_ <= 0) return;
  if (sceneViewId_ >= kFirstRoomObjectViewId) {
    engine::Debug::LogError("scene view id " + std::to_string(sceneViewId_) + " on '" + gameObject().name() +
                            "' is outside 1.." + std::to_string(kFirstRoomObjectViewId - 1));
    return;
  }
  // The first view to claim an id keeps it; the later one stays unbound.
  if (NetworkView* other = Find(sceneViewId_); other && other != this) {
    engine::Debug::LogError("scene view id " + std::to_string(sceneViewId_) + " on '" + gameObject().name() +
                            "' is already used by '" + other->gameObject().name() + "'");
    return;
  }
  Bind(Client().RegisterSceneObject(sceneViewId_), {});
}

void NetworkView::OnDestroy() { Unbind(); }

void NetworkView::Bind(NetworkObject& object, Value instantiationData) {
  // A view serves one object at a time, so an earlier binding is released before the members below
  // are overwritten.
  Unbind();
  object_ = &object;
  instantiationData_ = std::move(instantiationData);
  // Kept in a member because Unbind may run when another device, or none, is current.
  directory_ = &engine::Device::Current().System<NetworkClient>().views();
  directory_->Add(object.viewId(), *this);
  observerToken_ = object.AddObserver([this](Stream& stream, const MessageInfo& info) { Serialize(stream, info); });
  std::vector<std::string> names;
  // Several components may register the same name, but the object holds one handler per name:
  // entries a, b, a give the hooks a and b.
  for (const auto& [name, entry] : handlers_) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  for (const std::string& name : names) HookName(name);
}

void NetworkView::Unbind() {
  // OnDestroy and the destructor both come here; the second call finds no object and does nothing.
  if (!object_) return;
  NetworkObject& object = *object_;
  object_ = nullptr;
  object.RemoveObserver(observerToken_);
  for (const auto& [name, entry] : handlers_) object.UnregisterRpc(name);
  directory_->Remove(object.viewId(), *this);
  // Undoes the RegisterSceneObject done in Awake; for other objects the client is not told.
  if (object.isSceneObject()) directory_->client().UnregisterSceneObject(object.viewId());
  directory_ = nullptr;
}

void NetworkView::RequestOwnership() {
  if (object_) object_->RequestOwnership();
}

void NetworkView::TransferOwnership(int32_t actorNumber) {
  if (object_) object_->TransferOwnership(actorNumber);
}

// ---------------------------------------------------------------- RPCs

void NetworkView::SendRpc(const std::string& name, RpcTarget target, int32_t actor, std::vector<Value> args) {
  if (!object_) {
    engine::Debug::LogWarning("RPC \"" + name + "\" on '" + gameObject().name() + "' not sent: the view has no networked object");
    return;
  }
  object_->client().SendRpc(*object_, name, target, actor, std::move(args));
}

void NetworkView::RegisterRpc(const std::string& name, const engine::Object& owner, RpcHandler handler) {
  // Looked up before the new entry goes in, which would otherwise match itself and leave the name
  // unhooked. While the view is unbound no hook is made; Bind adds them later.
  bool hooked = std::any_of(handlers_.begin(), handlers_.end(), [&](const auto& h) { return h.first == name; });
  handlers_.push_back({name, HandlerEntry{owner.life(), std::make_shared<const RpcHandler>(std::move(handler))}});
  if (!hooked && object_) HookName(name);
}

void NetworkView::UnregisterRpcs(const engine::Object& owner) {
  std::erase_if(handlers_, [&](const auto& h) { return h.second.owner == owner.life(); });
}

void NetworkView::HookName(const std::string& name) {
  object_->RegisterRpc(name, [this, name](std::span<const Value> args, const MessageInfo& info) { Dispatch(name, args, info); });
}

void NetworkView::Dispatch(const std::string& name, std::span<const Value> args, const MessageInfo& info) {
  // Drops handlers whose owner has been destroyed. A nested dispatch may do this too, as the outer
  // one walks dispatching_ and not handlers_.
  std::erase_if(handlers_, [](const auto& h) { return !h.second.owner->object; });
  // Handlers may register or unregister while running: the ones matching now run.
  const size_t start = dispatching_.size();
  for (const auto& [handlerName, entry] : handlers_) {
    if (handlerName == name) dispatching_.push_back(entry);
  }
  const size_t end = dispatching_.size();
  for (size_t i = start; i < end; ++i) {
    const HandlerEntry& entry = dispatching_[i];  // re-read: a nested dispatch may grow the stack
    // The handler itself stays put (it is shared) even when the stack moves under it.
    if (entry.owner->object) (*entry.handler)(args, info);
  }
  // Each dispatch uses the part of the stack above its caller's. If the outer one holds entries 0
  // and 1, a nested one with three handlers uses 2 to 4 and cuts the stack back to size 2 here.
  dispatching_.resize(start);
}

// ---------------------------------------------------------------- state stream

void NetworkView::AddObserved(Observed& observed, const engine::Object& lifetime) {
  if (IsObserved(observed)) return;
  observed_.push_back({&observed, lifetime.life()});
}

void NetworkView::RemoveObserved(const Observed& observed) {
  std::erase_if(observed_, [&](const ObservedEntry& e) { return e.observed == &observed; });
}

bool NetworkView::IsObserved(const Observed& observed) const {
  // An entry whose owner is gone does not count, so a new component at a reused address can be
  // added although the stale entry is still listed.
  return std::any_of(observed_.begin(), observed_.end(),
                     [&](const ObservedEntry& e) { return e.observed == &observed && e.owner->object; });
}

size_t NetworkView::observedCount() const {
  return std::count_if(observed_.begin(), observed_.end(), [](const ObservedEntry& e) { return e.owner->object != nullptr; });
}

void NetworkView::Serialize(Stream& stream, const MessageInfo& info) {
  std::erase_if(observed_, [](const ObservedEntry& e) { return !e.owner->object; });
  // The components observed when the call starts are serialized, whatever they add or remove.
  if (inSerialize_) {
    // Copied because the outer call is still walking serializing_.
    auto observed = observed_;
    for (const ObservedEntry& entry : observed) {
      if (entry.owner->object) entry.observed->OnSerializeView(stream, info);
    }
    return;
  }
  inSerialize_ = true;
  serializing_.assign(observed_.begin(), observed_.end());
  for (const ObservedEntry& entry : serializing_) {
    // Tested again for each entry, since an earlier component may have destroyed a later one.
    if (entry.owner->object) entry.observed->OnSerializeView(stream, info);
  }
  inSerialize_ = false;
}

// ---------------------------------------------------------------- the current device's room

const Player* LocalPlayer() { return Client().localPlayer(); }
// Like its neighbours, this keeps nothing here and asks the client anew on each call, so the
// answer follows the current device.
bool IsMasterClient() { return Client().isMasterClient(); }
const Player* MasterClient() { return Client().masterClient(); }
std::vector<const Player*> PlayerList() { return Client().players(); }
std::vector<const Player*> PlayerListOthers() { return Client().otherPlayers(); }
bool InRoom() { return Client().inRoom(); }
bool IsConnected() { return Client().isConnected(); }
bool OfflineMode() { return Client().offlineMode(); }
const Table& RoomProperties() { return Client().roomProperties(); }
double ServerTime() { return Client().ServerTime(); }
int32_t GetPing() { return Client().GetPing(); }

namespace {
// The local copy's view; an object whose template could not be built here is withdrawn from
// the room again rather than left without a game object.
NetworkView* ViewOfCreated(NetworkObject* object) {
  if (!object) return nullptr;
  // Relies on the new object's view being in the directory by the time the client's call returns.
  NetworkView* view = NetworkView::Find(object->viewId());
  if (!view) object->client().Destroy(object->viewId());
  return view;
}
}  // namespace

NetworkView* Instantiate(const std::string& templateName, engine::Vector3 position, engine::Quaternion rotation, Value data) {
  return ViewOfCreated(Client().Instantiate(templateName, ToNet(position), ToNet(rotation), std::move(data)));
}

NetworkView* InstantiateRoomObject(const std::string& templateName, engine::Vector3 position, engine::Quaternion rotation,
                                   Value data) {
  return ViewOfCreated(Client().InstantiateRoomObject(templateName, ToNet(position), ToNet(rotation), std::move(data)));
}

bool Destroy(NetworkView& view) {
  NetworkObject* object = view.networkObject();
  // Unbound views and scene objects are refused; only ids from kFirstRoomObjectViewId up can be
  // destroyed this way.
  if (!object || object->isSceneObject()) return false;
  return object->client().Destroy(object->viewId());
}

bool Destroy(engine::GameObject& object) {
  // Looks on the object itself, without the search through parents that Get does; no view gives
  // false.
  NetworkView* view = object.GetComponent<NetworkView>();
  return view && Destroy(*view);
}

}  // namespace net
