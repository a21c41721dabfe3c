/*
 * Hands a collider's hits on to the bot's health; a box without one counts as dead, belongs to no
 * team and drops its hits.
 */
#include "bots/ai_hit_box.h"

#include "bots/ai_health.h"

bool vx_AIHitBox::isAlive() const { return AI && AI->isAlive(); }

Team vx_AIHitBox::BotTeam() const { return AI ? AI->BotTeam() : Team::None; }

void vx_AIHitBox::DoDamage(int damage, const std::string& wn, engine::Vector3 direction, int viewID, bool fromBot,
                           Team team) {
  vx_AIHealth* health = AI.get();
  if (!health) return;
  // With multi at 2, a head hit of 30 arrives as 60.
  health->GetHit({isHead ? damage * multi : damage, wn, direction, viewID, fromBot, team, isHead, {}});
}
