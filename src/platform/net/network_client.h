#pragma once
// The device's room client as a device system: everything that arrives is delivered during
// the device's BeginFrame (unless the message queue is paused) and the state streams of the
// objects this device controls go out in EndFrame at the send rate.
#include <functional>
#include <memory>
#include <string>

#include "platform/engine/device.h"
#include "platform/net/local_network.h"
#include "platform/net/room_client.h"

namespace net {

class ViewDirectory;

class NetworkClient : public engine::DeviceSystem {
 public:
  explicit NetworkClient(engine::Device& device);
  ~NetworkClient() override;

  RoomClient& client() { return client_; }
  // The device's bound network views; it makes the game objects of instantiated objects.
  ViewDirectory& views() { return *views_; }

  // Where ConnectToRegion goes: a room server over UDP, or the in-process network of the
  // embedded server. Chosen before connecting; the last call wins.
  void UseServer(const std::string& host, uint16_t port);
  void UseLocalNetwork(LocalNetwork& network);
  // Any other carrier (a recording played back); it makes the transport of each connect.
  void UseTransport(std::function<std::unique_ptr<ClientTransport>()> make);

  void BeginFrame() override { client_.Service(); }
  void EndFrame() override { client_.SendStreams(); }

 private:
  std::unique_ptr<ClientTransport> MakeTransport();

  std::string host_;
  uint16_t port_ = 0;
  LocalNetwork* local_ = nullptr;
  std::function<std::unique_ptr<ClientTransport>()> make_;
  RoomClient client_;
  std::unique_ptr<ViewDirectory> views_;
};

}  // namespace net
