// The crosshair's hit marker, as a headless model: shown for ShowTime seconds when a hit this
// device fired lands on another player. It sits on the HUD object; the scene has one.
#pragma once

#include "foundation/driven_behaviour.h"

class vx_HitMarker : public vx_DrivenBehaviour {
 public:
  // The scene's hit marker; null when the scene has none.
  static vx_HitMarker* Instance();

  void Show();
  void OnUpdate() override;

  float ShowTime = 0.25f;
  bool Visible = false;
  // Hits marked since the scene started.
  int Shown = 0;

 private:
  float remaining_ = 0;
};
