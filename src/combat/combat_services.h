// Achievements and leaderboard entries reported by combat. They go to the game-services bridge
// once the device has one; every report is also kept so that tests and the command line can
// read what a match unlocked.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/device.h"

struct vx_CombatServices {
  static void Achive(const std::string& id);
  static void LeaderBoard(const std::string& id);

  // The bridge's calls, when a game-services client is attached.
  static inline engine::DeviceLocal<std::function<void(const std::string&)>> AchiveSink;
  static inline engine::DeviceLocal<std::function<void(const std::string&)>> LeaderBoardSink;
  // Everything reported on this device, in order.
  static inline engine::DeviceLocal<std::vector<std::string>> Achievements;
  static inline engine::DeviceLocal<std::vector<std::string>> LeaderBoards;
};
