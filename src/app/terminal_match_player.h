// A person plays the match at the terminal: while the local device's match is on (a team
// chosen, no result screen), the terminal shows the match from above (curses, redrawn 20 times
// a second, only the cells that changed) and the keys drive the device's input model; before
// and after, and when the person leaves the view with its leave key, the caller shows the
// screen's widgets as lines again.
#pragma once

#include <memory>
#include <string>

#include "app/terminal_grid.h"
#include "app/terminal_keys.h"
#include "platform/map/map_data.h"

class TerminalMatchPlayer {
 public:
  TerminalMatchPlayer();
  ~TerminalMatchPlayer();
  TerminalMatchPlayer(const TerminalMatchPlayer&) = delete;
  TerminalMatchPlayer& operator=(const TerminalMatchPlayer&) = delete;

  // Whether the current device's match wants the view (and the person has not left it).
  bool Wanted() const;
  // One frame on the current device at wall-clock `now` (seconds): reads the keys, feeds the
  // input model, draws when a frame of the view is due. Starts curses on the first call.
  void Frame(double now, float dt);
  // Back to lines (curses ended, keys let go); the view comes back when wanted again.
  void Suspend();
  // The person asked for the view back after leaving it.
  void Resume() { left_ = false; }
  bool active() const { return active_; }

  static constexpr double kDrawInterval = 0.05;

 private:
  void Start();
  void Draw();
  void HandleKey(int code, double now);
  void UseVehicle();
  const map::MapData* MapOfScene();

  bool active_ = false, left_ = false, scoreboard_ = false, help_ = false;
  KeyMap keys_ = KeyMap::Defaults();
  KeyFeeder feeder_;
  TerminalGrid shown_, next_;
  bool cleared_ = true;  // nothing shown yet: draw every cell
  double nextDraw_ = 0;
  std::string mapScene_;
  std::unique_ptr<map::MapData> map_;
};
