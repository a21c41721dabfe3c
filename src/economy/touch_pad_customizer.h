// The customizer screens' touch pad: a drag across the screen turns the model shown. The input
// model's drag (look delta) stands for the followed finger's movement since the last frame.
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/math.h"

class TouchPadCustomizer : public engine::Behaviour {
 public:
  void Update() override;
  // (frame time × Horizontal × sensitivity, frame time × Vertical × sensitivity).
  engine::Vector2 GetInput(float sensitivity) const;

  float Vertical = 0, Horizontal = 0;
  bool pointer = true;  // the pad is pressed: the whole screen is the pad here
};
