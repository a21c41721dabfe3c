// The combat parts of a player template: the damage manager on the root, and under it the
// ragdoll with its hit boxes (head, body, limbs; each with its additive damage bonus and a
// kinematic rigid body that falls when the player dies), and the first-person camera holder
// with the weapon manager and every weapon model of the catalogue.
#pragma once

#include "match/match_types.h"
#include "platform/engine/game_object.h"

class vx_PlayerDamageManager;

vx_PlayerDamageManager& AddPlayerCombat(engine::GameObject& playerRoot, PlayerClass playerClass);
