/*
 * Carries the room server's traffic over one ENet host and hides ENet's peers behind numeric ids.
 * Listen() has to succeed first; until then Service() returns at once. Each Service() call turns
 * ENet events into handler callbacks, lets the handler do its own work and flushes what was
 * queued. peers_ holds the live ids, and Send(), Disconnect() and PeerAddress() do nothing for an
 * id that is not in it.
 */
#include "room/udp_front.h"

#include <cerrno>
#include <cstring>

#include <enet/enet.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "platform/net/enet_transport.h"

namespace room {
namespace {
// The id sits in ENet's per-peer user pointer. A cleared pointer reads as 0, which matches no
// entry of peers_ because numbering starts at 1.
net::PeerId IdOf(const ENetPeer* peer) {
  return static_cast<net::PeerId>(reinterpret_cast<uintptr_t>(peer->data));
}
}  // namespace

UdpFront::~UdpFront() {
  if (!host_) return;
  // The peers live inside the host, so they are notified before it is destroyed. The handler gets
  // no callback on this path.
  for (auto& [id, peer] : peers_) enet_peer_disconnect_now(peer, 0);
  enet_host_flush(host_);
  enet_host_destroy(host_);
}

vx::Result<void> UdpFront::Listen(const std::string& bindAddress, uint16_t port, size_t maxPeers, size_t maxPacketBytes,
                                  double peerTimeoutSeconds, size_t socketBufferBytes) {
  if (!net::EnsureEnetInitialized()) return vx::Fail("ENet could not be initialised");
  ENetAddress address{};
  // A numeric address is tried first; only when that fails is the text resolved as a host name.
  if (enet_address_set_host_ip(&address, bindAddress.c_str()) != 0 &&
      enet_address_set_host(&address, bindAddress.c_str()) != 0) {
    return vx::Fail("cannot resolve bind address '" + bindAddress + "'");
  }
  address.port = port;
  // Cleared so that a failure that sets no errno is not reported with the cause of some earlier
  // call.
  errno = 0;
  host_ = enet_host_create(&address, maxPeers, 2, 0, 0);
  if (!host_) {
    // ENet keeps the socket's error in errno (e.g. the port in use, an address not on this host).
    const int cause = errno;
    return vx::Fail("cannot bind UDP " + bindAddress + ":" + std::to_string(port) + (cause ? std::string(": ") + std::strerror(cause) : ""));
  }
  // ENet sets 256 KiB each way on creation; the requested size replaces it.
  int buffer = static_cast<int>(std::min<size_t>(socketBufferBytes, INT32_MAX));
  enet_socket_set_option(host_->socket, ENET_SOCKOPT_RCVBUF, buffer);
  enet_socket_set_option(host_->socket, ENET_SOCKOPT_SNDBUF, buffer);
  // Larger than the core's own limit so that the core sees, logs and refuses oversized packets.
  host_->maximumPacketSize = maxPacketBytes * 4;
  ENetAddress bound{};
  enet_socket_get_address(host_->socket, &bound);
  // Read back from the socket because a requested port of 0 is replaced by one the system picks.
  port_ = bound.port;
  timeoutMs_ = static_cast<uint32_t>(peerTimeoutSeconds * 1000);
  return {};
}

UdpFront::SocketBuffers UdpFront::socketBuffers() const {
  SocketBuffers buffers;
  if (!host_) return buffers;
  auto get = [this](int option) -> size_t {
    int value = 0;
    socklen_t length = sizeof value;
    if (getsockopt(host_->socket, SOL_SOCKET, option, &value, &length) != 0 || value <= 0) return 0;
    return static_cast<size_t>(value) / 2;
  };
  buffers.receive = get(SO_RCVBUF);
  buffers.send = get(SO_SNDBUF);
  return buffers;
}

void UdpFront::Service(int timeoutMs) {
  if (!host_) return;
  ENetEvent event;
  int result = enet_host_service(host_, &event, static_cast<enet_uint32>(timeoutMs));
  while (result > 0) {
    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT: {
        net::PeerId id = nextPeer_++;
        event.peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
        // Minimum and maximum are equal, so a peer is dropped once reliable data has gone
        // unacknowledged for timeoutMs_, whatever its round-trip time.
        enet_peer_timeout(event.peer, 32, timeoutMs_, timeoutMs_);
        // State streams are unreliable at a fixed rate: keep ENet from thinning them out when
        // round-trip times wobble (its throttle drops unreliable packets on RTT variance alone).
        // The setting travels to the client, so both directions keep every stream packet.
        enet_peer_throttle_configure(event.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                     ENET_PEER_PACKET_THROTTLE_SCALE, 0);
        // Registered before the callback, so the handler can already send to or disconnect the new
        // id from inside it.
        peers_[id] = event.peer;
        if (handler_) handler_->OnPeerConnected(id);
        break;
      }
      case ENET_EVENT_TYPE_RECEIVE: {
        net::Channel channel = event.channelID == 0 ? net::Channel::Reliable : net::Channel::Unreliable;
        if (handler_ && peers_.count(IdOf(event.peer))) {
          handler_->OnPeerData(IdOf(event.peer), channel, {event.packet->data, event.packet->dataLength});
        }
        // The event's packet is ours to free, even when no handler took it; its bytes are gone
        // after this.
        enet_packet_destroy(event.packet);
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT: {
        net::PeerId id = IdOf(event.peer);
        // The erase comes first, so PeerAddress() is already empty inside the callback. After our
        // own Disconnect() the id reads 0, nothing is erased and the handler is not told.
        if (peers_.erase(id) && handler_) handler_->OnPeerDisconnected(id);
        event.peer->data = nullptr;
        break;
      }
      case ENET_EVENT_TYPE_NONE: break;
    }
    // Takes further events already queued without waiting again, so timeoutMs is spent at most
    // once per call.
    result = enet_host_check_events(host_, &event);
  }
  if (handler_) handler_->Service();
  // Sends what the callbacks queued now instead of at the next call.
  enet_host_flush(host_);
}

void UdpFront::Send(net::PeerId id, net::Channel channel, std::vector<uint8_t> packet) {
  auto it = peers_.find(id);
  if (it == peers_.end()) return;
  bool reliable = channel == net::Channel::Reliable;
  ENetPacket* p = enet_packet_create(packet.data(), packet.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
  // ENet copied the bytes on creation and owns the packet once it is queued; on failure it is
  // still ours to free.
  if (enet_peer_send(it->second, static_cast<enet_uint8>(channel), p) != 0) enet_packet_destroy(p);
}

// Packets queued earlier still go out before the connection closes, so a farewell message sent
// just before arrives. The id is dead at once: later data from the peer is discarded.
void UdpFront::Disconnect(net::PeerId id) {
  auto it = peers_.find(id);
  if (it == peers_.end()) return;
  enet_peer_disconnect_later(it->second, 0);
  it->second->data = nullptr;
  peers_.erase(it);
}

std::string UdpFront::PeerAddress(net::PeerId id) const {
  auto it = peers_.find(id);
  if (it == peers_.end()) return {};
  char text[64] = {};
  if (enet_address_get_host_ip(&it->second->address, text, sizeof text) != 0) return {};
  return text;
}

// Seconds on a monotonic clock with an arbitrary start: only differences mean anything, and
// changes to the wall clock do not disturb them.
double UdpFront::Now() const {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace room
