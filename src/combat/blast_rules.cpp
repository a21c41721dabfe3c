/*
 * Works out whom an explosion reaches and how much it hurts, from its arguments alone.
 */
#include "combat/blast_rules.h"

#include "platform/engine/math.h"

using engine::Mathf;

int BlastFallOff(float explosionDamage, float explosionRadius, float distance) {
  // Turned away before the division below.
  if (explosionRadius <= 0) return 0;
  const int full = Mathf::FloorToInt(explosionDamage);
  // With 50 damage and a radius of 10, a distance of 4 gives 50 × 6 / 10 = 30; a distance of 12
  // gives -10, which is clamped to 0.
  const int value = Mathf::FloorToInt(explosionDamage * (explosionRadius - distance) / explosionRadius);
  return Mathf::Clamp(value, 0, full);
}

bool BlastReaches(const BlastSource& source, const BlastTarget& target) {
  if (source.fromBot) return !source.withTeams || target.team != source.team;
  // Asked before the team test, which would leave the thrower out of a team mode, since he shares
  // his own team.
  if (target.isThrower) return source.selfDamage;
  return !source.withTeams || target.team != source.team;
}

int BlastDamageTo(const BlastSource& source, const BlastTarget& target, float explosionDamage, float explosionRadius,
                  float distance) {
  if (source.withTeams && !(source.selfDamage && target.isThrower) && target.team == source.team) return 0;
  return BlastFallOff(explosionDamage, explosionRadius, distance);
}
