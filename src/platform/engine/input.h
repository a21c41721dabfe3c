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

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/device.h"
#include "platform/engine/math.h"

namespace engine {

// The kinds of controls, each with its own names ("Fire" the key and "Fire" the touch button
// are two controls).
enum class Control : std::uint8_t { Key, Touch, Mouse };

// One device's input state (a device system; use the Input facade in game code).
class InputState : public DeviceSystem {
 public:
  explicit InputState(Device&) {}

  // Feeding, applied at the next frame.
  void Set(Control kind, std::string_view name, bool held) { queue_.push_back({kind, std::string(name), held}); }
  void SetKey(std::string_view key, bool held) { Set(Control::Key, key, held); }
  void SetTouchButton(std::string_view button, bool held) { Set(Control::Touch, button, held); }
  void SetMouseButton(int button, bool held) { Set(Control::Mouse, MouseName(button), held); }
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

  // Reading, for the current frame. A frame in which nothing is held, went down or went up (most
  // frames, for most of these reads) answers without looking the control up.
  bool Held(Control kind, std::string_view name) const { return held_ > 0 && Is(kind, name, &State::held); }
  bool Down(Control kind, std::string_view name) const { return downs_ > 0 && Is(kind, name, &State::down); }
  bool Up(Control kind, std::string_view name) const { return ups_ > 0 && Is(kind, name, &State::up); }
  bool anyKey() const { return held_ > 0; }
  bool anyKeyDown() const { return downs_ > 0; }
  Vector2 stick() const { return stick_; }
  Vector2 lookDelta() const { return look_; }

  static std::string MouseName(int button) { return std::to_string(button); }

  void BeginFrame() override;

 private:
  struct State {
    bool held = false;
    bool down = false;
    bool up = false;
  };
  struct Entry {
    Control kind;
    std::string name;
    State state;
    bool changed = false;  // changed in the frame being begun
  };
  struct Change {
    Control kind;
    std::string name;
    bool held;
  };
  const Entry* Find(Control kind, std::string_view name) const;
  Entry& Slot(Control kind, std::string_view name);
  bool Is(Control kind, std::string_view name, bool State::*flag) const {
    const Entry* entry = Find(kind, name);
    return entry && entry->state.*flag;
  }

  // Every control fed so far, in the order first fed (a handful: a linear search beats a tree).
  std::vector<Entry> controls_;
  std::vector<Change> queue_;
  int held_ = 0, downs_ = 0, ups_ = 0;
  Vector2 stick_;
  Vector2 look_, pendingLook_;
};

// The game's spelling, on the current device.
struct Input {
  static bool GetKey(std::string_view key) { return State().Held(Control::Key, key); }
  static bool GetKeyDown(std::string_view key) { return State().Down(Control::Key, key); }
  static bool GetKeyUp(std::string_view key) { return State().Up(Control::Key, key); }
  static bool GetMouseButton(int button) { return State().Held(Control::Mouse, InputState::MouseName(button)); }
  static bool GetMouseButtonDown(int button) { return State().Down(Control::Mouse, InputState::MouseName(button)); }
  static bool GetMouseButtonUp(int button) { return State().Up(Control::Mouse, InputState::MouseName(button)); }
  // Named on-screen buttons: held, pressed this frame, released this frame.
  static bool GetButton(std::string_view button) { return State().Held(Control::Touch, button); }
  static bool GetButtonDown(std::string_view button) { return State().Down(Control::Touch, button); }
  static bool GetButtonUp(std::string_view button) { return State().Up(Control::Touch, button); }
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
