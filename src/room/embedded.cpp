/*
 * Hosts a room server and its in-process network inside the game, joining the two at construction
 * and parting them before either is destroyed.
 */
#include "room/embedded.h"

#include <iostream>

#include "platform/engine/device.h"
#include "platform/net/network_client.h"

namespace room {

EmbeddedRoomService::EmbeddedRoomService(std::function<double()> clock, EmbeddedOptions options)
    : network_(options.link) {
  network_.SetClock(std::move(clock));
  LogSink log = options.log;
  if (!log) {
    log = [](LogLevel level, const std::string& text) { std::cerr << "[room " << LogLevelName(level) << "] " << text << "\n"; };
  }
  server_ = std::make_unique<Server>(std::move(options.server), network_, std::move(log), options.logLevel);
  network_.AttachServer(server_.get());
}

// server_ is declared after network_ and so destroyed first; detaching beforehand keeps the
// network from holding a pointer to a server that is gone.
EmbeddedRoomService::~EmbeddedRoomService() { network_.AttachServer(nullptr); }

void EmbeddedRoomService::Attach(engine::Device& device) { device.System<net::NetworkClient>().UseLocalNetwork(network_); }

}  // namespace room
