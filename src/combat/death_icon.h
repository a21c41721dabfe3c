// The marker a team-mate's death leaves where he fell: an object of the "deathicon" pool that
// shows an icon at a size for some seconds and then goes back to the pool (inactive).
#pragma once

#include <string>

#include "platform/engine/component.h"

class vx_DeathIcon : public engine::Behaviour {
 public:
  void Show(const std::string& icon, float showTime, float size);

  std::string Icon;
  float Size = 0;
  bool Visible = false;
};
