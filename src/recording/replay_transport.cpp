/*
 * Feeds a recording to one client as transport events. Connect, Send and Disconnect do no more
 * than queue events in pending_; Poll delivers those and, while the client is connected and has
 * joined, adds the recorded messages that have come due. The recording's clock runs from the
 * connect, not from the join, so records already due when the join is answered arrive together in
 * the next Poll.
 */
#include "recording/replay_transport.h"

#include "platform/net/messages.h"
#include "platform/net/room_tables.h"

namespace recording {
namespace {
// Packets handed over at once stay well below a client's packet limit.
constexpr size_t kPacketBytes = 128 * 1024;
}  // namespace

ReplayTransport::ReplayTransport(const Recording& recording, std::function<double()> clock)
    : recording_(recording), clock_(std::move(clock)) {}

// Stands at the recording's start time while not connected. With a start of 500, a connect when
// the client's clock read 20 and that clock now at 23.5, the result is 500 + 3.5 = 503.5.
double ReplayTransport::ServerTime() const {
  return connected_ ? recording_.header.serverTime + (clock_() - origin_) : recording_.header.serverTime;
}

bool ReplayTransport::Finished() const {
  return joined_ && next_ == recording_.records.size() && ServerTime() >= recording_.endTime;
}

void ReplayTransport::Connect() {
  origin_ = clock_();
  connected_ = true;
  pending_.push_back({net::TransportEventType::Connected, net::Channel::Reliable, {}});
}

void ReplayTransport::Reply(std::vector<uint8_t> message) {
  pending_.push_back({net::TransportEventType::Data, net::Channel::Reliable, std::move(message)});
}

void ReplayTransport::Send(net::Channel, std::vector<uint8_t> packet) {
  scratch_.clear();
  // A packet that cannot be decoded is dropped whole, while a message that fails the schema check
  // below is skipped alone and the rest of its packet still answered.
  if (!net::DecodePacket(packet, net::WireLimits{}, scratch_)) return;
  for (const net::Message& m : scratch_) {
    if (!net::CheckSchema(m, net::Direction::ToServer)) continue;
    switch (m.op) {
      case net::Op::Hello: {
        const auto hello = net::msg::Hello::Read(m);
        Reply(net::Encode(net::msg::Welcome{ServerTime(), hello.region, "spectator"}));
        break;
      }
      case net::Op::CreateRoom:
      case net::Op::JoinRoom:
      case net::Op::JoinRandomRoom: {
        // One join is answered per transport; a later one gets no reply. Which room was asked for
        // plays no part, as there is just the recorded one.
        if (joined_) break;
        joined_ = true;
        const std::vector<net::Value> players{net::Value(net::PlayerTable(kSpectatorActor, "Spectator", "", {}))};
        Reply(net::Encode(net::msg::JoinedRoom{kSpectatorActor, recording_.header.settings, players}));
        break;
      }
      case net::Op::Ping: Reply(net::Encode(net::msg::Pong{net::msg::Ping::Read(m).clientTime, ServerTime()})); break;
      default: break;  // a spectator's own doings reach no one
    }
  }
}

void ReplayTransport::Disconnect() {
  connected_ = false;
  pending_.push_back({net::TransportEventType::Disconnected, net::Channel::Reliable, {}});
}

void ReplayTransport::Poll(std::vector<net::TransportEvent>& events) {
  // Replies go out ahead of the records, so the client has its JoinedRoom before the first message
  // of the room, even when both leave in the same Poll.
  for (auto& event : pending_) events.push_back(std::move(event));
  pending_.clear();
  if (!joined_ || !connected_) return;
  const double now = ServerTime();
  const auto& records = recording_.records;
  // Runs of one channel, in recorded order, one packet each. What went to one player alone
  // is his (a call to the master, a newcomer's welcome), not the room's: a spectator skips it.
  while (next_ < records.size() && records[next_].time <= now) {
    if (records[next_].target != 0) {
      ++next_;
      continue;
    }
    net::TransportEvent event{net::TransportEventType::Data, records[next_].channel, {}};
    // With messages of 100, 20 and 20 KiB due on one channel, the first two make a packet of 120
    // KiB and the third starts the next one, since 140 would pass the 128 allowed.
    while (next_ < records.size() && records[next_].time <= now && records[next_].channel == event.channel &&
           records[next_].target == 0 && event.bytes.size() + records[next_].message.size() <= kPacketBytes) {
      event.bytes.insert(event.bytes.end(), records[next_].message.begin(), records[next_].message.end());
      ++next_;
    }
    // Without this branch next_ would stay on such a message and the outer loop would not end.
    if (event.bytes.empty()) {  // one message above the packet size: alone
      event.bytes = records[next_].message;
      ++next_;
    }
    events.push_back(std::move(event));
  }
}

}  // namespace recording
