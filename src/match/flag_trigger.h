// A capture zone. Tagged "Team1Flag" or "Team2Flag", it reacts to the other tag (the enemy
// flag): when the local player carries that flag into it, the flag is captured.
#pragma once

#include <string>

#include "platform/engine/component.h"

class FlagTrigger : public engine::Behaviour {
 public:
  static constexpr const char* Team1Tag = "Team1Flag";
  static constexpr const char* Team2Tag = "Team2Flag";

  // "Team1Flag" reacts to "Team2Flag" and back; any other tag to nothing.
  std::string OtherTag() const;
  void OnTriggerEnter(physics::Collider& other) override;
  // An object entered the zone.
  void Enter(engine::GameObject& other);
};
