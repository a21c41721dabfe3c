/*
 * Appends each reported id to the device's list, repeats included, then passes it to
 * StringsForPlayerPrefs.
 */
#include "combat/combat_services.h"

#include "services/strings_for_player_prefs.h"

void vx_CombatServices::Achive(const std::string& id) {
  Achievements->push_back(id);
  StringsForPlayerPrefs::Achive(id);
}

void vx_CombatServices::LeaderBoard(const std::string& id) {
  LeaderBoards->push_back(id);
  StringsForPlayerPrefs::LeaderBoard(id);
}
