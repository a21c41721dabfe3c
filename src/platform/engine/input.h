// The input model of one device, fed by scripts, tests or an autopilot instead of a touch screen:
// keys by name ("W", "Space", "Escape"), named touch buttons ("Fire", "Jump"), mouse buttons by
// index, an on-screen stick (x, y in -1..1) and a look delta (the drag of the look area).
//
// Feeding (`Input::SetKey("W", true)`, `Input::Tap("Fire")`) takes effect at the start of the next
// frame, when the device system advances: a control that went down is "down" for exactly that
// frame, one that went up is "up" for exactly that frame. A press and release fed between the
// same two frames is not lost: the control is down (and held) for one frame and up the next.
// The look delta fed between two frames is summed and read for one frame.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/device.h"
#include "platform/engine/math.h"

namespace engine {

// One device's input state (a device system; use the Input facade in game code).
class InputState : public DeviceSystem {
 public:
  explicit InputState(Device&) {}

  // Feeding, applied at the next frame.
  void SetKey(std::string_view key, bool held) { Queue(KeyId(key), held); }
  void SetTouchButton(std::string_view button, bool held) { Queue(TouchId(button), held); }
  void SetMouseButton(int button, bool held) { Queue(MouseId(button), held); }
  // Press and release between the same two frames.
  void TapKey(std::string_view key) {
    SetKey(key, true);
    SetKey(key, false);
  }
  void TapTouchButton(std::string_view button) {
    SetTouchButton(button, true);
    SetTouchButton(button, false);
  }
  // The stick holds its value until changed (clamped to the unit square); immediate.
  void SetStick(Vector2 value);
  void AddLookDelta(Vector2 delta) { pendingLook_ += delta; }
  // Lets go of everything (an autopilot stopping, a scene change in a test).
  void ReleaseAll();

  // Reading, for the current frame.
  bool Held(const std::string& id) const;
  bool Down(const std::string& id) const;
  bool Up(const std::string& id) const;
  bool anyKey() const;
  bool anyKeyDown() const;
  Vector2 stick() const { return stick_; }
  Vector2 lookDelta() const { return look_; }

  static std::string KeyId(std::string_view key) { return "key:" + std::string(key); }
  static std::string TouchId(std::string_view button) { return "touch:" + std::string(button); }
  static std::string MouseId(int button) { return "mouse:" + std::to_string(button); }

  void BeginFrame() override;

 private:
  struct Control {
    bool held = false;
    bool down = false;
    bool up = false;
  };
  struct Change {
    std::string id;
    bool held;
  };
  void Queue(std::string id, bool held) { queue_.push_back({std::move(id), held}); }

  std::map<std::string, Control, std::less<>> controls_;
  std::vector<Change> queue_;
  Vector2 stick_;
  Vector2 look_, pendingLook_;
};

// The game's spelling, on the current device.
struct Input {
  static bool GetKey(std::string_view key) { return State().Held(InputState::KeyId(key)); }
  static bool GetKeyDown(std::string_view key) { return State().Down(InputState::KeyId(key)); }
  static bool GetKeyUp(std::string_view key) { return State().Up(InputState::KeyId(key)); }
  static bool GetMouseButton(int button) { return State().Held(InputState::MouseId(button)); }
  static bool GetMouseButtonDown(int button) { return State().Down(InputState::MouseId(button)); }
  static bool GetMouseButtonUp(int button) { return State().Up(InputState::MouseId(button)); }
  // Named on-screen buttons: held, pressed this frame, released this frame.
  static bool GetButton(std::string_view button) { return State().Held(InputState::TouchId(button)); }
  static bool GetButtonDown(std::string_view button) { return State().Down(InputState::TouchId(button)); }
  static bool GetButtonUp(std::string_view button) { return State().Up(InputState::TouchId(button)); }
  // "Horizontal"/"Vertical": the stick; "Mouse X"/"Mouse Y": the look delta; others 0.
  static float GetAxis(std::string_view axis);
  static Vector2 stick() { return State().stick(); }
  static Vector2 lookDelta() { return State().lookDelta(); }
  static bool anyKey() { return State().anyKey(); }
  static bool anyKeyDown() { return State().anyKeyDown(); }

  // Feeding.
  static void SetKey(std::string_view key, bool held) { State().SetKey(key, held); }
  static void SetButton(std::string_view button, bool held) { State().SetTouchButton(button, held); }
  static void SetMouseButton(int button, bool held) { State().SetMouseButton(button, held); }
  static void TapKey(std::string_view key) { State().TapKey(key); }
  static void TapButton(std::string_view button) { State().TapTouchButton(button); }
  static void SetStick(Vector2 value) { State().SetStick(value); }
  static void AddLookDelta(Vector2 delta) { State().AddLookDelta(delta); }

  static InputState& State() { return Device::Current().System<InputState>(); }
};

}  // namespace engine
