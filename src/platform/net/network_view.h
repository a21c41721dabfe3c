#pragma once
// net::NetworkView: the engine component that ties one networked object (net::NetworkObject,
// held by the device's room client) to a game object, and the game-side helpers around it.
//
// Life of a view
//  - Instantiated: net::Instantiate(templateName, position, rotation, data) builds the engine
//    template (engine::RegisterTemplate) on this device at once and, through the room client, on every other device and every late
//    joiner. The template may carry its own NetworkView or not (one is added); either way the
//    view is bound before any component of the new object wakes, so Awake already sees
//    viewId(), isMine() and instantiationData().
//  - Scene view: a view in a map scene with a fixed id (SetSceneViewId before the object wakes,
//    1 .. kFirstRoomObjectViewId-1). Every device that loads the scene registers the same id, so
//    RPCs and streams of that object meet across devices. It is controlled by the master client.
//  - Destroyed: net::Destroy(view) destroys the game object on every device. When the owner
//    leaves a room that cleans up after leavers, or this device leaves the room, the game objects
//    of the instantiated views go too. Destroying the game object locally only unbinds its view.
//
// RPCs
//  - Send: view.RPC("FireSync", net::RpcTarget::Others, weaponType, aimPoint) packs the
//    arguments as wire values (ints, floats, bools, strings, engine vectors and rotations,
//    enumerations as ints, net::Value, ...). RPC(name, player, args...) reaches one player.
//  - Receive: a component registers its handler by name, either a method
//        view.RegisterRpc("FireSync", *this, &vx_PlayerSync::FireSync);
//    whose parameters are the call's arguments, optionally followed by const MessageInfo&
//    (sender, server timestamp), or a callable with the argument types spelled out
//        view.OnRpc<int, engine::Vector3>("FireSync", *this, [](int type, engine::Vector3 at, const net::MessageInfo&) {});
//    Several components may handle the same name; they run in the order they registered. A
//    handler ends with its component (it is skipped once the component is destroyed). A call
//    whose arguments do not fit the handler's parameters is logged and not delivered.
//
// State stream
//  - Observed components derive from net::Observed and call view.AddObserved(*this) (once: a
//    second call is ignored). At every send interval the controlling device writes the stream by
//    calling OnSerializeView on each observed component in the order they were added; the other
//    devices read it in the same order.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/math.h"
#include "platform/net/network_object.h"
#include "platform/net/room_client.h"
#include "platform/net/rpc_args.h"

namespace net {

class ViewDirectory;

// A component whose state travels in its view's stream.
class Observed {
 public:
  virtual ~Observed() = default;
  // Writes (stream.isWriting()) or reads this component's part of the stream.
  virtual void OnSerializeView(Stream& stream, const MessageInfo& info) = 0;
};

namespace detail {
template <class... P>
struct LastIsInfo : std::false_type {};
template <class P>
struct LastIsInfo<P> : std::is_same<std::decay_t<P>, MessageInfo> {};
template <class P0, class P1, class... R>
struct LastIsInfo<P0, P1, R...> : LastIsInfo<P1, R...> {};

// Logs a call whose arguments do not fit the handler; used by the typed wrappers.
void LogRpcMismatch(const std::string& name, size_t expected, std::span<const Value> args, size_t badIndex);

// Unpacks args into the tuple; false (and a log line) when count or types do not fit.
template <class Tuple, size_t... I>
bool Unpack(const std::string& name, std::span<const Value> args, Tuple& out, std::index_sequence<I...>) {
  constexpr size_t n = sizeof...(I);
  if (args.size() != n) {
    LogRpcMismatch(name, n, args, args.size() < n ? args.size() : n);
    return false;
  }
  size_t bad = n;
  ((bad == n && !ReadArg(args[I], std::get<I>(out)) ? bad = I : bad), ...);
  if (bad != n) LogRpcMismatch(name, n, args, bad);
  return bad == n;
}

template <class C, class... Params, size_t... I>
RpcHandler MethodHandler(std::string name, C* self, void (C::*method)(Params...), std::index_sequence<I...>) {
  using Signature = std::tuple<Params...>;
  using Values = std::tuple<std::decay_t<std::tuple_element_t<I, Signature>>...>;
  return [name = std::move(name), self, method](std::span<const Value> args, const MessageInfo& info) {
    Values values;
    if (!Unpack(name, args, values, std::index_sequence<I...>{})) return;
    if constexpr (LastIsInfo<Params...>::value) {
      (self->*method)(std::get<I>(values)..., info);
    } else {
      (void)info;
      (self->*method)(std::get<I>(values)...);
    }
  };
}
}  // namespace detail

class NetworkView final : public engine::Behaviour {
 public:
  NetworkView() = default;
  ~NetworkView() override;

  // The view on the component's object or its nearest ancestor; null when there is none.
  static NetworkView* Get(const engine::Component& component);
  static NetworkView* Get(const engine::GameObject& object);
  // The current device's bound view with this id; null when there is none.
  static NetworkView* Find(int32_t viewId);

  // ---- identity and ownership
  int32_t viewId() const { return object_ ? object_->viewId() : sceneViewId_; }
  // Before the object wakes: makes this a scene view with a fixed id.
  void SetSceneViewId(int32_t viewId) { sceneViewId_ = viewId; }
  bool isSceneView() const { return viewId() > 0 && viewId() < kFirstRoomObjectViewId; }
  // True when this device controls the object (runs it and streams its state). False while
  // unbound (not in a room, or the object is gone).
  bool isMine() const { return object_ && object_->isMine(); }
  const Player* owner() const { return object_ ? object_->owner() : nullptr; }
  int32_t ownerActorNr() const { return object_ ? object_->ownerActorNr() : 0; }
  int32_t controllerActorNr() const { return object_ ? object_->controllerActorNr() : 0; }
  // The actor that instantiated the object (0 for scene and room objects).
  int32_t creatorActorNr() const { return viewId() / kViewIdsPerActor; }
  // The data given to net::Instantiate (Null for scene views).
  const Value& instantiationData() const { return instantiationData_; }
  NetworkObject* networkObject() const { return object_; }
  bool isBound() const { return object_ != nullptr; }

  void RequestOwnership();
  void TransferOwnership(int32_t actorNumber);
  void TransferOwnership(const Player& player) { TransferOwnership(player.actorNumber); }

  // ---- RPCs
  template <class... Args>
  void RPC(const std::string& name, RpcTarget target, Args&&... args) {
    SendRpc(name, target, 0, {ToValue(std::forward<Args>(args))...});
  }
  template <class... Args>
  void RPC(const std::string& name, const Player& player, Args&&... args) {
    SendRpc(name, RpcTarget::Player, player.actorNumber, {ToValue(std::forward<Args>(args))...});
  }

  // A handler on raw wire values.
  void RegisterRpc(const std::string& name, const engine::Object& owner, RpcHandler handler);
  // A method of `component` (see the header comment for its parameters).
  template <class C, class... Params>
  void RegisterRpc(const std::string& name, C& component, void (C::*method)(Params...)) {
    constexpr size_t n = sizeof...(Params) - (detail::LastIsInfo<Params...>::value ? 1 : 0);
    RegisterRpc(name, static_cast<const engine::Object&>(component),
                detail::MethodHandler(name, &component, method, std::make_index_sequence<n>{}));
  }
  // A callable taking (Args..., const MessageInfo&).
  template <class... Args, class F>
  void OnRpc(const std::string& name, const engine::Object& owner, F handler) {
    RegisterRpc(name, owner, [name, handler = std::move(handler)](std::span<const Value> args, const MessageInfo& info) {
      std::tuple<std::decay_t<Args>...> values;
      if (!detail::Unpack(name, args, values, std::index_sequence_for<Args...>{})) return;
      std::apply([&](auto&... v) { handler(v..., info); }, values);
    });
  }
  // Removes every handler `owner` registered (on every name).
  void UnregisterRpcs(const engine::Object& owner);

  // ---- state stream
  template <class C>
  void AddObserved(C& component) {
    static_assert(std::is_base_of_v<Observed, C> && std::is_base_of_v<engine::Object, C>);
    AddObserved(static_cast<Observed&>(component), static_cast<const engine::Object&>(component));
  }
  void AddObserved(Observed& observed, const engine::Object& lifetime);
  void RemoveObserved(const Observed& observed);
  bool IsObserved(const Observed& observed) const;
  size_t observedCount() const;

  void Awake() override;
  void OnDestroy() override;

  // Used by the instantiation machinery: binds the view to its networked object.
  void Bind(NetworkObject& object, Value instantiationData);
  // The networked object is gone (destroyed or the room was left).
  void Unbind();

 private:
  struct HandlerEntry {
    std::shared_ptr<engine::LifeBlock> owner;
    std::shared_ptr<const RpcHandler> handler;  // shared: a dispatch holds it without a copy
  };
  struct ObservedEntry {
    Observed* observed;
    std::shared_ptr<engine::LifeBlock> owner;
  };

  void SendRpc(const std::string& name, RpcTarget target, int32_t actor, std::vector<Value> args);
  void Dispatch(const std::string& name, std::span<const Value> args, const MessageInfo& info);
  void Serialize(Stream& stream, const MessageInfo& info);
  void HookName(const std::string& name);

  NetworkObject* object_ = nullptr;
  ViewDirectory* directory_ = nullptr;  // the device's, while bound
  int32_t sceneViewId_ = 0;
  int observerToken_ = 0;
  Value instantiationData_;
  std::vector<std::pair<std::string, HandlerEntry>> handlers_;  // registration order
  std::vector<ObservedEntry> observed_;
  // Snapshots taken by Dispatch (a stack: an RPC that runs here at once may dispatch inside
  // another) and by Serialize, kept for their storage.
  std::vector<HandlerEntry> dispatching_;
  std::vector<ObservedEntry> serializing_;
  bool inSerialize_ = false;
};

// ---- the current device's room and network objects

// The current device's room client (its net::NetworkClient system).
RoomClient& Client();
const Player* LocalPlayer();
bool IsMasterClient();
const Player* MasterClient();
// Players in actor-number order, and the same without the local player.
std::vector<const Player*> PlayerList();
std::vector<const Player*> PlayerListOthers();
bool InRoom();
bool IsConnected();
bool OfflineMode();
const Table& RoomProperties();
double ServerTime();
int32_t GetPing();

// Instantiates a template on every device (see the header comment); the local copy's view, or
// null when not in a room, the template is unknown or view ids ran out.
NetworkView* Instantiate(const std::string& templateName, engine::Vector3 position, engine::Quaternion rotation,
                         Value data = {});
// A room object: only the master client may create one; it outlives its creator.
NetworkView* InstantiateRoomObject(const std::string& templateName, engine::Vector3 position,
                                   engine::Quaternion rotation, Value data = {});
// Destroys the view's game object on every device. False (and nothing happens) for a scene
// view or an unbound one.
bool Destroy(NetworkView& view);
bool Destroy(engine::GameObject& object);

}  // namespace net
