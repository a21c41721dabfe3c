/*
 * Sends an object's motion as timed states and replays it slightly in the past, where two states
 * can be blended. Read decodes a state and hands it to Receive, which buffers states in strictly
 * rising time order. Sample relies on that order to pick a pose.
 */
#include "platform/net/transform_view.h"

#include <algorithm>

#include "platform/net/rpc_args.h"

namespace net {

TransformViewSettings TransformViewSettings::ForSendRate(double sendsPerSecond) {
  TransformViewSettings settings;
  // Two send intervals: 10 sends a second give 0.2 s. A rate of zero or less keeps the default.
  if (sendsPerSecond > 0) settings.interpolationDelay = 2.0 / sendsPerSecond;
  return settings;
}

void TransformView::Write(Stream& stream, engine::Vector3 position, engine::Quaternion rotation, engine::Vector3 velocity) {
  stream.SendNext(Value(ToNet(position)));
  stream.SendNext(Value(ToNet(velocity)));
  stream.SendNext(Value(ToNet(rotation)));
}

void TransformView::Read(Stream& stream, const MessageInfo& info) {
  // All three values are taken before any is checked, so a bad one does not leave the others
  // unread.
  Value position = stream.ReceiveNext();
  Value velocity = stream.ReceiveNext();
  Value rotation = stream.ReceiveNext();
  TransformState state{info.timestamp, {}, {}, {}};
  if (!ReadArg(position, state.position) || !ReadArg(velocity, state.velocity) || !ReadArg(rotation, state.rotation)) return;
  Receive(state);
}

void TransformView::Receive(const TransformState& state) {
  if (!states_.empty()) {
    const TransformState& last = states_.back();
    if (state.time <= last.time) return;  // late duplicate or out of order
    engine::Vector3 expected = last.position + last.velocity * static_cast<float>(state.time - last.time);
    // Emptying the buffer on a jump stops Sample from sliding across the gap; last is invalid
    // afterwards.
    if (engine::Vector3::Distance(expected, state.position) > settings_.teleportDistance) states_.clear();
  }
  states_.push_back(state);
  while (states_.size() > std::max<size_t>(settings_.bufferSize, 2)) states_.pop_front();
}

TransformPose TransformView::Sample(double serverTime) const {
  if (states_.empty()) return {};
  double render = serverTime - settings_.interpolationDelay;
  const TransformState& oldest = states_.front();
  const TransformState& newest = states_.back();
  if (render <= oldest.time) return {oldest.position, oldest.rotation, true, false};
  if (render >= newest.time) {
    // Beyond this cap the position holds still; the rotation is never extrapolated.
    auto ahead = static_cast<float>(std::min(render - newest.time, settings_.maxExtrapolation));
    return {newest.position + newest.velocity * ahead, newest.rotation, true, render > newest.time};
  }
  // Here render lies strictly between the oldest and newest times, so both neighbours exist. With
  // states at 1.0 and 1.1, render 1.025 gives t = 0.25.
  auto after = std::upper_bound(states_.begin(), states_.end(), render,
                                [](double time, const TransformState& s) { return time < s.time; });
  const TransformState& to = *after;
  const TransformState& from = *(after - 1);
  auto t = static_cast<float>((render - from.time) / (to.time - from.time));
  return {engine::Vector3::Lerp(from.position, to.position, t), engine::Quaternion::Slerp(from.rotation, to.rotation, t),
          true, false};
}

}  // namespace net
