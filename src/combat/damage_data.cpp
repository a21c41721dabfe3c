/*
 * Maps causes to names and wire integers to causes, with Player as the fallback both ways.
 */
#include "combat/damage_data.h"

const char* ToString(DamageCause cause) {
  switch (cause) {
    case DamageCause::Player: return "Player";
    case DamageCause::Bot: return "Bot";
    case DamageCause::Explosion: return "Explosion";
    case DamageCause::FallDamage: return "FallDamage";
    case DamageCause::Self: return "Self";
    case DamageCause::Map: return "Map";
    case DamageCause::Fire: return "Fire";
  }
  return "Player";
}

DamageCause DamageCauseFromInt(int value) {
  switch (value) {
    // 0, 1 and 3 to 7 keep their meaning; 2, -1 or 8 become Player.
    case 0: case 1: case 3: case 4: case 5: case 6: case 7: return static_cast<DamageCause>(value);
    default: return DamageCause::Player;
  }
}
