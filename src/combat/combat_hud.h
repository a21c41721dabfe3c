// The player's own HUD parts that movement and pick-ups drive, as a headless model: the stand or
// crouch icon, the ladder's jump-off button and the weapon pick-up prompt.
#pragma once

#include <string>

#include "platform/engine/component.h"
#include "platform/engine/object.h"

class vx_GunPickUp;

class vx_CombatHud : public engine::Behaviour {
 public:
  // The scene's HUD, cached; null when the scene has none.
  static vx_CombatHud* Instance();

  // Shows or hides the weapon prompt and remembers the pick-up its button takes.
  void SetPickUp(bool show, int id, vx_GunPickUp* gun, bool equiped);
  // The prompt's pick-up button: takes the remembered pick-up.
  void OnPickUpButton();

  std::string PlayerStateIcon;
  bool JumpLadderVisible = false;
  bool PickUpVisible = false;
  std::string PickUpText;
  std::string PickUpIcon;
  engine::Handle<vx_GunPickUp> CurrentPickUp;
};
