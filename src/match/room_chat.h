// The in-room chat as a headless model: the latest lines, oldest first, at most MaxLines.
#pragma once

#include <deque>
#include <string>

#include "platform/engine/component.h"

class vx_RoomChat : public engine::Behaviour {
 public:
  static vx_RoomChat* Instance();

  // Appends a line, dropping the oldest ones beyond MaxLines.
  void AddLine(const std::string& line);

  std::size_t MaxLines = 7;
  std::deque<std::string> Lines;
};
