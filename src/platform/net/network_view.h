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
// RPCs (declared once each as a net::Rpc, rpc.h)
//  - Send: view.RPC(kFireSync, net::RpcTarget::Others, weaponType, aimPoint) packs the
//    arguments as the declaration's types. RPC(rpc, player, args...) reaches one player.
//  - Receive: a component registers its handler for the declaration, either a method
//        view.RegisterRpc(kFireSync, *this, &vx_PlayerSync::FireSync);
//    or a callable
//        view.OnRpc(kFireSync, *this, [](int type, engine::Vector3 at, const net::MessageInfo&) {});
//    that takes the declared arguments, optionally followed by const MessageInfo& (sender,
//    server timestamp). Several components may handle the same name; they run in the order
//    they registered. A handler ends with its component (it is skipped once the component is
//    destroyed). A call whose arguments do not fit the declaration is logged and not delivered.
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
#include "platform/engine/device.h"
#include "platform/engine/math.h"
#include "platform/net/network_client.h"
#include "platform/net/network_object.h"
#include "platform/net/room_client.h"
#include "platform/net/rpc.h"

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
// A member function bound to its object, callable with whatever the method takes.
template <class C, class M>
struct BoundMethod {
  C* self;
  M method;
  template <class... A>
  auto operator()(A&&... a) const -> decltype((self->*method)(std::forward<A>(a)...)) {
    return (self->*method)(std::forward<A>(a)...);
  }
};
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
  template <class... P, class... Args>
  void RPC(const Rpc<P...>& rpc, RpcTarget target, Args&&... args) {
    SendRpc(rpc.name(), target, 0, rpc.Pack(std::forward<Args>(args)...));
  }
  template <class... P, class... Args>
  void RPC(const Rpc<P...>& rpc, const Player& player, Args&&... args) {
    SendRpc(rpc.name(), RpcTarget::Player, player.actorNumber, rpc.Pack(std::forward<Args>(args)...));
  }

  // A method of `component` (see the header comment for its parameters).
  template <class... P, class C, class M>
  void RegisterRpc(const Rpc<P...>& rpc, C& component, M method) {
    static_assert(std::is_member_function_pointer_v<M>);
    RegisterRpc(rpc.name(), static_cast<const engine::Object&>(component),
                rpc.Handler(detail::BoundMethod<C, M>{&component, method}));
  }
  // A callable that lives as long as `owner`.
  template <class... P, class F>
  void OnRpc(const Rpc<P...>& rpc, const engine::Object& owner, F handler) {
    RegisterRpc(rpc.name(), owner, rpc.Handler(std::move(handler)));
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

  void RegisterRpc(const std::string& name, const engine::Object& owner, RpcHandler handler);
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
inline RoomClient& Client() { return engine::Device::Current().System<NetworkClient>().client(); }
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
