/*
 * Turns terminal key codes into match actions and those into the device's input. A code becomes a
 * key name in KeyName, ActionOf finds the action bound to that name, and KeyFeeder takes it from
 * there: Press records, sends or hands back an action as its key arrives, and Apply writes the
 * held ones to the input model once a frame. One binding table supplies the default keys, the
 * action names of the stored text and the order in which they are listed. Press, Held and Apply
 * must be given times from the same clock.
 */
#include "app/terminal_keys.h"

#include <ncurses.h>

#include <sstream>

#include "platform/engine/input.h"
#include "platform/engine/prefs.h"

using engine::Input;

namespace {

struct Binding {
  KeyAction action;
  const char* name;
  const char* key;
};

// A KeyMap gets its actions from these rows alone, so an action left out here has no key and KeyOf
// throws for it. The default keys must differ from one another, or Parse refuses even an empty
// text.
constexpr Binding kBindings[] = {
    {KeyAction::Forward, "forward", "w"},
    {KeyAction::Back, "back", "s"},
    {KeyAction::StrafeLeft, "left", "a"},
    {KeyAction::StrafeRight, "right", "d"},
    {KeyAction::TurnLeft, "turn-left", "j"},
    {KeyAction::TurnRight, "turn-right", "l"},
    {KeyAction::LookUp, "look-up", "i"},
    {KeyAction::LookDown, "look-down", "k"},
    {KeyAction::Fire, "fire", "f"},
    {KeyAction::Aim, "aim", "e"},
    {KeyAction::Reload, "reload", "r"},
    {KeyAction::Jump, "jump", "space"},
    {KeyAction::Crouch, "crouch", "c"},
    {KeyAction::Weapon1, "weapon-1", "1"},
    {KeyAction::Weapon2, "weapon-2", "2"},
    {KeyAction::Weapon3, "weapon-3", "3"},
    {KeyAction::Weapon4, "weapon-4", "4"},
    {KeyAction::Grenade, "grenade", "g"},
    {KeyAction::Kit, "kit", "t"},
    {KeyAction::Vehicle, "vehicle", "v"},
    {KeyAction::VoteYes, "vote-yes", "f1"},
    {KeyAction::VoteNo, "vote-no", "f2"},
    {KeyAction::Scoreboard, "scoreboard", "tab"},
    {KeyAction::Help, "help", "?"},
    {KeyAction::Leave, "leave", "q"},
};

// The actions that last while their key repeats. Press gives these a hold time; the others act
// once for each key that arrives.
bool Holds(KeyAction action) {
  switch (action) {
    case KeyAction::Forward:
    case KeyAction::Back:
    case KeyAction::StrafeLeft:
    case KeyAction::StrafeRight:
    case KeyAction::TurnLeft:
    case KeyAction::TurnRight:
    case KeyAction::LookUp:
    case KeyAction::LookDown:
    case KeyAction::Fire:
      return true;
    default:
      return false;
  }
}

// A key name that a terminal can send: one printable character, or a named key.
bool ValidKey(const std::string& key) {
  // The comma and the equals sign are refused because Parse splits on them, and a blank because it
  // goes by the name "space". Bytes outside ASCII fail one of the two bounds whether char is
  // signed or not.
  if (key.size() == 1) return key[0] > ' ' && key[0] < 127 && key[0] != ',' && key[0] != '=';
  for (const char* named : {"space", "tab", "enter", "backspace", "up", "down", "left", "right", "f1",  "f2",
                            "f3",    "f4",  "f5",    "f6",        "f7", "f8",   "f9",   "f10",   "f11", "f12"})
    if (key == named) return true;
  return false;
}

}  // namespace

const char* ToString(KeyAction action) {
  for (const Binding& b : kBindings)
    if (b.action == action) return b.name;
  return "?";
}

KeyMap KeyMap::Defaults() {
  KeyMap map;
  for (const Binding& b : kBindings) map.keys_[b.action] = b.key;
  return map;
}

vx::Result<KeyMap> KeyMap::Parse(const std::string& text) {
  // Starting from the defaults lets the text name only what differs, so an empty text gives the
  // defaults. Nothing is trimmed: in "fire=x, aim=z" the second name is " aim" and is refused.
  KeyMap map = Defaults();
  std::stringstream in(text);
  std::string pair;
  while (std::getline(in, pair, ',')) {
    if (pair.empty()) continue;
    const auto equals = pair.find('=');
    if (equals == std::string::npos) return vx::Fail("\"" + pair + "\" is not ACTION=KEY");
    const std::string name = pair.substr(0, equals), key = pair.substr(equals + 1);
    const Binding* binding = nullptr;
    for (const Binding& b : kBindings)
      if (name == b.name) binding = &b;
    if (!binding) {
      std::string names;
      for (const Binding& b : kBindings) names += (names.empty() ? "" : ", ") + std::string(b.name);
      return vx::Fail("no action named \"" + name + "\" (actions: " + names + ")");
    }
    if (!ValidKey(key))
      return vx::Fail("\"" + key + "\" is not a key (a character, space, tab, enter, an arrow or f1 to f12)");
    map.keys_[binding->action] = key;
  }
  // Checked only after all pairs are in, so that two actions can swap keys: "forward=s,back=w"
  // passes, while "forward=s" alone fails because back still has s. ActionOf relies on this, as it
  // returns the first match.
  std::map<std::string, KeyAction> used;
  for (const auto& [action, key] : map.keys_) {
    auto [at, fresh] = used.emplace(key, action);
    if (!fresh)
      return vx::Fail("the key \"" + key + "\" is given to both " + ToString(at->second) + " and " + ToString(action));
  }
  return map;
}

KeyMap KeyMap::Stored() {
  auto parsed = Parse(engine::PlayerPrefs::GetString(kPreferenceKey));
  return parsed ? *parsed : Defaults();
}

void KeyMap::Store() const { engine::PlayerPrefs::SetString(kPreferenceKey, Format()); }

std::string KeyMap::Format() const {
  std::string text;
  for (const Binding& b : kBindings) text += (text.empty() ? "" : ",") + std::string(b.name) + "=" + keys_.at(b.action);
  return text;
}

std::optional<KeyAction> KeyMap::ActionOf(const std::string& key) const {
  for (const auto& [action, bound] : keys_)
    if (bound == key) return action;
  return std::nullopt;
}

std::string KeyMap::Describe() const {
  std::string text;
  for (const Binding& b : kBindings) text += (text.empty() ? "" : ", ") + keys_.at(b.action) + " " + b.name;
  return text;
}

std::string KeyName(int code) {
  switch (code) {
    case ' ':
      return "space";
    case '\t':
      return "tab";
    case '\n':
    case '\r':
    case KEY_ENTER:
      return "enter";
    case KEY_BACKSPACE:
    case 127:
      return "backspace";
    case KEY_UP:
      return "up";
    case KEY_DOWN:
      return "down";
    case KEY_LEFT:
      return "left";
    case KEY_RIGHT:
      return "right";
    default:
      break;
  }
  // KEY_F(n) counts up from KEY_F(0), so the difference is the number in the name.
  if (code >= KEY_F(1) && code <= KEY_F(12)) return "f" + std::to_string(code - KEY_F(0));
  if (code > ' ' && code < 127) return std::string(1, static_cast<char>(code));
  // A code without a name, such as a resize, gives an empty string, which matches no binding.
  return {};
}

std::optional<KeyAction> KeyFeeder::Press(KeyAction action, double now) {
  if (Holds(action)) {
    // A key counts as a repeat when the same action came less than kFirstHold ago. A first press
    // at 10.0 holds until 10.6; a repeat at 10.5 moves the end to 10.65, and one at 10.53 to
    // 10.68.
    const auto last = lastKey_.find(action);
    const bool repeat = last != lastKey_.end() && now - last->second < kFirstHold;
    holdUntil_[action] = now + (repeat ? kRepeatHold : kFirstHold);
    lastKey_[action] = now;
    return std::nullopt;
  }
  switch (action) {
    case KeyAction::Aim:
      // Each press flips the aim, as a terminal could not report the key's release.
      aiming_ = !aiming_;
      Input::SetButton("Aim", aiming_);
      break;
    case KeyAction::Reload:
      Input::TapButton("Reload");
      break;
    case KeyAction::Jump:
      Input::TapButton("Jump");
      break;
    case KeyAction::Crouch:
      Input::TapButton("Crouch");
      break;
    case KeyAction::Weapon1:
      Input::TapKey("1");
      break;
    case KeyAction::Weapon2:
      Input::TapKey("2");
      break;
    case KeyAction::Weapon3:
      Input::TapKey("3");
      break;
    case KeyAction::Weapon4:
      Input::TapKey("4");
      break;
    case KeyAction::Grenade:
      Input::TapKey("G");
      break;
    case KeyAction::Kit:
      Input::TapButton("Kit");
      break;
    case KeyAction::VoteYes:
      Input::TapKey("F1");
      break;
    case KeyAction::VoteNo:
      Input::TapKey("F2");
      break;
    default:
      return action;  // the caller's
  }
  return std::nullopt;
}

bool KeyFeeder::Held(KeyAction action, double now) const {
  // An action not pressed yet has no entry and is not held. Entries that ran out stay in the map
  // and simply compare as past.
  const auto until = holdUntil_.find(action);
  return until != holdUntil_.end() && now < until->second;
}

void KeyFeeder::Apply(double now, float dt) {
  const auto axis = [&](KeyAction minus, KeyAction plus) {
    return (Held(plus, now) ? 1.0f : 0.0f) - (Held(minus, now) ? 1.0f : 0.0f);
  };
  // Set every frame, zeros included, so that movement stops once a hold runs out. Opposite keys
  // held together cancel to 0.
  Input::SetStick({axis(KeyAction::StrafeLeft, KeyAction::StrafeRight), axis(KeyAction::Back, KeyAction::Forward)});
  // Scaled by the frame's length, so the turning speed does not depend on the frame rate: 120
  // degrees a second over 0.05 s is 6 degrees.
  const engine::Vector2 look{axis(KeyAction::TurnLeft, KeyAction::TurnRight) * kTurnSpeed * dt,
                             axis(KeyAction::LookDown, KeyAction::LookUp) * kLookSpeed * dt};
  if (look.x != 0 || look.y != 0) Input::AddLookDelta(look);
  const bool fire = Held(KeyAction::Fire, now);
  // Sent only on a change, which keeps firing_ equal to what the input model was last told;
  // Release relies on that.
  if (fire != firing_) {
    firing_ = fire;
    Input::SetButton("Fire", fire);
  }
}

void KeyFeeder::Release() {
  holdUntil_.clear();
  // With the last key times gone, the next press counts as a first one again and gets the long
  // hold.
  lastKey_.clear();
  Input::SetStick({0, 0});
  if (firing_) Input::SetButton("Fire", false);
  if (aiming_) Input::SetButton("Aim", false);
  firing_ = aiming_ = false;
}
