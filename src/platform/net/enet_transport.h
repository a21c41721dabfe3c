#pragma once
// The UDP client transport on ENet: channel 0 reliable ordered, channel 1 unreliable sequenced.
#include <string>

#include "platform/net/transport.h"

struct _ENetHost;
struct _ENetPeer;

namespace net {

// Initialises ENet once per process (safe to call from several places).
bool EnsureEnetInitialized();

class EnetClientTransport : public ClientTransport {
 public:
  // timeoutSeconds: how long the server may stay silent before the link is declared dead (the
  // room client pings every second and the server answers each ping, so silence means loss;
  // ENet's own timeout, counted from an unacknowledged packet, comes a second or two later).
  EnetClientTransport(std::string host, uint16_t port, double timeoutSeconds = 5.0);
  ~EnetClientTransport() override;

  void Connect() override;
  void Send(Channel channel, std::vector<uint8_t> packet) override;
  void Disconnect() override;
  void Poll(std::vector<TransportEvent>& events) override;
  double Now() const override;

 private:
  std::string hostName_;
  uint16_t port_;
  double timeout_;
  _ENetHost* host_ = nullptr;
  _ENetPeer* peer_ = nullptr;
  bool failed_ = false;
  bool connected_ = false;
  double lastHeard_ = 0;  // Now() of the last packet from the server
};

}  // namespace net
