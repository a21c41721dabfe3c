// The in-match class selector: the four class buttons of the in-match menu. A choice becomes the
// match's current class, is saved as the player's class and shown on the HUD, and becomes the
// loadout manager's class, so that the next spawn uses it; the stored "ClassID" of the class
// screen is not written. The component sits on the HUD object and puts its "ClassMenu" panel,
// with the buttons "Assault" (0), "Engineer" (1), "Recon" (2) and "Support" (3), on the HUD's
// canvas.
#pragma once

#include <array>
#include <optional>

#include "match/match_types.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace engine {
class Button;
class GameObject;
}
class vx_UIReferences;

class vx_ClassSelector : public engine::Behaviour {
 public:
  // Button order of the menu.
  static constexpr std::array<PlayerClass, 4> kButtonClasses = {PlayerClass::Assault, PlayerClass::Engineer,
                                                                PlayerClass::Recon, PlayerClass::Support};
  static constexpr std::array<const char*, 4> kButtonNames = {"Assault", "Engineer", "Recon", "Support"};

  // The class of a button, none for a value outside 0..3.
  static std::optional<PlayerClass> ClassOfButton(int m_class);

  void Start() override;
  // The class menu shows with the in-match menu.
  void LateUpdate() override;

  // A class button: any other value keeps the current class.
  void ChangeClass(int m_class);

  // The class button `id` (null before Start or outside 0..3).
  engine::Button* ClassButton(int id) const;

 private:
  std::array<engine::Handle<engine::Button>, 4> buttons_;
  engine::Handle<engine::GameObject> menu_;
  engine::Handle<vx_UIReferences> hud_;
};
