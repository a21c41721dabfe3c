/*
 * Builds the class menu and turns a button press into a class change. Start creates the panel and
 * binds each button to its index; ChangeClass maps that index to a class through ClassOfButton and
 * passes it to every holder of the current class. LateUpdate makes the panel follow the HUD's
 * MenuVisible flag.
 */
#include "combat/class_selector.h"

#include "economy/class_manager.h"
#include "match/player_properties.h"
#include "match/room_menu.h"
#include "match/ui_references.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/engine/ui.h"

std::optional<PlayerClass> vx_ClassSelector::ClassOfButton(int m_class) {
  if (m_class < 0 || m_class >= static_cast<int>(kButtonClasses.size())) return std::nullopt;
  return kButtonClasses[static_cast<std::size_t>(m_class)];
}

void vx_ClassSelector::Start() {
  vx_UIReferences* hud = vx_UIReferences::Instance();
  engine::GameObject* canvas = hud ? hud->Canvas() : nullptr;
  // Without a canvas menu_ and hud_ stay null, so LateUpdate does nothing and ClassButton returns
  // null.
  if (!canvas) return;
  hud_ = hud;
  engine::GameObject& menu = engine::GameObject::Create("ClassMenu");
  menu_ = &menu;
  menu.transform().SetParent(&canvas->transform(), false);
  menu.AddComponent<engine::Panel>();
  for (std::size_t id = 0; id < kButtonNames.size(); ++id) {
    engine::GameObject& object = engine::GameObject::Create(kButtonNames[id]);
    object.transform().SetParent(&menu.transform(), false);
    engine::Button& button = object.AddComponent<engine::Button>();
    // The index is captured by value and later looked up in kButtonClasses, so both arrays must
    // keep the same order.
    button.onClick.Subscribe(this, [this, id] { ChangeClass(static_cast<int>(id)); });
    buttons_[id] = &button;
  }
}

void vx_ClassSelector::LateUpdate() {
  if (menu_ && hud_ && menu_->activeSelf() != hud_->MenuVisible) menu_->SetActive(hud_->MenuVisible);
}

void vx_ClassSelector::ChangeClass(int m_class) {
  const std::optional<PlayerClass> chosen = ClassOfButton(m_class);
  if (!chosen) return;
  vx_RoomMenu::PlayerClass = *chosen;
  PlayerProperties::SavePlayerClass(*chosen);
  if (vx_UIReferences* hud = vx_UIReferences::Instance()) hud->ClassText = ToString(*chosen);
  vx_ClassManager::Instance().m_Class = *chosen;
}

engine::Button* vx_ClassSelector::ClassButton(int id) const {
  return id >= 0 && id < static_cast<int>(buttons_.size()) ? buttons_[static_cast<std::size_t>(id)].get() : nullptr;
}
