#include "combat/combat_services.h"

void vx_CombatServices::Achive(const std::string& id) {
  Achievements->push_back(id);
  if (auto& sink = AchiveSink.get()) sink(id);
}

void vx_CombatServices::LeaderBoard(const std::string& id) {
  LeaderBoards->push_back(id);
  if (auto& sink = LeaderBoardSink.get()) sink(id);
}
