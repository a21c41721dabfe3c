#pragma once
// Transport seams between the room protocol and the carriers of its packets (ENet over UDP,
// or the in-process network). Neither side of a transport knows the protocol.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/net/protocol.h"

namespace net {

using PeerId = uint32_t;

enum class TransportEventType { Connected, Data, Disconnected };

struct TransportEvent {
  TransportEventType type = TransportEventType::Data;
  Channel channel = Channel::Reliable;
  std::vector<uint8_t> bytes;
};

// One client's connection to a room server.
class ClientTransport {
 public:
  virtual ~ClientTransport() = default;
  // Starts connecting; a Connected or Disconnected event follows from Poll.
  virtual void Connect() = 0;
  virtual void Send(Channel channel, std::vector<uint8_t> packet) = 0;
  // Closes the connection; packets sent before are delivered first where the carrier can.
  virtual void Disconnect() = 0;
  // Collects what arrived since the last call.
  virtual void Poll(std::vector<TransportEvent>& events) = 0;
  // The transport's clock in seconds (the simulation clock for in-process, steady time for UDP).
  virtual double Now() const = 0;
  // Buffer reuse, for carriers that hand packets over in memory: a cleared buffer to write the
  // next packet into (empty when there is none), and the bytes of a received packet given back
  // once read.
  virtual std::vector<uint8_t> SpareBuffer() { return {}; }
  virtual void Recycle(std::vector<uint8_t>&& bytes) { (void)bytes; }
};

// What a server front tells the server core.
class ServerHandler {
 public:
  virtual ~ServerHandler() = default;
  virtual void OnPeerConnected(PeerId peer) = 0;
  virtual void OnPeerData(PeerId peer, Channel channel, std::span<const uint8_t> packet) = 0;
  virtual void OnPeerDisconnected(PeerId peer) = 0;
  // Called after each batch of deliveries and periodically: timeouts, listings, flushing.
  virtual void Service() = 0;
};

// What the server core asks of its front.
class ServerLink {
 public:
  virtual ~ServerLink() = default;
  virtual void Send(PeerId peer, Channel channel, std::vector<uint8_t> packet) = 0;
  // Closes the peer's connection after the packets already sent to it.
  virtual void Disconnect(PeerId peer) = 0;
  virtual double Now() const = 0;
  // A cleared buffer to write the next packet into (empty when there is none).
  virtual std::vector<uint8_t> SpareBuffer() { return {}; }
  // The peer's network address without the port (limits per address); empty when unknown.
  virtual std::string PeerAddress(PeerId peer) const { (void)peer; return {}; }
};

}  // namespace net
