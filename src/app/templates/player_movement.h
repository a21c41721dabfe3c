// The movement and network parts of a player template: the local/remote set-up, the movement
// controller on the character body, the state stream with the remote body (its animator and one
// third-person model per catalogue weapon), the weapon relay, the weapon bob, the pick-up ray and
// the kit thrower. The movement values come from data/templates/PlayerMovement.json.
#pragma once

#include "platform/engine/game_object.h"

// Adds the parts to `playerRoot`, after its character body, flag holder and (when present)
// combat parts: the camera holder and weapon manager are found by name and wired in.
void AddPlayerMovement(engine::GameObject& playerRoot);
