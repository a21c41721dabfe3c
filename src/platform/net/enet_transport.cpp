/*
 * Runs one ENet connection to a server and reports what happens on it as transport events. Connect
 * opens a host with a single peer, Send queues packets, and Poll has to be called regularly, since
 * it services the network and delivers the events. The peer lives inside the host, so peer_ must
 * be cleared whenever the host is destroyed.
 */
#include "platform/net/enet_transport.h"

#include <enet/enet.h>

#include <chrono>
#include <cstdlib>
#include <mutex>

namespace net {

// Concurrent first callers wait for the one initialization, and its result is kept: a failure is
// not retried.
bool EnsureEnetInitialized() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] {
    ok = enet_initialize() == 0;
    if (ok) std::atexit(enet_deinitialize);
  });
  return ok;
}

EnetClientTransport::EnetClientTransport(std::string host, uint16_t port, double timeoutSeconds)
    : hostName_(std::move(host)), port_(port), timeout_(timeoutSeconds) {}

EnetClientTransport::~EnetClientTransport() {
  if (peer_) {
    // A goodbye queued by Disconnect() goes out first; disconnect_now sends none for a peer
    // already disconnecting, and the server would only notice the silence at its timeout.
    enet_host_flush(host_);
    enet_peer_disconnect_now(peer_, 0);
    enet_host_flush(host_);
  }
  if (host_) enet_host_destroy(host_);
}

// Failures are only noted here; the next Poll reports them as a disconnect.
void EnetClientTransport::Connect() {
  if (host_) return;
  ENetAddress address{};
  if (!EnsureEnetInitialized() || enet_address_set_host(&address, hostName_.c_str()) != 0 ||
      !(host_ = enet_host_create(nullptr, 1, 2, 0, 0))) {
    failed_ = true;
    return;
  }
  address.port = port_;
  peer_ = enet_host_connect(host_, &address, 2, 0);
  if (!peer_) {
    failed_ = true;
    return;
  }
  // ENet takes milliseconds, so 2.5 s becomes 2500. With equal minimum and maximum, the retry
  // limit of 32 cannot drop the peer any earlier.
  auto ms = static_cast<enet_uint32>(timeout_ * 1000);
  enet_peer_timeout(peer_, 32, ms, ms);
}

void EnetClientTransport::Send(Channel channel, std::vector<uint8_t> packet) {
  if (!peer_) return;
  bool reliable = channel == Channel::Reliable;
  ENetPacket* p = enet_packet_create(packet.data(), packet.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
  // ENet owns the packet once it is queued; when queueing fails it is still ours to destroy.
  if (enet_peer_send(peer_, static_cast<enet_uint8>(channel), p) != 0) enet_packet_destroy(p);
}

void EnetClientTransport::Disconnect() {
  // Packets already queued are sent before the connection closes.
  if (peer_) enet_peer_disconnect_later(peer_, 0);
}

void EnetClientTransport::Poll(std::vector<TransportEvent>& events) {
  if (failed_) {
    failed_ = false;
    events.push_back({TransportEventType::Disconnected, Channel::Reliable, {}});
    return;
  }
  if (!host_) return;
  ENetEvent event;
  // host_ is tested on each pass because the disconnect case destroys it inside the loop.
  while (host_ && enet_host_service(host_, &event, 0) > 0) {
    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT:
        connected_ = true;
        lastHeard_ = Now();
        events.push_back({TransportEventType::Connected, Channel::Reliable, {}});
        break;
      case ENET_EVENT_TYPE_RECEIVE: {
        lastHeard_ = Now();
        Channel channel = event.channelID == 0 ? Channel::Reliable : Channel::Unreliable;
        events.push_back({TransportEventType::Data, channel,
                          std::vector<uint8_t>(event.packet->data, event.packet->data + event.packet->dataLength)});
        enet_packet_destroy(event.packet);
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT:
        events.push_back({TransportEventType::Disconnected, Channel::Reliable, {}});
        peer_ = nullptr;
        enet_host_destroy(host_);
        host_ = nullptr;
        break;
      case ENET_EVENT_TYPE_NONE: break;
    }
  }
  // ENet's own pings and acknowledgements raise no events, so only a connect or received data
  // resets this timer.
  if (host_ && connected_ && Now() - lastHeard_ > timeout_) {
    events.push_back({TransportEventType::Disconnected, Channel::Reliable, {}});
    enet_peer_reset(peer_);
    peer_ = nullptr;
    enet_host_destroy(host_);
    host_ = nullptr;
    return;
  }
  if (host_) enet_host_flush(host_);
}

double EnetClientTransport::Now() const {
  using namespace std::chrono;
  // The steady clock keeps changes of the system time from faking or hiding a timeout.
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace net
