// The vehicle parts of a match scene and of a player object: the occupancy table on the match
// object, the vehicle HUD, the vehicle camera the match manager hands to drivers, and the
// player's vx_PlayerCar with the parts it hides and switches off while driving.
#pragma once

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"

class vx_GameManager;
class vx_PlayerCar;

void AddVehicleSceneObjects(engine::Scene& scene, engine::GameObject& matchObject, engine::GameObject& hud,
                            vx_GameManager& manager);

// After the player's movement parts: LocalObjects is the first-person camera holder,
// RemoteObjects the body others see, PlayerScripts the movement controller, the look and the
// kit thrower (a passenger loses only the first).
vx_PlayerCar& AddPlayerCar(engine::GameObject& playerRoot);
