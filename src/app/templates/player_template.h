// The player bodies the match spawns ("Player1_Assault", "Player1_Recon", "Player1_Enginier"):
// a networked object with the player component the match needs (its team, where a carried
// flag sits, its health), the combat parts (health, hit boxes, camera and weapons) and the
// movement and network parts (controller, look, state stream, remote body).
#pragma once

#include <string>

#include "match/player_links.h"
#include "platform/engine/component.h"

// The match's view of a player body: the local copy is on the "Player" layer; every copy takes
// its owner's name and team at once, carries a taken flag and reports its health (the player
// settings tag the copies and announce remote ones to the actor registry).
class vx_PlayerBody : public engine::Behaviour, public vx_FlagCarrier, public vx_HealthSource, public vx_SelfDamage {
 public:
  void Start() override;
  void OnEnable() override;

  Team PlayerTeam() const override { return m_Team; }
  engine::Transform* FlagPosition() const override;
  // The damage manager's health when the body has one (0 once it died); a body without one, or
  // one whose match-side health ran out first (TakeDamage), reports its own.
  float health() const override;
  void Suicide() override;
  void TakeDamage(float amount);

  Team m_Team = Team::All;
  bool isLocal = false;

 private:
  float health_ = 100.0f;
};

void RegisterPlayerTemplates();
