// The player bodies the match spawns ("Player1_Assault", "Player1_Recon", "Player1_Enginier"):
// a networked object with the player component the match needs (its team, where a carried
// flag sits, its health). The combat components join these templates later.
#pragma once

#include <string>

#include "match/player_links.h"
#include "platform/engine/component.h"

// The match's view of a player body until the combat components take over: the local copy
// is tagged "Player" and named after the local nickname; other copies are tagged "Remote",
// take their owner's team and announce themselves to the actor registry.
class vx_PlayerBody : public engine::Behaviour, public vx_FlagCarrier, public vx_HealthSource, public vx_SelfDamage {
 public:
  void Start() override;
  void OnEnable() override;
  void OnDestroy() override;

  Team PlayerTeam() const override { return m_Team; }
  engine::Transform* FlagPosition() const override;
  float health() const override { return health_; }
  void Suicide() override { TakeDamage(health_); }
  void TakeDamage(float amount);

  Team m_Team = Team::All;
  bool isLocal = false;

 private:
  float health_ = 100.0f;
};

void RegisterPlayerTemplates();
