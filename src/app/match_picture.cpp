/*
 * Draws a recorded match as one PNG image with cairo: the map from above on the left, a legend and
 * scoreboard on the right. MatchBounds, which the web page uses too, gives the world rectangle,
 * and one scale maps its x and z to pixels. DrawMatchPicture paints in layers, later ones over
 * earlier ones: ground and geometry, deaths, paths, kills, spawns, flags, vehicles, players and
 * the panel. The cairo context carries colour, line width, dashes and the current path from one
 * step to the next, so the order of calls matters within a step as well.
 */
#include "app/match_picture.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "recording/recording.h"

namespace {

constexpr int kMapPixels = 1000;  // the longer side of the map area
constexpr int kMargin = 30;
constexpr int kPanelWidth = 380;  // legend and scoreboard, right of the map

struct Corners {
  engine::Vector3 p[4];
};

// A box's or ramp's footprint from above.
Corners Footprint(const map::Pose& pose, engine::Vector3 size) {
  const engine::Quaternion q = pose.quaternion();
  Corners c;
  const float hx = size.x / 2, hz = size.z / 2;
  const engine::Vector3 local[4] = {{-hx, 0, -hz}, {hx, 0, -hz}, {hx, 0, hz}, {-hx, 0, hz}};
  for (int i = 0; i < 4; ++i) c.p[i] = pose.position + q * local[i];
  return c;
}

void SetColour(cairo_t* cr, Rgb c, double alpha = 1) { cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, alpha); }

// The point of a path at `time`: its last sample at or before it, unless the player had left.
const TrackPoint* At(const TrackedPlayer& player, double time) {
  const TrackPoint* found = nullptr;
  for (const TrackPoint& p : player.points) {
    // Stopping here relies on samples in ascending time order. The tolerance keeps a sample that
    // misses the asked moment by mere rounding.
    if (p.time > time + 1e-3) break;
    found = &p;
  }
  // A last sample more than a second old means that the player has left: with the last one at 9.5,
  // time 10.2 still finds it and 10.6 gives null.
  return found && time - found->time <= 1.0 ? found : nullptr;
}

// Uses the colour the caller has set; (x, y) is the left end of the text's baseline, not its top
// corner.
void Text(cairo_t* cr, double x, double y, const std::string& text, double size = 13, bool bold = false) {
  cairo_select_font_face(cr, "monospace", CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_move_to(cr, x, y);
  cairo_show_text(cr, text.c_str());
}

}  // namespace

// The web page takes its team colours from here as well, so a change shows in both outputs.
Rgb TeamColour(const std::string& team) {
  if (team == "Delta") return {40, 110, 230};
  if (team == "Recon") return {225, 50, 40};
  return {40, 170, 70};  // free for all
}

// No cairo object may be alive when this runs; DrawMatchPicture releases its own before it
// returns. Cairo goes first because its font caches hold fontconfig objects, which FcFini then
// frees.
void ReleaseDrawingCaches() {
  cairo_debug_reset_static_data();
  FcFini();
}

WorldBounds MatchBounds(const MatchTrack& track) {
  // Starts inverted, so that the first point added sets all four limits. If it is still inverted
  // after the loops there was no point at all, and a square of 100 by 100 takes its place.
  WorldBounds b{1e9, -1e9, 1e9, -1e9};
  const auto add = [&](engine::Vector3 p) {
    b.minX = std::min(b.minX, double(p.x)), b.maxX = std::max(b.maxX, double(p.x));
    b.minZ = std::min(b.minZ, double(p.z)), b.maxZ = std::max(b.maxZ, double(p.z));
  };
  for (const map::Box& box : track.map.boxes)
    for (const auto& p : Footprint(box.pose, box.size).p) add(p);
  for (const map::Ramp& ramp : track.map.ramps)
    for (const auto& p : Footprint(ramp.pose, ramp.size).p) add(p);
  for (const auto& team : track.map.teamSpawns)
    for (const auto& s : team.points) add(s.pose.position);
  // Paths count too, so a player who went beyond the geometry still lands on the map.
  for (const auto& player : track.players)
    for (const auto& p : player.points) add(p.position);
  if (b.minX > b.maxX) b = {-50, 50, -50, 50};
  // Widening each axis by 4 also keeps the callers' division for the scale away from zero when all
  // points coincide.
  const double pad = 2;
  return {b.minX - pad, b.maxX + pad, b.minZ - pad, b.maxZ + pad};
}

vx::Result<PictureLayout> DrawMatchPicture(const MatchTrack& track, std::optional<double> at,
                                           const std::filesystem::path& out) {
  const WorldBounds bounds = MatchBounds(track);
  PictureLayout layout;
  layout.scale = kMapPixels / std::max(bounds.maxX - bounds.minX, bounds.maxZ - bounds.minZ);
  layout.minX = bounds.minX, layout.maxZ = bounds.maxZ;
  layout.left = kMargin, layout.top = kMargin;
  const int mapW = static_cast<int>(std::ceil((bounds.maxX - bounds.minX) * layout.scale));
  const int mapH = static_cast<int>(std::ceil((bounds.maxZ - bounds.minZ) * layout.scale));
  layout.width = kMargin * 2 + mapW + kPanelWidth;
  // A flat map 300 pixels high would give 360, too little for the panel: with 16 players the last
  // scoreboard row sits at 451.
  layout.height = std::max(kMargin * 2 + mapH, 700);
  const double until = at ? *at : track.duration;

  // Smart pointers free both on an early return. The context is declared second and so destroyed
  // first, before the surface it draws on.
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, layout.width, layout.height), cairo_surface_destroy);
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> context(cairo_create(surface.get()), cairo_destroy);
  cairo_t* cr = context.get();
  // Cairo hands back an error object instead of null, so this one test also catches a surface that
  // could not be created.
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) return vx::Fail("cannot draw: " + std::string(cairo_status_to_string(cairo_status(cr))));
  const auto px = [&](engine::Vector3 p) { return std::pair(layout.PixelX(p.x), layout.PixelY(p.z)); };

  // Ground and geometry: lower boxes first, darker the higher they reach.
  cairo_set_source_rgb(cr, 0.96, 0.96, 0.94);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.88, 0.88, 0.85);
  cairo_rectangle(cr, layout.left, layout.top, mapW, mapH);
  cairo_fill(cr);
  struct Shape {
    Corners corners;
    float top;
  };
  std::vector<Shape> shapes;
  for (const map::Box& box : track.map.boxes) shapes.push_back({Footprint(box.pose, box.size), box.pose.position.y + box.size.y / 2});
  for (const map::Ramp& ramp : track.map.ramps) shapes.push_back({Footprint(ramp.pose, ramp.size), ramp.pose.position.y + ramp.size.y / 2});
  std::stable_sort(shapes.begin(), shapes.end(), [](const Shape& a, const Shape& b) { return a.top < b.top; });
  for (const Shape& s : shapes) {
    const double shade = std::clamp(0.82 - s.top * 0.05, 0.35, 0.82);
    cairo_set_source_rgb(cr, shade, shade, shade * 0.97);
    for (int i = 0; i < 4; ++i) {
      auto [x, y] = px(s.corners.p[i]);
      i == 0 ? cairo_move_to(cr, x, y) : cairo_line_to(cr, x, y);
    }
    cairo_close_path(cr);
    // Keeps the path, so that the stroke below can outline the same polygon.
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0.2, 0.2, 0.2, 0.5);
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);
  }

  // Heat map of deaths: soft red discs that add up where many fell.
  for (const TrackedKill& kill : track.kills) {
    if (kill.line.time > until + 1e-3 || !kill.victim) continue;
    auto [x, y] = px(*kill.victim);
    const double radius = 4 * layout.scale;
    cairo_pattern_t* heat = cairo_pattern_create_radial(x, y, 0, x, y, radius);
    // Opacity falls from 0.45 at the centre to 0 at the rim. Two deaths on one spot add up to 1 -
    // 0.55 * 0.55, about 0.70.
    cairo_pattern_add_color_stop_rgba(heat, 0, 1, 0.55, 0, 0.45);
    cairo_pattern_add_color_stop_rgba(heat, 1, 1, 0.2, 0, 0);
    cairo_set_source(cr, heat);
    cairo_arc(cr, x, y, radius, 0, 2 * M_PI);
    cairo_fill(cr);
    // The context holds its own reference to the pattern while it is the source, so this gives up
    // just the local one.
    cairo_pattern_destroy(heat);
  }

  // Paths, thin and see-through so that crossings stay readable.
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  for (const TrackedPlayer& player : track.players) {
    SetColour(cr, TeamColour(player.team), player.bot ? 0.45 : 0.75);
    cairo_set_line_width(cr, player.bot ? 1.2 : 2.0);
    // Whether the previous sample was alive. `last` has no useful value before the first sample,
    // which is why the jump test asks `drawing` first.
    bool drawing = false;
    engine::Vector3 last;
    for (const TrackPoint& p : player.points) {
      if (p.time > until + 1e-3) break;
      auto [x, y] = px(p.position);
      // A respawn is a jump, not a walk: the path breaks there.
      const bool jump = drawing && (p.position - last).magnitude() > 8;
      // Stroking ends the line so far and clears the path, so a new start has to be set. Positions
      // 0, 3 and 20 along one axis give a line from 0 to 3 and a new start at 20, as 17 exceeds 8;
      // a dead sample breaks the path in the same way.
      if (!drawing || jump || !p.alive) {
        cairo_stroke(cr);
        cairo_move_to(cr, x, y);
      } else {
        cairo_line_to(cr, x, y);
      }
      drawing = p.alive;
      last = p.position;
    }
    cairo_stroke(cr);
  }

  // Kills: a line from the killer to the victim in the killer's colour, a cross on the victim.
  for (const TrackedKill& kill : track.kills) {
    if (kill.line.time > until + 1e-3 || !kill.victim) continue;
    auto [vx, vy] = px(*kill.victim);
    const Rgb colour = TeamColour(kill.killerTeam);
    // When killer and victim have the same name, or the killer's position is unknown, the cross is
    // drawn without a line.
    if (kill.killer && kill.line.killer != kill.line.killed) {
      auto [kx, ky] = px(*kill.killer);
      SetColour(cr, colour, 0.8);
      cairo_set_line_width(cr, 1.0);
      const double dashes[] = {4, 3};
      cairo_set_dash(cr, dashes, 2, 0);
      cairo_move_to(cr, kx, ky);
      cairo_line_to(cr, vx, vy);
      cairo_stroke(cr);
      // Dashes stay set in the context; without this reset the cross and the outlines after it
      // would be dashed too.
      cairo_set_dash(cr, nullptr, 0, 0);
    }
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_set_line_width(cr, 2);
    cairo_move_to(cr, vx - 4, vy - 4), cairo_line_to(cr, vx + 4, vy + 4);
    cairo_move_to(cr, vx - 4, vy + 4), cairo_line_to(cr, vx + 4, vy - 4);
    cairo_stroke(cr);
  }

  // Spawn points (rings in their team's colour), flags, vehicles.
  for (const map::TeamSpawns& team : track.map.teamSpawns) {
    for (const map::SpawnPoint& spawn : team.points) {
      auto [x, y] = px(spawn.pose.position);
      SetColour(cr, TeamColour(team.team));
      cairo_set_line_width(cr, 2);
      cairo_arc(cr, x, y, 7, 0, 2 * M_PI);
      cairo_stroke(cr);
    }
  }
  // The map's flags are in play in capture the flag only.
  for (const map::Flag& flag : track.room.mode == "CTF" ? track.map.flags : std::vector<map::Flag>{}) {
    auto [x, y] = px(flag.pose.position);
    SetColour(cr, TeamColour(flag.team));
    // The pole's foot marks the flag's position. The sizes are in pixels, so the symbol does not
    // grow with the map's scale.
    cairo_move_to(cr, x, y), cairo_line_to(cr, x, y - 16), cairo_line_to(cr, x + 11, y - 12), cairo_line_to(cr, x, y - 8);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1.5);
    cairo_move_to(cr, x, y), cairo_line_to(cr, x, y - 16);
    cairo_stroke(cr);
  }
  for (const map::VehiclePlacement& vehicle : track.map.vehicles) {
    // Each vehicle gets the same footprint whatever its type, 2.2 by 4.5 in world units, turned
    // with its pose.
    const Corners c = Footprint(vehicle.pose, {2.2f, 1.5f, 4.5f});
    cairo_set_source_rgb(cr, 0.35, 0.3, 0.15);
    for (int i = 0; i < 4; ++i) {
      auto [x, y] = px(c.p[i]);
      i == 0 ? cairo_move_to(cr, x, y) : cairo_line_to(cr, x, y);
    }
    cairo_close_path(cr);
    cairo_fill(cr);
  }

  // Where each player started (a filled disc), and with `at` where each stands (disc and name).
  for (const TrackedPlayer& player : track.players) {
    // front() needs at least one sample, and a player who joined after the shown moment has no
    // place in the picture yet.
    if (player.points.empty() || player.points.front().time > until + 1e-3) continue;
    auto [x, y] = px(player.points.front().position);
    SetColour(cr, TeamColour(player.team));
    cairo_arc(cr, x, y, 5, 0, 2 * M_PI);
    cairo_fill(cr);
    if (!at) continue;
    const TrackPoint* now = At(player, *at);
    if (!now) continue;
    auto [nx, ny] = px(now->position);
    SetColour(cr, TeamColour(player.team));
    cairo_arc(cr, nx, ny, 7, 0, 2 * M_PI);
    now->alive ? cairo_fill(cr) : cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.05, 0.05, 0.05);
    Text(cr, nx + 9, ny + 4, player.name, 11);
  }

  // The panel: title, legend, scoreboard.
  const double panelX = layout.left + mapW + kMargin;
  // The baseline of the next panel line. Each part below moves it down by the height it used, and
  // `legend` does so through its reference capture.
  double y = kMargin + 10;
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  Text(cr, panelX, y, track.room.name, 16, true);
  y += 20;
  Text(cr, panelX, y, track.room.map + ", " + track.room.mode + ", " +
                          (at ? "at " + recording::FormatTime(*at) : "whole match " + recording::FormatTime(track.duration)), 12);
  y += 28;
  // The symbol is centred slightly above the baseline, level with the text. The text colour is set
  // after it because the symbol changes the source.
  const auto legend = [&](const std::string& label, auto&& symbol) {
    symbol(panelX + 8, y - 4);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    Text(cr, panelX + 24, y, label, 12);
    y += 18;
  };
  for (const char* team : {"Delta", "Recon"}) {
    legend(std::string(team) + " path, start disc, spawn ring", [&](double x, double yy) {
      SetColour(cr, TeamColour(team));
      cairo_set_line_width(cr, 2.5);
      cairo_move_to(cr, x - 7, yy), cairo_line_to(cr, x + 7, yy);
      cairo_stroke(cr);
    });
  }
  legend("kill: killer - - - victim X", [&](double x, double yy) {
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_set_line_width(cr, 2);
    cairo_move_to(cr, x - 4, yy - 4), cairo_line_to(cr, x + 4, yy + 4);
    cairo_move_to(cr, x - 4, yy + 4), cairo_line_to(cr, x + 4, yy - 4);
    cairo_stroke(cr);
  });
  legend("deaths (heat)", [&](double x, double yy) {
    cairo_set_source_rgba(cr, 1, 0.45, 0, 0.6);
    cairo_arc(cr, x, yy, 6, 0, 2 * M_PI);
    cairo_fill(cr);
  });
  legend("flag, vehicle, wall (darker: higher)", [&](double x, double yy) {
    cairo_set_source_rgb(cr, 0.45, 0.45, 0.44);
    cairo_rectangle(cr, x - 6, yy - 5, 12, 10);
    cairo_fill(cr);
  });
  y += 14;
  // Points into `track`, so no scoreboard is copied. With `at`, each board that is early enough
  // replaces the one before, which relies on their time order.
  const MatchSummary* board = &track.final;
  if (at) {
    for (const auto& [time, summary] : track.scoreboards)
      if (time <= *at + 1e-3) board = &summary;
  }
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  Text(cr, panelX, y, "SCOREBOARD", 13, true);
  y += 18;
  char row[128];
  std::snprintf(row, sizeof row, "%-16s %5s %6s %6s", "NAME", "KILLS", "DEATHS", "SCORE");
  Text(cr, panelX, y, row, 11, true);
  y += 16;
  for (const ScoreLine& line : board->scoreboard) {
    SetColour(cr, TeamColour(line.team));
    cairo_rectangle(cr, panelX - 10, y - 9, 6, 10);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    // The format both pads and cuts the name to 16 bytes, so that the numbers stay under their
    // headings whatever its length.
    std::snprintf(row, sizeof row, "%-16.16s %5d %6d %6d", line.name.c_str(), line.kills, line.deaths, line.score);
    Text(cr, panelX, y, row, 11);
    y += 15;
  }
  // As on the web page, a first team score implies a second, which is read without a test.
  if (board->team1Score) {
    y += 6;
    Text(cr, panelX, y, "Delta " + std::to_string(*board->team1Score) + " : Recon " + std::to_string(*board->team2Score), 13, true);
  }

  // Completes pending drawing before the surface's pixels are read for the file.
  cairo_surface_flush(surface.get());
  const cairo_status_t written = cairo_surface_write_to_png(surface.get(), out.c_str());
  if (written != CAIRO_STATUS_SUCCESS)
    return vx::Fail("cannot write " + out.string() + ": " + cairo_status_to_string(written));
  return layout;
}
