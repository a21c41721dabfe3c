// The result screen of a single match drawn on the engine's UI widgets: the panel's ten texts
// and a "Lobby" button that leaves the room, shown while the result screen is. It reads the
// match's result component (vx_GameFinish) each frame, as the HUD model's widgets are drawn.
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/object.h"

class vx_GameFinish;

class vx_ResultPanel : public engine::Behaviour {
 public:
  void Awake() override;
  void LateUpdate() override;

 private:
  engine::Handle<engine::GameObject> canvas_, panel_;
};

// Adds the panel to a loaded scene that has a result screen (nothing otherwise).
void AttachResultPanel();
