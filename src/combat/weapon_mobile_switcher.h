// The phone's weapon button: "Next" and "Previous" on the HUD canvas switch the local player's
// weapon (the inventory's SwitchNext / SwitchPrevious) and the icon shows the weapon then
// selected. At each local spawn the button binds to the new player's weapon manager and shows
// its current weapon's icon. The component sits on its own scene object and puts its
// "WeaponSwitcher" panel (buttons "Next" and "Previous", image "GunIcon") on the HUD's canvas.
#pragma once

#include <string>

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace engine {
class Button;
class GameObject;
class Image;
}  // namespace engine
class vx_GunManager;

class vx_WeaponMobileSwitcher : public engine::Behaviour {
 public:
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

  // The two halves of the button.
  void SwitchNext();
  void SwitchPrevious();
  // Binds to the local player's weapon manager and shows its current weapon.
  void OnLocalPlayerSpawn();

  engine::Button* NextButton() const { return next_.get(); }
  engine::Button* PreviousButton() const { return previous_.get(); }
  // The icon on show ("" before a weapon is known).
  const std::string& GunIcon() const { return gunIcon_; }

 private:
  vx_GunManager* Weapons() const { return weapons_.get(); }
  void ShowIconOfSlot(int slot);

  engine::Handle<vx_GunManager> weapons_;
  engine::Handle<engine::Button> next_, previous_;
  engine::Handle<engine::Image> icon_;
  std::string gunIcon_;
};
