// The headless UI model at a terminal: lists what the current screen shows (every visible
// widget under a canvas of the active scene and of the kept-across-loads scene) as numbered
// lines, and operates a widget by its number as a touch player would: a button is clicked, a
// toggle tapped, and an input field, slider or dropdown asks for a value on the next line. It
// knows no screen: it walks whatever the UI model holds.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object.h"

struct ScreenEntry {
  enum class Kind { Text, Button, Toggle, InputField, Slider, Dropdown };
  Kind kind = Kind::Text;
  std::string label;  // the object's name, after its parent's: "SignInPanel/UserName"
  std::string shown;  // what the widget shows now, e.g. "[Button] GuestButton (not interactable)"
  engine::Handle<engine::Component> widget;
};

// What the current device's screen shows, in tree order.
std::vector<ScreenEntry> ReadScreen();

// The list as a person reads it: a heading with the scene's name, then "  N. <shown>" lines.
std::string FormatScreen(const std::string& sceneName, const std::vector<ScreenEntry>& entries);

class TerminalPresenter {
 public:
  // `echo` turns the terminal's echo of typed text off while a secret (a password or pin
  // field's value) is asked for, and on again after it; none: nothing to turn.
  explicit TerminalPresenter(std::ostream& out, std::function<void(bool)> echo = {})
      : out_(out), echo_(std::move(echo)) {}

  // Prints the screen when it differs from the last one printed (or with `force`); text-only
  // changes are printed at most every `textEvery` calls to keep a running HUD readable.
  void Show(bool force = false);
  // One typed line on the current device: a widget's number, or the value asked for. Empty
  // lines reprint the screen.
  void HandleLine(const std::string& line);
  // Whether a value is being asked for.
  bool asking() const { return pending_.widget.get() != nullptr; }

 private:
  void Operate(const ScreenEntry& entry);
  void GiveValue(const std::string& value);
  void Prompt();
  bool AskingSecret() const;

  std::ostream& out_;
  std::function<void(bool)> echo_;
  std::vector<ScreenEntry> shown_;  // the list the numbers refer to
  std::string lastPrinted_, lastControls_;
  int textChangesSkipped_ = 0;
  ScreenEntry pending_;
};
