/*
 * Runs the curses screen of a match and ties keys, input and drawing together. Wanted tells
 * whether the view should show, and Frame does the work: it opens the screen when needed, drains
 * the waiting keys through the key map into the feeder, applies the held actions and redraws at a
 * limited rate. Each picture is built in one grid and compared with a second one that holds what
 * is on the screen. Start and Suspend switch between curses and plain lines, and active_ records
 * which is in force.
 */
#include "app/terminal_match_player.h"

#include <ncurses.h>

#include "app/terminal_match_view.h"
#include "match/game_manager.h"
#include "match/ui_references.h"
#include "platform/engine/scene.h"
#include "platform/map/map_loader.h"
#include "vehicles/vehicle_ui.h"

namespace {

// The curses colour pair of each cell colour.
void InitColours() {
  if (!has_colors()) return;
  start_color();
  use_default_colors();
  const short colours[] = {
      -1,             // Plain
      COLOR_WHITE,    // Wall
      COLOR_YELLOW,   // Cover
      COLOR_GREEN,    // Self
      COLOR_CYAN,     // Delta
      COLOR_RED,      // Recon
      COLOR_MAGENTA,  // Neutral
      COLOR_YELLOW,   // Tracer
      COLOR_RED,      // Grenade
      COLOR_GREEN,    // Kit
      COLOR_BLUE,     // Vehicle
      -1,             // Hud
      COLOR_WHITE,    // Feed
  };
  // Pair numbers start at 1 because pair 0 is the terminal's own and cannot be set here. The list
  // above must keep the order of CellColour; -1 is the terminal's default colour.
  for (int i = 0; i < static_cast<int>(CellColour::Count); ++i) init_pair(static_cast<short>(i + 1), colours[i], -1);
}

attr_t Attributes(CellColour colour) {
  attr_t attributes = has_colors() ? COLOR_PAIR(static_cast<int>(colour) + 1) : A_NORMAL;
  if (colour == CellColour::Self || colour == CellColour::Hud || colour == CellColour::Wall) attributes |= A_BOLD;
  if (colour == CellColour::Hud) attributes |= A_REVERSE;
  return attributes;
}

}  // namespace

TerminalMatchPlayer::TerminalMatchPlayer() = default;

TerminalMatchPlayer::~TerminalMatchPlayer() {
  // After Suspend curses has already been ended.
  if (active_) endwin();
}

bool TerminalMatchPlayer::Wanted() const {
  if (left_) return false;
  const vx_GameManager* manager = vx_GameManager::Instance();
  const vx_UIReferences* hud = vx_UIReferences::Instance();
  return manager && hud && !hud->MenuVisible && !hud->FinalPanelVisible && !hud->PauseMenuVisible;
}

void TerminalMatchPlayer::Start() {
  if (active_) return;
  // newterm returns null when it fails, where initscr would end the program.
  if (!stdscr) {
    // No terminal curses can drive (no TERM, a dumb one): the widget lines stay.
    if (!newterm(nullptr, stdout, stdin)) {
      // Makes Wanted false, so that opening the screen is not tried again until Resume.
      left_ = true;
      return;
    }
  } else {
    refresh();  // back from Suspend
  }
  cbreak();
  noecho();
  // nodelay makes getch return ERR instead of waiting, which ends the key loop in Frame. keypad
  // turns the escape sequences of arrows and function keys into the single codes KeyName expects.
  nodelay(stdscr, TRUE);
  keypad(stdscr, TRUE);
  curs_set(0);
  InitColours();
  // Read at each start, so that a map stored while the view was suspended takes effect.
  keys_ = KeyMap::Stored();
  active_ = true;
  cleared_ = true;
  nextDraw_ = 0;
}

void TerminalMatchPlayer::Suspend() {
  if (!active_) return;
  feeder_.Release();
  endwin();
  active_ = false;
}

const map::MapData* TerminalMatchPlayer::MapOfScene() {
  const std::string scene = engine::ActiveScene().name();
  // A failed load is remembered as null too, so the file is not tried again until the scene's name
  // changes.
  if (scene != mapScene_) {
    mapScene_ = scene;
    auto loaded = map::LoadMapFile(map::MapPath(scene));
    map_ = loaded ? std::make_unique<map::MapData>(std::move(*loaded)) : nullptr;
  }
  return map_.get();
}

void TerminalMatchPlayer::HandleKey(int code, double now) {
  if (code == KEY_RESIZE) {
    cleared_ = true;
    return;
  }
  const auto action = keys_.ActionOf(KeyName(code));
  if (!action) return;
  const auto leftOver = feeder_.Press(*action, now);
  if (!leftOver) return;
  switch (*leftOver) {
    case KeyAction::Scoreboard:
      scoreboard_ = !scoreboard_;
      break;
    case KeyAction::Help:
      help_ = !help_;
      break;
    case KeyAction::Leave:
      // Only marks the wish; Frame suspends once the waiting keys are read.
      left_ = true;
      break;
    case KeyAction::Vehicle:
      UseVehicle();
      break;
    default:
      break;
  }
}

// The vehicle key presses what the vehicle HUD offers: out of the vehicle when in one, else
// into the first free place of the one at hand (the driver's seat first).
void TerminalMatchPlayer::UseVehicle() {
  vx_VehicleUI* ui = vx_VehicleUI::Instance();
  if (!ui) return;
  if (ui->exitShown()) {
    ui->OnExitClick();
    return;
  }
  for (int place = 0; place < vx_VehicleUI::kMaxPlaces; ++place)
    if (ui->enterButtonShown(place)) {
      ui->OnEnterClick(place);
      return;
    }
}

void TerminalMatchPlayer::Frame(double now, float dt) {
  Start();
  if (!active_) return;
  for (int code = getch(); code != ERR; code = getch()) HandleKey(code, now);
  if (left_) {
    Suspend();
    return;
  }
  feeder_.Apply(now, dt);
  if (now >= nextDraw_) {
    // Counted from now and not from the last due time, so a slow frame is not followed by a burst
    // of redraws.
    nextDraw_ = now + kDrawInterval;
    Draw();
  }
}

void TerminalMatchPlayer::Draw() {
  int rows = 0, columns = 0;
  getmaxyx(stdscr, rows, columns);
  if (rows != next_.height() || columns != next_.width()) {
    next_.Resize(columns, rows);
    shown_.Resize(columns, rows);
    cleared_ = true;
  }
  DrawMatchView(ReadMatchView(MapOfScene(), scoreboard_), next_);
  if (help_) {
    const std::string keys = "keys: " + keys_.Describe() + "  (? closes)";
    for (int i = 0; i * columns < static_cast<int>(keys.size()) && i < rows - 1; ++i)
      next_.Text(0, rows - 2 - i, keys.substr(i * columns, columns), CellColour::Hud);
  }
  // Makes the refresh below repaint the whole terminal, whose contents may no longer be what
  // curses last wrote.
  if (cleared_) clearok(stdscr, TRUE);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < columns; ++x) {
      const Cell& cell = next_.At(x, y);
      if (!cleared_ && cell == shown_.At(x, y)) continue;
      attrset(Attributes(cell.colour));
      // Goes through unsigned char, as a negative char would spread its sign into the attribute
      // bits of chtype.
      mvaddch(y, x, static_cast<chtype>(static_cast<unsigned char>(cell.glyph)));
    }
  attrset(A_NORMAL);
  // shown_ now holds what is on the screen. next_ gets the older picture, which DrawMatchView
  // clears before drawing.
  std::swap(shown_, next_);
  cleared_ = false;
  refresh();
}
