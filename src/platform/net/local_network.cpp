/*
 * Moves packets between clients and the attached server through one queue ordered by due time.
 * Both sides put packets in through Enqueue, which applies loss, delay and jitter; Pump takes out
 * the due ones and Deliver hands them to the server handler or to the client's inbox, which Poll
 * empties. Clients hold a reference to the network, so it must outlive them. The queue, the peers
 * and the random generator have no lock, so calls from several threads must not overlap.
 */
#include "platform/net/local_network.h"

#include <algorithm>

namespace net {

namespace {
thread_local bool quiet = false;
}

LocalNetwork::QuietScope::QuietScope() : previous_(quiet) { quiet = true; }
LocalNetwork::QuietScope::~QuietScope() { quiet = previous_; }

class LocalNetwork::Client : public ClientTransport {
 public:
  Client(LocalNetwork& network, PeerId peer) : network_(network), peer_(peer) {}
  ~Client() override {
    if (connected_) network_.Enqueue(peer_, true, Kind::Disconnect, Channel::Reliable, {});
    // Packets in flight hold only the peer id, so clearing the pointer is enough: Deliver drops
    // what still arrives for this client.
    if (PeerState* state = network_.Find(peer_)) state->client = nullptr;
  }

  void Connect() override {
    if (connected_) return;
    // Set on the request, not on the server's answer, so Send queues data straight away. Reliable
    // data still lands after the Connect, which shares its lane.
    connected_ = true;
    network_.Enqueue(peer_, true, Kind::Connect, Channel::Reliable, {});
  }
  void Send(Channel channel, std::vector<uint8_t> packet) override {
    if (connected_) network_.Enqueue(peer_, true, Kind::Data, channel, std::move(packet));
  }
  void Disconnect() override {
    if (!connected_) return;
    // While the flag is cleared, Receive swallows a Disconnect still on its way from the server,
    // so the caller sees one Disconnected event.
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
  std::vector<uint8_t> SpareBuffer() override { return network_.SpareBuffer(); }
  void Recycle(std::vector<uint8_t>&& bytes) override { network_.Recycle(std::move(bytes)); }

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

std::unique_ptr<ClientTransport> LocalNetwork::CreateClient(std::string address) {
  PeerId peer = nextPeer_++;
  auto client = std::make_unique<Client>(*this, peer);
  if (peers_.size() <= peer) peers_.resize(peer + 1);
  peers_[peer].client = client.get();
  peers_[peer].address = address.empty() ? "local/" + std::to_string(peer) : std::move(address);
  return client;
}

std::string LocalNetwork::PeerAddress(PeerId peer) const {
  return peer < peers_.size() ? peers_[peer].address : std::string();
}

PeerId LocalNetwork::PeerOf(const ClientTransport& client) const {
  // The cast is unchecked: the client must come from CreateClient.
  return static_cast<const Client&>(client).peer();
}

void LocalNetwork::Sever(PeerId peer) {
  if (peers_.size() <= peer) peers_.resize(peer + 1);
  peers_[peer].severed = true;
}

std::vector<uint8_t> LocalNetwork::SpareBuffer() {
  if (spare_.empty()) return {};
  std::vector<uint8_t> bytes = std::move(spare_.back());
  spare_.pop_back();
  return bytes;
}

void LocalNetwork::Recycle(std::vector<uint8_t>&& bytes) {
  // A bounded pool of ordinary-sized buffers: enough for the packets of one exchange.
  constexpr size_t kMaxSpare = 256, kMaxCapacity = 64 * 1024;
  if (bytes.capacity() == 0 || bytes.capacity() > kMaxCapacity || spare_.size() >= kMaxSpare) return;
  bytes.clear();
  spare_.push_back(std::move(bytes));
}

void LocalNetwork::Send(PeerId peer, Channel channel, std::vector<uint8_t> packet) {
  Enqueue(peer, false, Kind::Data, channel, std::move(packet));
}

void LocalNetwork::Disconnect(PeerId peer) { Enqueue(peer, false, Kind::Disconnect, Channel::Reliable, {}); }

// The top 53 bits times 2^-53 give a value in [0, 1), so a loss of 1 drops every unreliable
// packet.
double LocalNetwork::Draw() { return static_cast<double>(random_() >> 11) * 0x1.0p-53; }

void LocalNetwork::Enqueue(PeerId peer, bool toServer, Kind kind, Channel channel, std::vector<uint8_t> bytes) {
  if (toServer && quiet) ++unexpectedSends_;
  // Stops new packets only; Deliver checks again for those queued before the peer was severed.
  if (Severed(peer)) return;
  bool reliable = kind != Kind::Data || channel == Channel::Reliable;
  // Loss is drawn before jitter, each only when it is set. Changing the order or number of draws
  // changes what a given seed produces. A lost packet takes no sequence number.
  if (!reliable && conditions_.loss > 0 && Draw() < conditions_.loss) return Recycle(std::move(bytes));
  if (peers_.size() <= peer) peers_.resize(peer + 1);
  Lane& lane = peers_[peer].lane(toServer, reliable);
  // Example with delay 0.05 and jitter 0.02: a reliable packet sent at 0 with draw 0.9 is due at
  // 0.068. The next, sent at 0.001 with draw 0.1, would be due at 0.053 and is raised to 0.068,
  // where its higher order value keeps it second.
  double due = Now() + conditions_.delay + (conditions_.jitter > 0 ? Draw() * conditions_.jitter : 0);
  // A reliable ordered channel never overtakes itself.
  if (reliable) due = std::max(due, lane.lastDue);
  lane.lastDue = std::max(lane.lastDue, due);
  inFlight_.push({due, nextOrder_++, peer, toServer, kind, channel, lane.nextSequence++, std::move(bytes)});
}

void LocalNetwork::Deliver(Packet& packet) {
  PeerState& state = peers_[packet.peer];  // every queued packet's peer has its entry
  if (state.severed) return Recycle(std::move(packet.bytes));
  if (packet.kind == Kind::Data && packet.channel == Channel::Unreliable) {
    // Sequenced: a packet older than one already delivered is dropped.
    Lane& lane = state.lane(packet.toServer, false);
    // If 4 and 6 have arrived, 5 is dropped because 5 < 6; the gap itself is accepted.
    if (lane.delivered && packet.sequence < lane.lastDelivered) return Recycle(std::move(packet.bytes));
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
      case Kind::Data:
        server_->OnPeerData(packet.peer, packet.channel, packet.bytes);
        Recycle(std::move(packet.bytes));
        break;
      case Kind::Disconnect: server_->OnPeerDisconnected(packet.peer); break;
    }
    return;
  }
  Client* client = state.client;
  if (!client) return Recycle(std::move(packet.bytes));
  switch (packet.kind) {
    case Kind::Connect: client->Receive({TransportEventType::Connected, Channel::Reliable, {}}); break;
    case Kind::Data: client->Receive({TransportEventType::Data, packet.channel, std::move(packet.bytes)}); break;
    case Kind::Disconnect: client->Receive({TransportEventType::Disconnected, Channel::Reliable, {}}); break;
  }
}

void LocalNetwork::Pump() {
  // A handler that polls or pumps during a delivery must not start a second loop; the outer one
  // picks up what is due.
  if (pumping_) return;
  pumping_ = true;
  // Read once for the whole loop. With no delay and a standing clock, replies queued by a handler
  // are already due and go out in this same loop; what Service sends below waits for the next
  // Pump.
  double now = Now();
  while (!inFlight_.empty() && inFlight_.top().due <= now) {
    // The heap orders by due time and order only, so the bytes can be moved out before the pop.
    Packet packet = std::move(const_cast<Packet&>(inFlight_.top()));
    inFlight_.pop();
    Deliver(packet);
  }
  if (server_) server_->Service();
  pumping_ = false;
}

}  // namespace net
