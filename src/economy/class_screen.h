// The class screen's widgets: the class buttons and title, one button per slot showing the
// weapon in it (pressing it opens the slot's weapon list), the weapon list (locked entries not
// interactable, with their lock text), the skins with the advertisement button for a locked
// one, and the buttons to the weapon customizer and back. The screen shows what the class
// screen's model holds and sends presses to it.
#pragma once

#include <array>
#include <string>

#include "economy/class_customize.h"
#include "platform/engine/component.h"
#include "platform/engine/ui.h"

class vx_ClassScreen : public engine::Behaviour {
 public:
  engine::Handle<vx_ClassCustomize> Model;
  engine::Handle<engine::Text> ClassText;
  std::array<engine::Handle<engine::Text>, vx_ClassCustomize::kSlots> SlotTexts;
  engine::Handle<engine::Transform> WeaponList, SkinList;
  engine::Handle<engine::GameObject> AdButton;

  void Update() override;

 private:
  void BuildWeaponRows(vx_ClassCustomize& model);
  void BuildSkinRows(vx_ClassCustomize& model);
  std::string shownWeapons_ = "-", shownSkins_ = "-";
};

// The class screen (its model and widgets) as a canvas of the active scene.
vx_ClassScreen& BuildClassScreen(const std::string& sceneToReturn);
