// A loading cover that hides itself 2 seconds (real time) after each time it is shown.
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/routine.h"

class HideLoad : public engine::Behaviour {
 public:
  static constexpr float kShowTime = 2.0f;
  void OnEnable() override;

 private:
  engine::Routine HideLater();
};
