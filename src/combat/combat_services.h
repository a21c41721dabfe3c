// Achievements and leaderboard entries reported by combat. They go to the game-services bridge;
// every report is also kept so that tests and the command line can read what a match unlocked.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/device.h"

struct vx_CombatServices {
  static void Achive(const std::string& id);
  static void LeaderBoard(const std::string& id);

  // Everything reported on this device, in order.
  static inline engine::DeviceLocal<std::vector<std::string>> Achievements;
  static inline engine::DeviceLocal<std::vector<std::string>> LeaderBoards;
};
