// Plays a recording back through the game itself: a spectator device loads the room's map,
// joins the recorded room through its ordinary network client (fed by the recording), and
// every player is a remote copy made by the same network views, transform views and RPCs as in
// a live match. What the spectator sees is handed to a MatchObserver, as a match's is.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/match_runner.h"
#include "platform/engine/math.h"
#include "platform/map/map_data.h"

struct ReplayOptions {
  std::filesystem::path file;
  std::optional<double> at;  // seconds into the room: stop there and read the moment
  double speed = 0;          // times real time; 0: as fast as possible
  double sampleEvery = 0;    // seconds between OnSample moments (and one after each kill); 0: none
  engine::LogLevel logLevel = engine::LogLevel::Error;
};

// One player (human or bot copy) at a moment of the replay.
struct PlayerMoment {
  std::string name, team;
  engine::Vector3 position;
  float health = 0;
  std::string weapon;  // empty: none shown
  bool alive = true;
};

struct ReplayMoment {
  float time = 0;  // seconds into the room
  MatchSummary scoreboard;
  std::vector<PlayerMoment> players;
};

class ReplayObserver : public MatchObserver {
 public:
  // A readable recording that is incomplete: why, before anything else.
  virtual void OnNotice(const std::string& notice) = 0;
  // With --at: the moment asked for.
  virtual void OnMoment(const ReplayMoment& moment) = 0;
  // The map the spectator loaded, before the match starts.
  virtual void OnMap(const map::MapData& map) { (void)map; }
  // With sampleEvery: the moment now and then, and in the frame of each kill-feed line.
  virtual void OnSample(const ReplayMoment& moment) { (void)moment; }
};

// 0 when played to its end (or to --at); 1 with `error` set when the file is no recording or
// cannot be played (another format version, a damaged header, a map this build lacks).
int RunReplay(const ReplayOptions& options, ReplayObserver& observer, std::string& error);
