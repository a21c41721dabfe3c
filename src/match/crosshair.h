// The crosshair of the HUD: shown while the local player plays.
#pragma once

#include "platform/engine/component.h"

class vx_Crosshair : public engine::Behaviour {
 public:
  static vx_Crosshair* Instance();
  void Show(bool show) { visible = show; }
  // The movement controller reports crouching (the crosshair draws tighter).
  void OnCrouch(bool crouched) { isCrouching = crouched; }
  bool visible = false;
  bool isCrouching = false;
};
