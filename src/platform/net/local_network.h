#pragma once
// The in-process network: clients and one server core in the same process exchange packets
// through queues, with optional simulated delay, jitter and loss drawn from a seeded
// generator. Nothing runs in the background: packets move when a client polls or when the
// owner calls Pump(), against a clock the owner advances (or supplies), so one seed and one
// schedule of calls always give the same deliveries.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "platform/net/transport.h"

namespace net {

struct LinkConditions {
  double delay = 0;   // one-way seconds
  double jitter = 0;  // extra one-way seconds, uniform in [0, jitter]
  double loss = 0;    // probability that an unreliable packet is lost
  uint64_t seed = 1;
};

class LocalNetwork : public ServerLink {
 public:
  explicit LocalNetwork(LinkConditions conditions = {});
  ~LocalNetwork() override;
  LocalNetwork(const LocalNetwork&) = delete;
  LocalNetwork& operator=(const LocalNetwork&) = delete;

  void AttachServer(ServerHandler* server) { server_ = server; }
  // A client at the given address (limits per address); empty: an address of its own.
  std::unique_ptr<ClientTransport> CreateClient(std::string address = {});

  // The clock: advanced by hand, or read from a supplied source (e.g. the simulation time).
  void SetClock(std::function<double()> clock) { clock_ = std::move(clock); }
  void Advance(double seconds) { manualTime_ += seconds; }
  double Now() const override { return clock_ ? clock_() : manualTime_; }

  // Delivers every packet that is due and lets the server core run.
  void Pump();

  // Makes a client fall silent as if its process died: nothing more goes either way and the
  // server hears no disconnect (it must time the peer out).
  void Sever(PeerId peer);
  PeerId PeerOf(const ClientTransport& client) const;

  // Marks the calling thread as one whose device is not expected to send (see unexpectedSends).
  class QuietScope {
   public:
    QuietScope();
    ~QuietScope();
    QuietScope(const QuietScope&) = delete;
    QuietScope& operator=(const QuietScope&) = delete;

   private:
    bool previous_;
  };
  // Packets a client sent on a thread inside a QuietScope.
  uint64_t unexpectedSends() const { return unexpectedSends_.load(); }

  // ServerLink
  void Send(PeerId peer, Channel channel, std::vector<uint8_t> packet) override;
  void Disconnect(PeerId peer) override;
  std::vector<uint8_t> SpareBuffer() override;
  std::string PeerAddress(PeerId peer) const override;
  // Takes back the buffer of a packet that has been read, for a later SpareBuffer.
  void Recycle(std::vector<uint8_t>&& bytes);

 private:
  class Client;
  enum class Kind { Connect, Data, Disconnect };
  struct Packet {
    double due;
    uint64_t order;
    PeerId peer;
    bool toServer;
    Kind kind;
    Channel channel;
    uint64_t sequence;  // per peer, direction and channel
    std::vector<uint8_t> bytes;
    bool operator>(const Packet& o) const { return due != o.due ? due > o.due : order > o.order; }
  };
  struct Lane {  // one direction of one peer on one channel
    double lastDue = 0;
    uint64_t nextSequence = 0;
    uint64_t lastDelivered = 0;
    bool delivered = false;
  };
  struct PeerState {
    Client* client = nullptr;
    std::string address;
    bool severed = false;
    Lane lanes[2][2];  // [to the server][unreliable]
    Lane& lane(bool toServer, bool reliable) { return lanes[toServer ? 1 : 0][reliable ? 0 : 1]; }
  };

  void Enqueue(PeerId peer, bool toServer, Kind kind, Channel channel, std::vector<uint8_t> bytes);
  void Deliver(Packet& packet);
  double Draw();
  PeerState* Find(PeerId peer) { return peer < peers_.size() ? &peers_[peer] : nullptr; }
  bool Severed(PeerId peer) const { return peer < peers_.size() && peers_[peer].severed; }

  LinkConditions conditions_;
  std::mt19937_64 random_;
  std::function<double()> clock_;
  double manualTime_ = 0;
  ServerHandler* server_ = nullptr;
  std::vector<PeerState> peers_;  // by peer id (ids are handed out in sequence from 1)
  std::priority_queue<Packet, std::vector<Packet>, std::greater<Packet>> inFlight_;
  std::vector<std::vector<uint8_t>> spare_;  // read packets' buffers, for reuse
  PeerId nextPeer_ = 1;
  uint64_t nextOrder_ = 0;
  bool pumping_ = false;
  std::atomic<uint64_t> unexpectedSends_{0};
};

}  // namespace net
