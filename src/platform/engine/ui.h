// A headless user-interface model: the widgets are components on game objects, hold what a
// screen would show, and are operated by code, tests or an autopilot (Button::Click,
// InputField::Type, Slider::SetValue, ...). Visibility is the game object's active flag and the
// opacity of enclosing canvas groups; `DumpCanvas` renders a tree as text, as a person would
// see it.
//
// Setters that a user could trigger raise the widget's event when the value changes; the
// `...WithoutNotify` forms change the value silently, as code that only refreshes a screen does.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/math.h"

namespace engine {

class GameObject;

// The root of a screen (marker; the dump starts at canvases).
class Canvas : public Behaviour {};

// Opacity and interactivity for a subtree. Alpha 0 hides the subtree; interactable false makes
// every control in it refuse user operations.
class CanvasGroup : public Behaviour {
 public:
  float alpha = 1.0f;
  bool interactable = true;
  bool blocksRaycasts = true;
  bool ignoreParentGroups = false;
};

// A plain container (a window, a panel).
class Panel : public Behaviour {
 public:
  Color color = Color::white();
};

class Text : public Behaviour {
 public:
  std::string text;
  Color color = Color::black();
  int fontSize = 14;
};

class Image : public Behaviour {
 public:
  std::string sprite;
  Color color = Color::white();
  float fillAmount = 1.0f;
};

// Base of the operable widgets.
class Selectable : public Behaviour {
 public:
  bool interactable = true;
  // Whether a user could operate it now: active and enabled, interactable, and no enclosing
  // canvas group refusing interaction.
  bool IsInteractable() const;
};

class Button : public Selectable {
 public:
  Event<> onClick;
  // A user's click: raises onClick and answers true when the button can be operated.
  bool Click();
};

class Toggle : public Selectable {
 public:
  bool isOn() const { return isOn_; }
  void SetIsOn(bool on);
  void SetIsOnWithoutNotify(bool on) { isOn_ = on; }
  // A user's tap (flips the value when operable).
  bool Tap();
  Event<bool> onValueChanged;

 private:
  bool isOn_ = false;
};

class InputField : public Selectable {
 public:
  enum class ContentType { Standard, Autocorrected, IntegerNumber, DecimalNumber, Alphanumeric, Name, EmailAddress, Password, Pin };

  ContentType contentType = ContentType::Standard;
  // 0: no limit. Longer text is cut to the limit.
  int characterLimit = 0;
  std::string placeholder;

  const std::string& text() const { return text_; }
  void SetText(std::string text);
  void SetTextWithoutNotify(std::string text);
  // A user typing `text` into the field (characters the content type refuses are dropped) and,
  // with `submit`, ending the edit: raises onValueChanged per accepted character and onEndEdit.
  bool Type(std::string_view text, bool submit = true);
  // What the screen shows: the text, asterisks for passwords and pins, or the placeholder.
  std::string displayText() const;

  Event<const std::string&> onValueChanged;
  Event<const std::string&> onEndEdit;

 private:
  bool Accepts(char c, std::size_t position) const;
  std::string Clamp(std::string text) const;
  std::string text_;
};

class Slider : public Selectable {
 public:
  float minValue = 0.0f;
  float maxValue = 1.0f;
  bool wholeNumbers = false;
  float value() const { return value_; }
  // Clamped to [minValue, maxValue] (and rounded with wholeNumbers); raises onValueChanged when
  // the stored value changes.
  void SetValue(float value);
  void SetValueWithoutNotify(float value);
  float normalizedValue() const;
  Event<float> onValueChanged;

 private:
  float Constrain(float value) const;
  float value_ = 0.0f;
};

class Dropdown : public Selectable {
 public:
  struct OptionData {
    std::string text;
    std::string image;
  };
  std::vector<OptionData> options;
  void AddOptions(const std::vector<std::string>& texts);
  void ClearOptions();
  int value() const { return value_; }
  // Clamped to the option range; raises onValueChanged when the index changes.
  void SetValue(int index);
  void SetValueWithoutNotify(int index);
  // The caption: the selected option's text (empty with no options).
  std::string captionText() const;
  Event<int> onValueChanged;

 private:
  int Constrain(int index) const;
  int value_ = 0;
};

// Whether the object would be seen: active in the hierarchy and under no fully transparent
// canvas group.
bool IsVisible(const GameObject& object);

// The visible tree below `root` as indented lines, one per object that shows something, e.g.
//   Window
//     [Text] Title: "Settings"
//     [Button] Save (not interactable)
std::string DumpCanvas(const GameObject& root);

}  // namespace engine
