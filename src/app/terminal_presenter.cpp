/*
 * Turns the live widget tree into numbered lines, and a typed number back into an action on a
 * widget. Collect walks the scenes into entries, FormatScreen numbers them, and Show prints them
 * and keeps them in shown_, the list HandleLine indexes; a number therefore means what was last
 * printed, even if the scene has moved on since. Buttons and toggles act at once in Operate. The
 * other controls are parked in pending_, which makes asking() true and sends the next typed line
 * to GiveValue.
 */
#include "app/terminal_presenter.h"

#include <charconv>
#include <optional>
#include <sstream>

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui.h"

namespace {

// Calls of Show with only texts changed that pass before the new texts are printed.
constexpr int kTextChangesPerPrint = 8;

// On one line: a text's line breaks are shown as " / ".
std::string Quoted(const std::string& text) {
  std::string line;
  for (char c : text) line += c == '\n' ? std::string(" / ") : std::string(1, c);
  return "\"" + line + "\"";
}

// Only the direct parent is named, so two widgets can share a label; the number identifies an
// entry, not the label.
std::string Label(const engine::GameObject& object) {
  const engine::Transform* parent = object.transform().parent();
  return parent ? parent->gameObject().name() + "/" + object.name() : object.name();
}

// The caption a button or toggle carries: the text of a Text on it or its first text below.
std::string Caption(const engine::GameObject& object) {
  if (const auto* text = object.GetComponentInChildren<engine::Text>()) return text->text;
  return {};
}

std::string Unless(bool interactable) { return interactable ? "" : " (not interactable)"; }

// Default stream formatting drops trailing zeros: 1.0f gives "1" and 0.25f gives "0.25", where
// std::to_string would give "1.000000".
std::string Number(float value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

// Walks depth first, parent before children. An invisible object ends the walk for its whole
// subtree. inCanvas is passed by value, so a canvas found here counts for its descendants but not
// for its siblings.
void Collect(const engine::GameObject& object, bool inCanvas, std::vector<ScreenEntry>& entries) {
  if (!engine::IsVisible(object)) return;
  inCanvas = inCanvas || object.GetComponent<engine::Canvas>() != nullptr;
  if (inCanvas) {
    const std::string label = Label(object);
    for (const auto& component : object.components()) {
      if (!component->alive()) continue;
      ScreenEntry entry;
      entry.label = label;
      entry.widget = engine::Handle<engine::Component>(component.get());
      if (auto* text = dynamic_cast<const engine::Text*>(component.get())) {
        // A button's or toggle's caption is shown with it.
        const engine::Transform* parent = object.transform().parent();
        // Only the object itself and its direct parent are checked, so a text nested deeper under
        // a widget still gets its own entry.
        const bool caption = object.GetComponent<engine::Selectable>() ||
                             (parent && parent->gameObject().GetComponent<engine::Selectable>());
        if (!text->enabled() || text->text.empty() || caption) continue;
        entry.kind = ScreenEntry::Kind::Text;
        entry.shown = label + ": " + Quoted(text->text);
      } else if (auto* button = dynamic_cast<const engine::Button*>(component.get())) {
        entry.kind = ScreenEntry::Kind::Button;
        const std::string caption = Caption(object);
        entry.shown = "[Button] " + label + (caption.empty() ? "" : " " + Quoted(caption)) +
                      Unless(button->IsInteractable());
      } else if (auto* toggle = dynamic_cast<const engine::Toggle*>(component.get())) {
        entry.kind = ScreenEntry::Kind::Toggle;
        entry.shown = "[Toggle] " + label + (toggle->isOn() ? " on" : " off") + Unless(toggle->IsInteractable());
      } else if (auto* field = dynamic_cast<const engine::InputField*>(component.get())) {
        // The list takes the text the field displays, not its stored value.
        entry.kind = ScreenEntry::Kind::InputField;
        entry.shown = "[Input] " + label + " " + Quoted(field->displayText()) + Unless(field->IsInteractable());
      } else if (auto* slider = dynamic_cast<const engine::Slider*>(component.get())) {
        entry.kind = ScreenEntry::Kind::Slider;
        entry.shown = "[Slider] " + label + " " + Number(slider->value()) + " of " + Number(slider->minValue) + ".." +
                      Number(slider->maxValue) + Unless(slider->IsInteractable());
      } else if (auto* dropdown = dynamic_cast<const engine::Dropdown*>(component.get())) {
        entry.kind = ScreenEntry::Kind::Dropdown;
        entry.shown = "[Dropdown] " + label + " " + Quoted(dropdown->captionText()) + Unless(dropdown->IsInteractable());
      } else {
        // Other components give no entry. An object carrying several widgets gives one entry for
        // each.
        continue;
      }
      entries.push_back(std::move(entry));
    }
  }
  for (const engine::Transform* child : object.transform().children()) Collect(child->gameObject(), inCanvas, entries);
}

// The part of the list a person acts on: the operable widgets and their states.
std::string Controls(const std::vector<ScreenEntry>& entries) {
  // Numbers are left out on purpose of the comparison in Show: a text appearing above a button
  // shifts its number, but does not count as a change of the controls.
  std::string controls;
  for (const ScreenEntry& entry : entries)
    if (entry.kind != ScreenEntry::Kind::Text) controls += entry.shown + "\n";
  return controls;
}

// The whole text must be the number: "3" gives 3, while "", " 3", "3x" and a value too big for
// long give nullopt. "-1" parses, so callers check the range themselves.
std::optional<long> WholeNumber(const std::string& text) {
  long value = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failure != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::vector<ScreenEntry> ReadScreen() {
  std::vector<ScreenEntry> entries;
  engine::Scenes().ForEachScene([&](engine::Scene& scene) {
    for (const engine::GameObject* root : scene.GetRootGameObjects()) Collect(*root, false, entries);
  });
  return entries;
}

// Numbers start at 1 while entries start at 0; HandleLine subtracts the 1 again.
std::string FormatScreen(const std::string& sceneName, const std::vector<ScreenEntry>& entries) {
  std::string text = "== " + sceneName + " ==\n";
  if (entries.empty()) text += "  (nothing to show)\n";
  for (std::size_t i = 0; i < entries.size(); ++i) text += "  " + std::to_string(i + 1) + ". " + entries[i].shown + "\n";
  return text;
}

void TerminalPresenter::Show(bool force) {
  // This comes before the test of force, so even a forced call prints nothing while a value is
  // awaited.
  if (asking()) return;  // the list stays as it was while a value is typed
  std::vector<ScreenEntry> entries = ReadScreen();
  const std::string text = FormatScreen(engine::ActiveScene().name(), entries);
  if (!force && text == lastPrinted_) return;
  const std::string controls = engine::ActiveScene().name() + "\n" + Controls(entries);
  // The counter moves only when the controls are the same and some text differs. With a limit of
  // 8, seven such calls are skipped and the eighth prints; a forced call or a changed control
  // prints at once.
  if (!force && controls == lastControls_ && ++textChangesSkipped_ < kTextChangesPerPrint) return;
  textChangesSkipped_ = 0;
  // shown_ is replaced only when the list is really printed, so the numbers keep matching what the
  // person sees. The move empties entries, so text and controls have to be built before it.
  shown_ = std::move(entries);
  lastPrinted_ = text;
  lastControls_ = controls;
  out_ << text << "Type a number and Enter (Enter alone shows the screen again):" << std::endl;
}

void TerminalPresenter::HandleLine(const std::string& typed) {
  std::string line = typed;
  // Input with CRLF line ends leaves a '\r' that would make every number unreadable to
  // WholeNumber.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // Tested before the empty line, because an empty line is a valid answer here: it clears an input
  // field.
  if (asking()) {
    GiveValue(line);
    return;
  }
  if (line.empty()) {
    Show(true);
    return;
  }
  const auto number = WholeNumber(line);
  if (!number || *number < 1 || static_cast<std::size_t>(*number) > shown_.size()) {
    out_ << "\"" << line << "\" is not one of the numbers 1 to " << shown_.size() << std::endl;
    return;
  }
  // entry refers into shown_, which Show replaces, so its label is written out before Show is
  // called.
  const ScreenEntry& entry = shown_[static_cast<std::size_t>(*number - 1)];
  if (!entry.widget) {
    out_ << entry.label << " is gone from the screen" << std::endl;
    Show(true);
    return;
  }
  Operate(entry);
}

// The widget's state is read afresh here, since it may have changed after the list was printed.
void TerminalPresenter::Operate(const ScreenEntry& entry) {
  engine::Component* widget = entry.widget.get();
  const auto* selectable = dynamic_cast<const engine::Selectable*>(widget);
  if (!selectable) {
    out_ << entry.label << " is a text; there is nothing to press" << std::endl;
    return;
  }
  if (!selectable->IsInteractable()) {
    out_ << entry.label << " cannot be used now" << std::endl;
    return;
  }
  if (auto* button = dynamic_cast<engine::Button*>(widget)) {
    // Written before the click, so that it comes ahead of any output the click sets off. The
    // toggle below reports after the tap, because its new state is what is told.
    out_ << "pressed " << entry.label << std::endl;
    button->Click();
    return;
  }
  if (auto* toggle = dynamic_cast<engine::Toggle*>(widget)) {
    toggle->Tap();
    out_ << entry.label << " is " << (toggle->isOn() ? "on" : "off") << std::endl;
    return;
  }
  // Slider, dropdown and input field end up here. pending_ must be set before Prompt, which reads
  // the widget from it.
  pending_ = entry;
  Prompt();
}

bool TerminalPresenter::AskingSecret() const {
  const auto* field = dynamic_cast<const engine::InputField*>(pending_.widget.get());
  return field && (field->contentType == engine::InputField::ContentType::Password ||
                   field->contentType == engine::InputField::ContentType::Pin);
}

void TerminalPresenter::Prompt() {
  engine::Component* widget = pending_.widget.get();
  if (auto* slider = dynamic_cast<engine::Slider*>(widget)) {
    out_ << "Value for " << pending_.label << " (" << Number(slider->minValue) << " to " << Number(slider->maxValue)
         << "):" << std::endl;
  } else if (auto* dropdown = dynamic_cast<engine::Dropdown*>(widget)) {
    out_ << "Options of " << pending_.label << ":\n";
    for (std::size_t i = 0; i < dropdown->options.size(); ++i)
      out_ << "  " << i + 1 << ". " << dropdown->options[i].text << "\n";
    out_ << "Option number:" << std::endl;
  } else {
    // The secret goes unseen from the first key on: the echo is off before the prompt shows.
    if (AskingSecret() && echo_) echo_(false);
    out_ << "Text for " << pending_.label << ":" << std::endl;
  }
}

void TerminalPresenter::GiveValue(const std::string& value) {
  if (AskingSecret() && echo_) echo_(true);
  const ScreenEntry entry = pending_;
  // Cleared before the Show at the end, which would return at once while asking() is true; the
  // copy in entry serves the rest of the method.
  pending_ = {};
  engine::Component* widget = entry.widget.get();
  if (!widget) {
    out_ << entry.label << " is gone from the screen" << std::endl;
  } else if (auto* field = dynamic_cast<engine::InputField*>(widget)) {
    // A person selects the old text and types over it.
    field->SetText("");
    field->Type(value);
    out_ << entry.label << " now shows " << Quoted(field->displayText()) << std::endl;
  } else if (auto* slider = dynamic_cast<engine::Slider*>(widget)) {
    std::istringstream in(value);
    float number = 0;
    // Trailing blanks are accepted, other leftovers are not: "5 " sets 5, "5x" leaves the slider
    // unchanged.
    if (!(in >> number) || !(in >> std::ws).eof()) {
      out_ << "\"" << value << "\" is not a number; " << entry.label << " is unchanged" << std::endl;
    } else {
      slider->SetValue(number);
      // The value is read back from the slider, so the line tells what it holds now rather than
      // what was typed.
      out_ << entry.label << " is " << Number(slider->value()) << std::endl;
    }
  } else if (auto* dropdown = dynamic_cast<engine::Dropdown*>(widget)) {
    const auto number = WholeNumber(value);
    if (!number || *number < 1 || static_cast<std::size_t>(*number) > dropdown->options.size()) {
      out_ << "\"" << value << "\" is not an option number; " << entry.label << " is unchanged" << std::endl;
    } else {
      // Options are listed from 1 and indexed from 0: typing 2 selects index 1.
      dropdown->SetValue(static_cast<int>(*number - 1));
      out_ << entry.label << " is " << Quoted(dropdown->captionText()) << std::endl;
    }
  }
  Show(true);
}
