/*
 * Turns control changes queued between frames into held, down and up states that stay fixed for a
 * frame. BeginFrame clears the last edges, applies at most one change per control, carries the
 * rest over and recounts the totals that let reads answer early. The stick bypasses the queue.
 */
#include "platform/engine/input.h"

namespace engine {

void InputState::SetStick(Vector2 value) {
  stick_ = {Mathf::Clamp(value.x, -1.0f, 1.0f), Mathf::Clamp(value.y, -1.0f, 1.0f)};
}

void InputState::ReleaseAll() {
  // Pending presses are dropped first, so the queue ends up holding only releases of controls held
  // now.
  queue_.clear();
  for (const Entry& entry : controls_)
    if (entry.state.held) queue_.push_back({entry.kind, entry.name, false});
  stick_ = {};
  pendingLook_ = {};
}

const InputState::Entry* InputState::Find(Control kind, std::string_view name) const {
  for (const Entry& entry : controls_)
    if (entry.kind == kind && entry.name == name) return &entry;
  return nullptr;
}

InputState::Entry& InputState::Slot(Control kind, std::string_view name) {
  if (const Entry* found = Find(kind, name)) return const_cast<Entry&>(*found);
  return controls_.emplace_back(Entry{kind, std::string(name), {}});
}

void InputState::BeginFrame() {
  for (Entry& entry : controls_) {
    entry.state.down = entry.state.up = false;
    entry.changed = false;
  }
  // Apply queued changes in order; a control that already changed this frame keeps its later
  // changes for the next frame, so every edge is seen for one whole frame.
  std::vector<Change> later;
  for (Change& change : queue_) {
    Entry& entry = Slot(change.kind, change.name);
    // A tap queues true, then false: the first is applied now, the second waits and gives "up"
    // next frame.
    if (entry.changed) {
      later.push_back(std::move(change));
      continue;
    }
    // A repeated state makes no edge and leaves the control free to change later in this queue.
    if (entry.state.held == change.held) continue;
    entry.state.held = change.held;
    (change.held ? entry.state.down : entry.state.up) = true;
    entry.changed = true;
  }
  queue_ = std::move(later);
  held_ = downs_ = ups_ = 0;
  for (const Entry& entry : controls_) {
    held_ += entry.state.held;
    downs_ += entry.state.down;
    ups_ += entry.state.up;
  }
  look_ = pendingLook_;
  pendingLook_ = {};
}

float Input::GetAxis(std::string_view axis) {
  if (axis == "Horizontal") return stick().x;
  if (axis == "Vertical") return stick().y;
  if (axis == "Mouse X") return lookDelta().x;
  if (axis == "Mouse Y") return lookDelta().y;
  return 0.0f;
}

}  // namespace engine
