#include "platform/net/local_network.h"

#include <algorithm>

namespace net {

class LocalNetwork::Client : public ClientTransport {
 public:
  Client(LocalNetwork& network, PeerId peer) : network_(network), peer_(peer) {}
  ~Client() override {
    if (connected_) network_.Enqueue(peer_, true, Kind::Disconnect, Channel::Reliable, {});
    network_.clients_.erase(peer_);
  }

  void Connect() override {
    if (connected_) return;
    connected_ = true;
    network_.Enqueue(peer_, true, Kind::Connect, Channel::Reliable, {});
  }
  void Send(Channel channel, std::vector<uint8_t> packet) override {
    if (connected_) network_.Enqueue(peer_, true, Kind::Data, channel, std::move(packet));
  }
  void Disconnect() override {
    if (!connected_) return;
    connected_ = false;
    network_.Enqueue(peer_, true, Kind::Disconnect, Channel::Reliable, {});
    inbox_.push_back({TransportEventType::Disconnected, Channel::Reliable, {}});
  }
  void Poll(std::vector<TransportEvent>& events) override {
    network_.Pump();
    for (auto& e : inbox_) events.push_back(std::move(e));
    inbox_.clear();
  }
  double Now() const override { return network_.Now(); }

  void Receive(TransportEvent event) {
    if (event.type == TransportEventType::Disconnected) {
      if (!connected_) return;
      connected_ = false;
    }
    inbox_.push_back(std::move(event));
  }
  PeerId peer() const { return peer_; }

 private:
  LocalNetwork& network_;
  PeerId peer_;
  bool connected_ = false;
  std::vector<TransportEvent> inbox_;
};

LocalNetwork::LocalNetwork(LinkConditions conditions) : conditions_(conditions), random_(conditions.seed) {}

LocalNetwork::~LocalNetwork() = default;

std::unique_ptr<ClientTransport> LocalNetwork::CreateClient() {
  PeerId peer = nextPeer_++;
  auto client = std::make_unique<Client>(*this, peer);
  clients_[peer] = client.get();
  return client;
}

PeerId LocalNetwork::PeerOf(const ClientTransport& client) const {
  return static_cast<const Client&>(client).peer();
}

void LocalNetwork::Sever(PeerId peer) { severed_.insert(peer); }

void LocalNetwork::Send(PeerId peer, Channel channel, std::vector<uint8_t> packet) {
  Enqueue(peer, false, Kind::Data, channel, std::move(packet));
}

void LocalNetwork::Disconnect(PeerId peer) { Enqueue(peer, false, Kind::Disconnect, Channel::Reliable, {}); }

double LocalNetwork::Draw() { return static_cast<double>(random_() >> 11) * 0x1.0p-53; }

void LocalNetwork::Enqueue(PeerId peer, bool toServer, Kind kind, Channel channel, std::vector<uint8_t> bytes) {
  if (severed_.count(peer)) return;
  bool reliable = kind != Kind::Data || channel == Channel::Reliable;
  if (!reliable && conditions_.loss > 0 && Draw() < conditions_.loss) return;
  Lane& lane = lanes_[{peer, toServer, reliable ? Channel::Reliable : Channel::Unreliable}];
  double due = Now() + conditions_.delay + (conditions_.jitter > 0 ? Draw() * conditions_.jitter : 0);
  // A reliable ordered channel never overtakes itself.
  if (reliable) due = std::max(due, lane.lastDue);
  lane.lastDue = std::max(lane.lastDue, due);
  inFlight_.push({due, nextOrder_++, peer, toServer, kind, channel, lane.nextSequence++, std::move(bytes)});
}

void LocalNetwork::Deliver(Packet& packet) {
  if (severed_.count(packet.peer)) return;
  if (packet.kind == Kind::Data && packet.channel == Channel::Unreliable) {
    // Sequenced: a packet older than one already delivered is dropped.
    Lane& lane = lanes_[{packet.peer, packet.toServer, Channel::Unreliable}];
    if (lane.delivered && packet.sequence < lane.lastDelivered) return;
    lane.delivered = true;
    lane.lastDelivered = packet.sequence;
  }
  if (packet.toServer) {
    if (!server_) return;
    switch (packet.kind) {
      case Kind::Connect:
        server_->OnPeerConnected(packet.peer);
        Enqueue(packet.peer, false, Kind::Connect, Channel::Reliable, {});
        break;
      case Kind::Data: server_->OnPeerData(packet.peer, packet.channel, packet.bytes); break;
      case Kind::Disconnect: server_->OnPeerDisconnected(packet.peer); break;
    }
    return;
  }
  auto it = clients_.find(packet.peer);
  if (it == clients_.end()) return;
  switch (packet.kind) {
    case Kind::Connect: it->second->Receive({TransportEventType::Connected, Channel::Reliable, {}}); break;
    case Kind::Data:
      it->second->Receive({TransportEventType::Data, packet.channel, std::move(packet.bytes)});
      break;
    case Kind::Disconnect: it->second->Receive({TransportEventType::Disconnected, Channel::Reliable, {}}); break;
  }
}

void LocalNetwork::Pump() {
  if (pumping_) return;
  pumping_ = true;
  double now = Now();
  while (!inFlight_.empty() && inFlight_.top().due <= now) {
    Packet packet = inFlight_.top();
    inFlight_.pop();
    Deliver(packet);
  }
  if (server_) server_->Service();
  pumping_ = false;
}

}  // namespace net
