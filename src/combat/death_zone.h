// A map volume that kills the local player who stays inside it: entering starts a countdown on
// the kill-zone panel, leaving stops it, and at zero the local player commits suicide.
#pragma once

#include <string>

#include "platform/engine/component.h"

class vx_DeathZone : public engine::Behaviour {
 public:
  void OnTriggerEnter(physics::Collider& other) override;
  void OnTriggerExit(physics::Collider& other) override;

  int TimeToDeath = 5;
  std::string CustomMessage = "Return to the battle area";
  int CountDown = 5;
  bool mOn = false;
  // The kill-zone panel.
  bool KillZoneVisible = false;
  std::string KillZoneText;

 private:
  void regressive();
  void RefreshText();
};
