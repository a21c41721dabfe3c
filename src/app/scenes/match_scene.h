// Builds a match scene: the match object (a scene view with a fixed id carrying the match
// manager, the room callbacks relay, the room settings, the room menu and the round clock),
// the HUD model, the room camera, and the spawn points, flags and capture zones of the map.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/scene.h"
#include "platform/map/map_data.h"

struct MatchSceneIds {
  // Fixed view ids of the scene's networked objects, the same on every device.
  static constexpr int MatchObject = 1;
  static constexpr int DeltaFlag = 2;
  static constexpr int ReconFlag = 3;
};

// Puts the match objects of `map`'s placements into `scene` (its static geometry is the map
// loader's).
void BuildMatchScene(engine::Scene& scene, const map::MapData& map);

// Registers a scene named `sceneName` that builds the match objects of `map` when it loads.
void RegisterMatchScene(engine::SceneManager& scenes, const std::string& sceneName, map::MapData map);
