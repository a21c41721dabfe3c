#pragma once
// The UDP front of the room server: an ENet host whose peers feed the server core.
// Channel 0 is reliable ordered, channel 1 unreliable sequenced.
#include <cstdint>
#include <map>
#include <string>

#include "platform/net/transport.h"
#include "platform/result.h"

struct _ENetHost;
struct _ENetPeer;

namespace room {

// Socket buffers of the server's UDP socket, each way. A room server takes bursts of datagrams
// from every client at once; the system default (about 208 KiB) drops them at the socket long
// before a core is busy.
constexpr size_t kDefaultSocketBufferBytes = 4 * 1024 * 1024;

class UdpFront : public net::ServerLink {
 public:
  UdpFront() = default;
  ~UdpFront() override;
  UdpFront(const UdpFront&) = delete;
  UdpFront& operator=(const UdpFront&) = delete;

  // Binds the host; port 0 lets the system choose. socketBufferBytes sizes the socket's receive
  // and send buffers (the system may grant less: see socketBuffers()).
  vx::Result<void> Listen(const std::string& bindAddress, uint16_t port, size_t maxPeers, size_t maxPacketBytes,
                          double peerTimeoutSeconds, size_t socketBufferBytes = kDefaultSocketBufferBytes);
  uint16_t port() const { return port_; }
  // The buffer sizes the system granted, in bytes it lets the data use (Linux reports twice
  // that, for its own bookkeeping); 0 when unknown.
  struct SocketBuffers {
    size_t receive = 0, send = 0;
  };
  SocketBuffers socketBuffers() const;
  void Attach(net::ServerHandler* handler) { handler_ = handler; }

  // Waits up to timeoutMs for traffic, hands everything that arrived to the core, then lets
  // it run its periodic work.
  void Service(int timeoutMs);

  void Send(net::PeerId peer, net::Channel channel, std::vector<uint8_t> packet) override;
  void Disconnect(net::PeerId peer) override;
  double Now() const override;
  std::string PeerAddress(net::PeerId peer) const override;

 private:
  _ENetHost* host_ = nullptr;
  net::ServerHandler* handler_ = nullptr;
  std::map<net::PeerId, _ENetPeer*> peers_;
  net::PeerId nextPeer_ = 1;
  uint16_t port_ = 0;
  uint32_t timeoutMs_ = 5000;
};

}  // namespace room
