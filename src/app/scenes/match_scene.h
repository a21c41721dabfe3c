// Builds a match scene from a map: the map's static world (colliders and navigation mesh), the
// update dispatcher, the match object (a scene view with a fixed id carrying the room callbacks
// relay, the match manager, the room settings, the room menu, the round clock, the in-room chat
// and the kick vote), the HUD model with the kick-vote window, the kill feed, the room camera,
// the spawn points, the flags and capture zones of the map's placements (in capture the flag
// only), and the combat objects (weapon pool, kits, weapon pick-ups, kit call-in, ladders, jump
// pads, death zones, damage areas).
#pragma once

#include <string>
#include <vector>

#include "platform/engine/scene.h"
#include "platform/map/map_data.h"

struct MatchSceneIds {
  // Fixed view ids of the scene's networked objects, the same on every device (the kill feed
  // keeps its own, vx_KillFeed::kViewId).
  static constexpr int MatchObject = 1;
  static constexpr int DeltaFlag = 20;
  static constexpr int ReconFlag = 21;
};

// Puts `map` and the match objects of its placements into `scene`. False (logged) when the
// map's static world cannot be built.
bool BuildMatchScene(engine::Scene& scene, const map::MapData& map);

// Registers a scene named `sceneName` that builds `map` when it loads, and the player templates.
void RegisterMatchScene(engine::SceneManager& scenes, const std::string& sceneName, map::MapData map);

// Loads data/maps/<scene>.json for every scene of the catalogue (the room's "LevelName") and
// registers it. Returns the scenes whose map could not be read (each logged with its fault).
std::vector<std::string> RegisterMatchScenes(engine::SceneManager& scenes);
