// Lossless increments of integer room properties (the team scores). A plain read-add-write
// loses a point when two clients score at the same moment; here every increment is a
// compare-and-set against the value this client holds, retried with the fresh value when the
// service refuses it because another client wrote first.
//
// The service answers a refused compare-and-set to the sender only and a successful one with
// the change broadcast to everyone, which the sender cannot tell apart from another client's
// identical change. So one increment is in flight at a time, followed by an empty friend
// lookup whose reply (sent to this client only, after the service has handled the
// compare-and-set) settles it: a refusal before that reply means "retry", none means "done".
#pragma once

#include <deque>
#include <string>

#include "platform/engine/device.h"
#include "platform/net/room_client.h"

class vx_RoomScoreCounter final : public engine::DeviceSystem, private net::RoomCallbacks {
 public:
  explicit vx_RoomScoreCounter(engine::Device& device);
  ~vx_RoomScoreCounter() override;

  // Adds one to the room property `key` of the current device's room. Offline, or when this
  // client does not hold the key yet, the increment is written directly.
  static void Increment(const std::string& key);

  // Increments queued or in flight.
  std::size_t pending() const { return queue_.size(); }

 private:
  void Enqueue(const std::string& key);
  void SendHead();
  void OnOperationFailed(net::Op op, net::ErrorCode code, const std::string& message) override;
  void OnFriendListUpdate(const std::vector<net::FriendInfo>& friends) override;
  void OnLeftRoom() override;
  void OnDisconnected(net::DisconnectCause cause) override;

  net::RoomClient& client_;
  std::deque<std::string> queue_;
  bool inFlight_ = false;
  bool refused_ = false;
};
