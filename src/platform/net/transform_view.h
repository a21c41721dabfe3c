#pragma once
// Transform-view helpers: how a remote copy of a moving object (player, vehicle, bot) follows
// the pose its owner streams.
//
// The model
//  - The owner writes, at the send rate, a position block (position, velocity: two 3-vectors)
//    and a rotation block (one quaternion) into the object's stream. The server stamps every
//    stream packet with its clock as it relays it; that stamp is the state's time.
//  - A copy buffers the received states in time order and shows the object as it was at the
//    render time = server time now − interpolation delay. The delay (about two send intervals,
//    0.1 s at 20 sends per second) is what lets one late or lost packet pass unnoticed: the
//    render time almost always lies between two buffered states, and the copy interpolates
//    between them (positions linearly, rotations by spherical interpolation).
//  - When the render time has passed the newest state (packets are late or lost for longer than
//    the delay) the copy extrapolates from the newest state along its velocity, for at most
//    maxExtrapolation seconds; after that it holds still at that point until the next state.
//  - A received state farther than teleportDistance from where the previous state, carried on
//    by its velocity, would be at that time is a teleport (respawn, seat change): the buffer is
//    emptied and the copy shows the new state at once instead of sliding across the map.
//  - Before the render time reaches the oldest buffered state the copy holds that state.
#include <deque>

#include "platform/engine/math.h"
#include "platform/net/network_object.h"

namespace net {

struct TransformViewSettings {
  double interpolationDelay = 0.1;  // seconds behind server time
  double maxExtrapolation = 0.25;   // seconds past the newest state
  float teleportDistance = 4.0f;    // metres
  size_t bufferSize = 30;           // states kept at most

  // The usual settings for a send rate: a delay of two send intervals.
  static TransformViewSettings ForSendRate(double sendsPerSecond);
};

struct TransformState {
  double time = 0;  // server time of the state
  engine::Vector3 position;
  engine::Quaternion rotation;
  engine::Vector3 velocity;
};

struct TransformPose {
  engine::Vector3 position;
  engine::Quaternion rotation;
  bool valid = false;          // false until a state has arrived
  bool extrapolated = false;   // the render time is past the newest state
};

class TransformView {
 public:
  explicit TransformView(TransformViewSettings settings = {}) : settings_(settings) {}

  // Owner: writes the position block and the rotation block.
  static void Write(Stream& stream, engine::Vector3 position, engine::Quaternion rotation, engine::Vector3 velocity);
  // Copy: reads both blocks and buffers the state at the packet's server timestamp. A packet
  // whose blocks have the wrong types is skipped.
  void Read(Stream& stream, const MessageInfo& info);
  // Adds a state directly (what Read does after decoding).
  void Receive(const TransformState& state);

  // The pose to show when the server time is `serverTime`.
  TransformPose Sample(double serverTime) const;

  bool hasState() const { return !states_.empty(); }
  const TransformState* newest() const { return states_.empty() ? nullptr : &states_.back(); }
  const TransformViewSettings& settings() const { return settings_; }
  void SetSettings(const TransformViewSettings& settings) { settings_ = settings; }
  void Clear() { states_.clear(); }

 private:
  TransformViewSettings settings_;
  std::deque<TransformState> states_;  // ascending time
};

}  // namespace net
