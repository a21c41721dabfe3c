#pragma once
// The device's directory of bound network views by view id, and the instantiation machinery
// that turns the room client's "an object exists" into a game object with its view. Owned by
// the device's net::NetworkClient, which installs its hooks on the room client.
#include <cstdint>
#include <map>

#include "platform/engine/object.h"
#include "platform/net/network_view.h"

namespace engine {
class Device;
}

namespace net {

// True while the current device builds the template of an object another device controls (a
// remote copy), so that a template can leave out what only its controlling device uses.
bool BuildingRemoteCopy();

class ViewDirectory {
 public:
  ViewDirectory(engine::Device& device, RoomClient& client);
  ViewDirectory(const ViewDirectory&) = delete;
  ViewDirectory& operator=(const ViewDirectory&) = delete;

  RoomClient& client() { return client_; }
  NetworkView* Find(int32_t viewId) const;
  void Add(int32_t viewId, NetworkView& view);
  // Forgets the entry only when it still names this view.
  void Remove(int32_t viewId, const NetworkView& view);

 private:
  // Builds the template on this device and binds its view before anything of it wakes.
  void BuildCopy(NetworkObject& object, const InstantiateInfo& info);
  // Unbinds the view and destroys its game object.
  void DestroyCopy(NetworkObject& object);

  engine::Device& device_;
  RoomClient& client_;
  std::map<int32_t, engine::Handle<NetworkView>> views_;
};

}  // namespace net
