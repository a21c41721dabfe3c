#pragma once
// Plays a recording to one client as the room service would: it answers the client's hello,
// join and pings, then hands over the recorded messages as its clock reaches their times. The
// client joins as a spectator, an actor of its own that no recorded message names, and sees
// every message the service relayed into the room; what it sends goes nowhere.
#include <cstdint>
#include <deque>
#include <functional>

#include "platform/net/transport.h"
#include "recording/recording.h"

namespace recording {

class ReplayTransport : public net::ClientTransport {
 public:
  // Above every actor number a room of the service hands out (at most 255 players, numbered on).
  static constexpr int32_t kSpectatorActor = 999;

  // `clock`: the client's clock; the recording's time runs with it from the connect on.
  ReplayTransport(const Recording& recording, std::function<double()> clock);

  void Connect() override;
  void Send(net::Channel channel, std::vector<uint8_t> packet) override;
  void Disconnect() override;
  void Poll(std::vector<net::TransportEvent>& events) override;
  double Now() const override { return clock_(); }

  // The recorded service's clock now.
  double ServerTime() const;
  // Every record has been handed over and the recording's end time reached.
  bool Finished() const;

 private:
  void Reply(std::vector<uint8_t> message);

  const Recording& recording_;
  std::function<double()> clock_;
  double origin_ = 0;  // the client's clock at the connect
  bool connected_ = false;
  bool joined_ = false;
  size_t next_ = 0;  // the next record to hand over
  std::deque<net::TransportEvent> pending_;
  std::vector<net::Message> scratch_;
};

}  // namespace recording
