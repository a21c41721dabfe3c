// The name above a bot's head: the bot's name, drawn as a team-mate's tag for bots of the
// local player's team, otherwise as an enemy's, which the room menu may hide.
#pragma once

#include <string>

#include "platform/engine/component.h"

class vx_AINameTag : public engine::Behaviour {
 public:
  void SetName(const std::string& name) { Text = name; }
  void SetTeamMate(bool teamMate) { isTeamMate = teamMate; }
  void SetVisible(bool visible) { Visible = visible; }

  std::string Text;
  bool isTeamMate = false;
  bool Visible = true;
};
