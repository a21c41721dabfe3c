// The arithmetic of an explosion, apart from its component: the linear fall-off of its damage
// and which players it reaches, with and without teams, for a player's or a bot's blast.
#pragma once

#include "match/match_types.h"

// clamp(⌊damage × (radius − distance) ÷ radius⌋, 0, ⌊damage⌋): full damage at the centre, 0 at
// the radius and beyond.
int BlastFallOff(float explosionDamage, float explosionRadius, float distance);

struct BlastSource {
  bool withTeams = true;
  bool fromBot = false;
  // The thrower's team (the local player's for a player's blast, the bot's for a bot's).
  Team team = Team::All;
  bool selfDamage = true;  // the catalogue's SelfGrenadeDamage
};

struct BlastTarget {
  Team team = Team::All;
  bool isThrower = false;  // the local player, who threw a player's grenade
};

// Whether a player in range is listed: the thrower only with self damage; with teams only
// players of another team than the thrower's (a bot's blast: than the bot's).
bool BlastReaches(const BlastSource& source, const BlastTarget& target);

// The damage a listed player takes: in a team mode a team-mate of the thrower takes none (the
// thrower himself does with self damage); everyone else the fall-off.
int BlastDamageTo(const BlastSource& source, const BlastTarget& target, float explosionDamage, float explosionRadius,
                  float distance);
