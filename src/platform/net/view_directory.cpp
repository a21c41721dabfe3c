/*
 * Connects the room client's object events to game objects on one device. The constructor installs
 * two hooks: one instantiates a template and binds its view, the other looks the view up by id,
 * unbinds it and destroys its game object. Both enter the device's scope first, because the flag
 * that marks a remote copy is kept per device.
 */
#include "platform/net/view_directory.h"

#include <utility>

#include "platform/engine/device.h"
#include "platform/engine/log.h"
#include "platform/engine/resources.h"
#include "platform/engine/scene.h"

namespace net {

namespace {
engine::DeviceLocal<bool> buildingRemoteCopy(false);
}  // namespace

bool BuildingRemoteCopy() { return buildingRemoteCopy.get(); }

ViewDirectory::ViewDirectory(engine::Device& device, RoomClient& client) : device_(device), client_(client) {
  // Both hooks capture this, so the directory must stay alive and in place for as long as the
  // client can call them.
  client_.SetInstantiateHook([this](NetworkObject& object, const InstantiateInfo& info) { BuildCopy(object, info); });
  client_.SetDestroyHook([this](NetworkObject& object) { DestroyCopy(object); });
}

NetworkView* ViewDirectory::Find(int32_t viewId) const {
  auto it = views_.find(viewId);
  return it == views_.end() ? nullptr : it->second.get();
}

void ViewDirectory::Add(int32_t viewId, NetworkView& view) { views_[viewId] = &view; }

void ViewDirectory::Remove(int32_t viewId, const NetworkView& view) {
  auto it = views_.find(viewId);
  // An entry whose handle has gone empty is dropped too; one that names a different live view
  // under the same id stays.
  if (it != views_.end() && (!it->second || it->second.get() == &view)) views_.erase(it);
}

void ViewDirectory::BuildCopy(NetworkObject& object, const InstantiateInfo& info) {
  engine::DeviceScope scope(device_);
  NetworkView* view = nullptr;
  {
    engine::BuildScope build(device_.scenes().GetActiveScene());
    const bool previous = std::exchange(buildingRemoteCopy.get(), !object.isMine());
    engine::GameObject* built = engine::Instantiate(info.templateName, ToEngine(info.position), ToEngine(info.rotation));
    // Restoring the previous value, not false, keeps an outer build's flag intact when builds
    // nest, and it happens before the failure return below.
    buildingRemoteCopy.get() = previous;
    if (!built) {
      engine::Debug::LogError("cannot instantiate '" + info.templateName + "' (view " + std::to_string(object.viewId()) +
                              "): unknown template");
      return;
    }
    view = built->GetComponent<NetworkView>();
    if (!view) view = &built->AddComponent<NetworkView>();
    // Binding has to stay inside the BuildScope block, so that the view is bound before its object
    // wakes.
    view->Bind(object, info.data);
  }
}

void ViewDirectory::DestroyCopy(NetworkObject& object) {
  NetworkView* view = Find(object.viewId());
  if (!view) return;
  engine::DeviceScope scope(device_);
  view->Unbind();
  engine::Destroy(view->gameObject());
}

}  // namespace net
