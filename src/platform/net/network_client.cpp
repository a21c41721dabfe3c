/*
 * Chooses the transport for the room client and owns the view directory. The Use methods only
 * store a choice; MakeTransport reads it when the client asks for a transport, so a later switch
 * leaves an existing one alone.
 */
#include "platform/net/network_client.h"

#include "platform/net/enet_transport.h"
#include "platform/net/view_directory.h"

namespace net {

NetworkClient::NetworkClient(engine::Device& device)
    : client_([this](const std::string&) { return MakeTransport(); }),
      views_(std::make_unique<ViewDirectory>(device, client_)) {}

NetworkClient::~NetworkClient() = default;

void NetworkClient::UseServer(const std::string& host, uint16_t port) {
  host_ = host;
  port_ = port;
  local_ = nullptr;
  make_ = nullptr;
}

void NetworkClient::UseLocalNetwork(LocalNetwork& network) {
  local_ = &network;
  make_ = nullptr;
}

void NetworkClient::UseTransport(std::function<std::unique_ptr<ClientTransport>()> make) {
  make_ = std::move(make);
  local_ = nullptr;
}

std::unique_ptr<ClientTransport> NetworkClient::MakeTransport() {
  // These two are tried before the host, which is why UseServer clears both.
  if (make_) return make_();
  if (local_) return local_->CreateClient();
  if (host_.empty()) return nullptr;
  return std::make_unique<EnetClientTransport>(host_, port_);
}

}  // namespace net
