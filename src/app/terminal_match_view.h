// The match seen from above in a terminal: the local player in the middle, turned with his view
// (what he faces is up), the walls and cover of the map around him, the other players (team
// colours; enemies only while in his sight), tracers, grenades, kits, flags and vehicles; under
// it the HUD line (health, weapon and ammunition, round time, scores), the kill feed at the top
// right and, on a key, the scoreboard over the map.
//
// ReadMatchView takes what the current device shows; DrawMatchView draws it into a grid and
// knows nothing of the device, so it is tested and measured on its own.
#pragma once

#include <string>
#include <vector>

#include "app/terminal_grid.h"
#include "match/match_types.h"
#include "platform/engine/math.h"
#include "platform/map/map_data.h"

struct ViewActor {
  std::string name;
  engine::Vector3 position;
  Team team = Team::None;
  bool enemy = false;
  bool alive = true;
};

struct ViewMark {
  enum class Kind { Tracer, Grenade, Kit, Flag, Vehicle } kind = Kind::Kit;
  engine::Vector3 position;
  Team team = Team::None;  // flags
};

struct ScoreRow {
  std::string name, team;
  int kills = 0, deaths = 0, score = 0;
  bool bot = false;
};

struct MatchViewState {
  bool playing = false;  // the local player is alive in the match
  engine::Vector3 self;
  float yaw = 0;  // degrees, 0 facing +z
  Team team = Team::None;
  std::vector<ViewActor> actors;  // everyone drawn but the local player
  std::vector<ViewMark> marks;
  const map::MapData* map = nullptr;
  std::string health, weapon, ammo, time, scores;
  std::string vehicle;            // speed and health while driving, or the hint to get in
  std::vector<std::string> feed;  // the newest last
  bool scoreboard = false;
  std::vector<ScoreRow> rows;
  // Metres per cell across and down; cells are about twice as tall as wide.
  float metresPerColumn = 1.0f, metresPerRow = 2.0f;
};

// What the current device's match shows (map: the map the scene was built from).
MatchViewState ReadMatchView(const map::MapData* map, bool scoreboard);

void DrawMatchView(const MatchViewState& state, TerminalGrid& grid);
