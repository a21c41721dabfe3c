/*
 * Carries out widget operations and setters, and writes a widget tree as text. Click, Tap and Type
 * first ask IsInteractable, which follows the transform parents through their canvas groups. The
 * setters skip that question, so code can change a widget the user cannot operate. A new value is
 * stored before its event is raised, so a handler that reads the widget finds the new value. The
 * dump uses the same walk over the groups to leave out what is hidden.
 */
#include "platform/engine/ui.h"

#include <cctype>
#include <sstream>

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"

namespace engine {

namespace {

// A widget's event, raised as a touch during a frame would raise it (Device::WidgetPress).
template <class Event, class... Args>
void RaisePressed(Event& event, const Args&... args) {
  // The named local lives to the end of the function, so the whole of Raise runs inside it; an
  // unnamed temporary would be gone before Raise starts.
  Device::WidgetPress press(Device::Current());
  event.Raise(args...);
}

}  // namespace

namespace {

// The canvas groups that apply to `object`, nearest first, up to one that ignores its parents.
template <class F>
void ForEachGroup(const GameObject& object, F&& f) {
  // Starts at the object itself, so a group on the widget's own object counts too.
  for (const Transform* t = &object.transform(); t; t = t->parent()) {
    const CanvasGroup* group = t->gameObject().GetComponent<CanvasGroup>();
    // A disabled group is passed over entirely: its ignoreParentGroups does not end the walk
    // either.
    if (!group || !group->enabled()) continue;
    if (!f(*group) || group->ignoreParentGroups) return;
  }
}

}  // namespace

bool IsVisible(const GameObject& object) {
  if (!object.activeInHierarchy()) return false;
  bool visible = true;
  // Assigns and returns in one step: the first group with no opacity ends the walk with false, and
  // without groups the initial true stands. Alphas are not multiplied, so groups of 0.5 and 0.1
  // leave the object visible.
  ForEachGroup(object, [&](const CanvasGroup& group) { return visible = group.alpha > 0.0f; });
  return visible;
}

bool Selectable::IsInteractable() const {
  if (!isActiveAndEnabled() || !interactable) return false;
  bool allowed = true;
  ForEachGroup(gameObject(), [&](const CanvasGroup& group) { return allowed = group.interactable; });
  return allowed;
}

// The answer is about the button, not its subscribers: it is true even when nothing listens to
// onClick.
bool Button::Click() {
  if (!IsInteractable()) return false;
  RaisePressed(onClick);
  return true;
}

void Toggle::SetIsOn(bool on) {
  // An equal value ends here, so a handler that sets the toggle to the value it was just told does
  // not raise the event again.
  if (isOn_ == on) return;
  isOn_ = on;
  RaisePressed(onValueChanged, on);
}

bool Toggle::Tap() {
  if (!IsInteractable()) return false;
  SetIsOn(!isOn_);
  return true;
}

std::string InputField::Clamp(std::string text) const {
  // Without the first test a limit of 0 would cut every text to nothing.
  if (characterLimit > 0 && text.size() > static_cast<std::size_t>(characterLimit))
    text.resize(static_cast<std::size_t>(characterLimit));
  return text;
}

void InputField::SetText(std::string text) {
  // Cut before comparing: with a limit of 3 and "abc" held, "abcd" becomes "abc" and raises
  // nothing. The content type is not applied here, only to typed characters.
  text = Clamp(std::move(text));
  if (text == text_) return;
  text_ = std::move(text);
  RaisePressed(onValueChanged, text_);
}

void InputField::SetTextWithoutNotify(std::string text) { text_ = Clamp(std::move(text)); }

bool InputField::Accepts(char c, std::size_t position) const {
  // The <cctype> functions are undefined for negative values, which a plain char above 0x7F can
  // have.
  const unsigned char u = static_cast<unsigned char>(c);
  switch (contentType) {
    case ContentType::IntegerNumber:
      return std::isdigit(u) || (c == '-' && position == 0);
    case ContentType::DecimalNumber:
      // A minus is taken only as the first character and a point only while none is held: "-1.5.2"
      // typed into an empty field becomes "-1.52".
      return std::isdigit(u) || (c == '-' && position == 0) ||
             (c == '.' && text_.find('.') == std::string::npos);
    case ContentType::Pin:
      return std::isdigit(u);
    case ContentType::Alphanumeric:
      return std::isalnum(u);
    case ContentType::Name:
      return std::isalpha(u) || c == ' ' || c == '\'' || c == '-';
    case ContentType::EmailAddress:
      return std::isalnum(u) || std::string_view("!#$%&'*+-/=?^_`{|}~.@").find(c) != std::string_view::npos;
    default:
      // Bytes from 0x80 up are let through so that multi-byte UTF-8 text survives; control
      // characters such as a newline are dropped.
      return std::isprint(u) || u >= 0x80;
  }
}

bool InputField::Type(std::string_view text, bool submit) {
  if (!IsInteractable()) return false;
  for (char c : text) {
    // A full field ends the typing, while a refused character is only skipped. An empty
    // IntegerNumber field with a limit of 3, given "1a234", ends as "123" after three
    // onValueChanged events.
    if (characterLimit > 0 && text_.size() >= static_cast<std::size_t>(characterLimit)) break;
    if (!Accepts(c, text_.size())) continue;
    text_.push_back(c);
    RaisePressed(onValueChanged, text_);
  }
  // Raised even when no character was accepted or the text is empty.
  if (submit) RaisePressed(onEndEdit, text_);
  return true;
}

std::string InputField::displayText() const {
  // Tested before the masking, so an empty password field shows its placeholder readable.
  if (text_.empty()) return placeholder;
  if (contentType == ContentType::Password || contentType == ContentType::Pin) return std::string(text_.size(), '*');
  return text_;
}

float Slider::Constrain(float value) const {
  // Ordering the bounds first lets a slider run backwards: with minValue 10 and maxValue 0, a
  // value of 12 becomes 10.
  value = Mathf::Clamp(value, Mathf::Min(minValue, maxValue), Mathf::Max(minValue, maxValue));
  return wholeNumbers ? Mathf::Round(value) : value;
}

void Slider::SetValue(float value) {
  value = Constrain(value);
  // Compares the constrained value, so pushing a slider further past its end raises nothing.
  if (value == value_) return;
  value_ = value;
  RaisePressed(onValueChanged, value_);
}

void Slider::SetValueWithoutNotify(float value) { value_ = Constrain(value); }

float Slider::normalizedValue() const { return Mathf::InverseLerp(minValue, maxValue, value_); }

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
  for (const std::string& text : texts) options.push_back({text, {}});
}

void Dropdown::ClearOptions() {
  options.clear();
  // Back to the first index without raising onValueChanged.
  value_ = 0;
}

int Dropdown::Constrain(int index) const {
  // With no options the upper bound would be -1, hence the separate 0. With three options, 7
  // becomes 2 and -1 becomes 0.
  return options.empty() ? 0 : Mathf::Clamp(index, 0, static_cast<int>(options.size()) - 1);
}

void Dropdown::SetValue(int index) {
  index = Constrain(index);
  if (index == value_) return;
  value_ = index;
  RaisePressed(onValueChanged, value_);
}

void Dropdown::SetValueWithoutNotify(int index) { value_ = Constrain(index); }

std::string Dropdown::captionText() const {
  // Constrained again because `options` is public and may have shrunk since the value was stored:
  // value 4 with two options left reads options[1].
  return options.empty() ? std::string() : options[static_cast<std::size_t>(Constrain(value_))].text;
}

// --- the text dump -----------------------------------------------------------------------------

namespace {

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// An empty result means nothing to show, and Dump then adds nothing to the line. Disabled texts
// and images give that, while disabled controls are still listed, as not interactable.
std::string Describe(const Component& c) {
  auto flag = [](const Selectable& s) { return s.IsInteractable() ? std::string() : " (not interactable)"; };
  if (auto* text = dynamic_cast<const Text*>(&c)) return text->enabled() ? "[Text " + Quoted(text->text) + "]" : "";
  if (auto* image = dynamic_cast<const Image*>(&c)) {
    if (!image->enabled()) return "";
    std::string s = "[Image";
    if (!image->sprite.empty()) s += " " + image->sprite;
    if (image->fillAmount < 1.0f) {
      std::ostringstream fill;
      fill << " fill " << image->fillAmount;
      s += fill.str();
    }
    return s + "]";
  }
  if (auto* button = dynamic_cast<const Button*>(&c)) return "[Button" + flag(*button) + "]";
  if (auto* toggle = dynamic_cast<const Toggle*>(&c))
    return std::string("[Toggle ") + (toggle->isOn() ? "on" : "off") + flag(*toggle) + "]";
  if (auto* field = dynamic_cast<const InputField*>(&c))
    return "[InputField " + Quoted(field->displayText()) + flag(*field) + "]";
  if (auto* slider = dynamic_cast<const Slider*>(&c)) {
    std::ostringstream s;
    s << "[Slider " << slider->value() << " of " << slider->minValue << ".." << slider->maxValue << flag(*slider) << "]";
    return s.str();
  }
  if (auto* dropdown = dynamic_cast<const Dropdown*>(&c))
    return "[Dropdown " + Quoted(dropdown->captionText()) + flag(*dropdown) + "]";
  return "";
}

// Goes depth first, two spaces per level. A hidden object returns before its children are visited;
// a visible one with nothing to describe still gets a line with its name.
void Dump(const GameObject& object, int depth, std::ostringstream& out) {
  if (!IsVisible(object)) return;
  out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << object.name();
  for (const auto& component : object.components())
    if (std::string d = Describe(*component); !d.empty()) out << ' ' << d;
  out << '\n';
  for (const Transform* child : object.transform().children()) Dump(child->gameObject(), depth + 1, out);
}

}  // namespace

std::string DumpCanvas(const GameObject& root) {
  std::ostringstream out;
  Dump(root, 0, out);
  return out.str();
}

}  // namespace engine
