#include "platform/engine/input.h"

#include <set>

namespace engine {

void InputState::SetStick(Vector2 value) {
  stick_ = {Mathf::Clamp(value.x, -1.0f, 1.0f), Mathf::Clamp(value.y, -1.0f, 1.0f)};
}

void InputState::ReleaseAll() {
  queue_.clear();
  for (auto& [id, control] : controls_)
    if (control.held) queue_.push_back({id, false});
  stick_ = {};
  pendingLook_ = {};
}

void InputState::BeginFrame() {
  for (auto& [id, control] : controls_) control.down = control.up = false;
  // Apply queued changes in order; a control that already changed this frame keeps its later
  // changes for the next frame, so every edge is seen for one whole frame.
  std::set<std::string, std::less<>> changed;
  std::vector<Change> later;
  for (Change& change : queue_) {
    if (changed.count(change.id)) {
      later.push_back(std::move(change));
      continue;
    }
    Control& control = controls_[change.id];
    if (control.held == change.held) continue;
    control.held = change.held;
    (change.held ? control.down : control.up) = true;
    changed.insert(change.id);
  }
  queue_ = std::move(later);
  look_ = pendingLook_;
  pendingLook_ = {};
}

bool InputState::Held(const std::string& id) const {
  auto it = controls_.find(id);
  return it != controls_.end() && it->second.held;
}

bool InputState::Down(const std::string& id) const {
  auto it = controls_.find(id);
  return it != controls_.end() && it->second.down;
}

bool InputState::Up(const std::string& id) const {
  auto it = controls_.find(id);
  return it != controls_.end() && it->second.up;
}

bool InputState::anyKey() const {
  for (const auto& [id, control] : controls_)
    if (control.held) return true;
  return false;
}

bool InputState::anyKeyDown() const {
  for (const auto& [id, control] : controls_)
    if (control.down) return true;
  return false;
}

float Input::GetAxis(std::string_view axis) {
  if (axis == "Horizontal") return stick().x;
  if (axis == "Vertical") return stick().y;
  if (axis == "Mouse X") return lookDelta().x;
  if (axis == "Mouse Y") return lookDelta().y;
  return 0.0f;
}

}  // namespace engine
