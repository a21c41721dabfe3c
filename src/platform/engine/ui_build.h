// Building a screen's widget tree in code, as the scene builders do: a named child object under
// a parent, and the common widgets on one (a text, an input field, a toggle, a captioned button).
#pragma once

#include <string>
#include <utility>

#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/engine/ui.h"

namespace engine::build {

inline GameObject& Child(Transform& parent, const std::string& name, bool active = true) {
  GameObject& child = GameObject::Create(name);
  child.transform().SetParent(&parent, false);
  child.SetActive(active);
  return child;
}
inline GameObject& Child(GameObject& parent, const std::string& name, bool active = true) {
  return Child(parent.transform(), name, active);
}

inline Text* Label(Transform& parent, const std::string& name, const std::string& text = "") {
  Text& label = Child(parent, name).AddComponent<Text>();
  label.text = text;
  return &label;
}
inline Text* Label(GameObject& parent, const std::string& name, const std::string& text = "") {
  return Label(parent.transform(), name, text);
}

inline InputField* Input(GameObject& parent, const std::string& name, bool password = false) {
  auto& input = Child(parent, name).AddComponent<InputField>();
  if (password) input.contentType = InputField::ContentType::Password;
  return &input;
}

inline Toggle* Switch(GameObject& parent, const std::string& name, bool on = false) {
  auto& toggle = Child(parent, name).AddComponent<Toggle>();
  toggle.SetIsOnWithoutNotify(on);
  return &toggle;
}

// A button with its caption.
inline Button& LabelledButton(Transform& parent, const std::string& name, const std::string& caption) {
  GameObject& object = Child(parent, name);
  object.AddComponent<Text>().text = caption;
  return object.AddComponent<Button>();
}
inline Button& LabelledButton(GameObject& parent, const std::string& name, const std::string& caption) {
  return LabelledButton(parent.transform(), name, caption);
}

// A captioned button calling `press` (subscribed for `owner`) when clicked.
template <class F>
Button& Action(Transform& parent, const std::string& name, const std::string& caption, const void* owner, F press) {
  Button& button = LabelledButton(parent, name, caption);
  button.onClick.Subscribe(owner, std::move(press));
  return button;
}
template <class F>
Button& Action(GameObject& parent, const std::string& name, const std::string& caption, const void* owner, F press) {
  return Action(parent.transform(), name, caption, owner, std::move(press));
}

}  // namespace engine::build
