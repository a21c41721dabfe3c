// A recorded match gathered for drawing: the map, every player's path (positions sampled
// through the replay), the kills with where killer and victim stood, the round ends and the
// scoreboards. Filled by playing the recording through the replay's spectator device.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/replay_runner.h"
#include "platform/map/map_data.h"

struct TrackPoint {
  float time = 0;
  engine::Vector3 position;
  float health = 0;
  bool alive = true;
  std::string weapon;
};

struct TrackedPlayer {
  std::string name, team;
  bool bot = false;
  std::vector<TrackPoint> points;  // in time order
};

struct TrackedKill {
  KillLine line;
  std::optional<engine::Vector3> killer, victim;  // where they stood (unknown for a name not seen)
  std::string killerTeam;
};

struct MatchTrack {
  RoomSummary room;
  map::MapData map;
  float duration = 0;  // seconds into the room at the recording's end
  std::vector<TrackedPlayer> players;  // by name
  std::vector<TrackedKill> kills;
  std::vector<RoundEnd> roundEnds;
  std::vector<std::pair<float, MatchSummary>> scoreboards;  // as they stood, every few seconds
  MatchSummary final;
  std::string notice;  // a cut-off recording's notice
};

// Plays `file` as fast as possible and gathers it, sampling every `every` seconds; with `until`
// it stops there. 0 when gathered, 1 with `error` set when the recording cannot be played.
int GatherTrack(const std::filesystem::path& file, double every, std::optional<double> until, MatchTrack& track,
                std::string& error);
