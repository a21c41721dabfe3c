// The keys of a match played at a terminal: a key map from actions to keys (changed in the
// settings and kept in the preferences as "action=key,..."), and the feeding of the device's
// input model, the one the touch controls feed.
//
// Terminals send key presses and their repeats, never releases. A held action (moving, turning,
// firing) stays held for a moment after its last key: long enough after a first press to cover
// the terminal's wait before repeating (half a second on most), short after a repeat, so that a
// held key moves smoothly and a let-go key stops within a fifth of a second.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

enum class KeyAction {
  Forward,
  Back,
  StrafeLeft,
  StrafeRight,
  TurnLeft,
  TurnRight,
  LookUp,
  LookDown,
  Fire,
  Aim,
  Reload,
  Jump,
  Crouch,
  Weapon1,
  Weapon2,
  Weapon3,
  Weapon4,
  Grenade,
  Kit,
  Vehicle,
  VoteYes,
  VoteNo,
  Scoreboard,
  Help,
  Leave,
  Count
};

const char* ToString(KeyAction action);

class KeyMap {
 public:
  static KeyMap Defaults();
  // "action=key,..." over the defaults; an unknown action or key is an error naming it.
  static vx::Result<KeyMap> Parse(const std::string& text);
  // The stored map ("TerminalKeys" in the preferences), or the defaults when none or unreadable.
  static KeyMap Stored();
  void Store() const;

  std::string Format() const;
  std::optional<KeyAction> ActionOf(const std::string& key) const;
  const std::string& KeyOf(KeyAction action) const { return keys_.at(action); }
  // "w forward, s back, ..." for the help line.
  std::string Describe() const;

  static constexpr const char* kPreferenceKey = "TerminalKeys";

 private:
  std::map<KeyAction, std::string> keys_;
};

// The key name of an ncurses key code ("w", "space", "tab", "left", "f1"), empty for none.
std::string KeyName(int code);

// Feeds the current device's input model from the actions of the keys read, once a frame.
class KeyFeeder {
 public:
  static constexpr float kFirstHold = 0.6f, kRepeatHold = 0.15f;
  static constexpr float kTurnSpeed = 120.0f, kLookSpeed = 60.0f;  // degrees per second

  // An action's key arrived at `now` (seconds). Returns the actions that are not input (the
  // scoreboard, help, leaving, the vehicle's buttons) for the caller.
  std::optional<KeyAction> Press(KeyAction action, double now);
  // Applies what is held at `now` to the input model for a frame of `dt` seconds.
  void Apply(double now, float dt);
  // Lets go of everything.
  void Release();
  bool Held(KeyAction action, double now) const;

 private:
  std::map<KeyAction, double> holdUntil_, lastKey_;
  bool aiming_ = false, firing_ = false;
};
