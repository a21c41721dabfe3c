// The player bodies the match spawns ("Player1_Assault", "Player1_Recon", "Player1_Enginier"):
// a networked object with the player component the match needs (its team, where a carried
// flag sits, its health), the combat parts (health, hit boxes, camera and weapons) and the
// movement and network parts (controller, look, state stream, remote body).
#pragma once

#include <string>

#include "match/player_links.h"
#include "platform/engine/component.h"

// The match's view of a player body. It keeps no state of its own: the team and whether this
// copy is the local player are the player settings' (resolved as the body appears, so that
// calls replayed to a late joiner see them), the health and the life are the damage
// manager's. The local copy is on the "Player" layer.
class vx_PlayerBody : public engine::Behaviour, public vx_FlagCarrier, public vx_HealthSource, public vx_SelfDamage {
 public:
  void Start() override;

  Team PlayerTeam() const override;
  engine::Transform* FlagPosition() const override;
  // The damage manager's health, 0 once it died.
  float health() const override;
  void Suicide() override;
  void GiveUp() override;
};

void RegisterPlayerTemplates();
