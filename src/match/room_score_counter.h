// Lossless increments of integer room properties (the team scores). A plain read-add-write
// loses a point when two clients score at the same moment; here every increment is a
// compare-and-set against the value this client holds, retried with the fresh value when the
// service refuses it because another client wrote first. One increment is in flight at a
// time; the service's answer to the compare-and-set settles it.
#pragma once

#include <deque>
#include <string>

#include "platform/engine/device.h"
#include "platform/net/room_client.h"

class vx_RoomScoreCounter final : public engine::DeviceSystem, private net::RoomCallbacks {
 public:
  explicit vx_RoomScoreCounter(engine::Device& device);
  ~vx_RoomScoreCounter() override;

  // Adds one to the room property `key` of the current device's room; nothing outside a room.
  static void Increment(const std::string& key);

  // Increments queued or in flight.
  std::size_t pending() const { return queue_.size(); }

 private:
  void Enqueue(const std::string& key);
  void SendHead();
  void OnAnswer(bool applied);
  void OnLeftRoom() override;
  void OnDisconnected(net::DisconnectCause cause) override;

  net::RoomClient& client_;
  std::deque<std::string> queue_;
  bool inFlight_ = false;
};
