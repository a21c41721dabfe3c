#pragma once
// The room service inside the game process: one in-process network and one server core,
// stepped on the caller's clock (the simulation clock the runner advances), serving any number
// of devices. Attach(device) points that device's network client at it; the device then
// connects with ConnectToRegion as it would to a real server. The service must outlive the
// devices attached to it (their connections live in its network).
#include <functional>
#include <memory>

#include "platform/net/local_network.h"
#include "room/server.h"

namespace engine {
class Device;
}

namespace room {

struct EmbeddedOptions {
  ServerConfig server;
  net::LinkConditions link;  // simulated delay, jitter and loss; none by default
  LogSink log;               // empty: warnings and errors to standard error
  LogLevel logLevel = LogLevel::Warning;
};

class EmbeddedRoomService {
 public:
  explicit EmbeddedRoomService(std::function<double()> clock, EmbeddedOptions options = {});
  ~EmbeddedRoomService();
  EmbeddedRoomService(const EmbeddedRoomService&) = delete;
  EmbeddedRoomService& operator=(const EmbeddedRoomService&) = delete;

  // Makes the device's network client use this service (before it connects).
  void Attach(engine::Device& device);
  // Delivers what is due and lets the server run its timers; clients also do this whenever
  // they poll, so calling it is needed only when no device is stepped.
  void Pump() { network_.Pump(); }

  net::LocalNetwork& network() { return network_; }
  Server& server() { return *server_; }

 private:
  net::LocalNetwork network_;
  std::unique_ptr<Server> server_;
};

}  // namespace room
