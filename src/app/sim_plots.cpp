/*
 * Draws the results of a run as PNG files with cairo. DrawSimPlots makes the folder, calls
 * WinRates, Distances and TimesToKill, then groups the located kills by map and calls HeatMap for
 * each group; the first failure ends the work and leaves the files already written. Bars and boxes
 * come from the finished SimFigures, while histograms and heat maps go back to the single kills. A
 * plot first works out its size from the data, then draws on its own Canvas and ends with Save.
 * The context holds one current colour and Text changes it, so shapes must set theirs after a
 * label.
 */
#include "app/sim_plots.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include "app/match_runner.h"
#include "match/game_data.h"
#include "platform/engine/device.h"
#include "platform/map/map_loader.h"

namespace {

// Red, green and blue from 0 to 1, as cairo takes them; the bars and the legend share these so
// that they match.
constexpr double kDelta[] = {0.20, 0.45, 0.85};
constexpr double kRecon[] = {0.85, 0.30, 0.25};

// One PNG surface with a white background and the helpers the plots share.
class Canvas {
 public:
  // The surface must exist before the context made from it. Members are initialised in the order
  // of their declaration, so surface_ has to stay declared above cr_.
  Canvas(int width, int height)
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)), cr_(cairo_create(surface_)) {
    cairo_set_source_rgb(cr_, 1, 1, 1);
    cairo_paint(cr_);
    cairo_select_font_face(cr_, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  }
  // The context draws on the surface, so it goes first.
  ~Canvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  // A copy would hold the same two pointers, and both destructors would free them.
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  cairo_t* cr() { return cr_; }

  // y is the baseline of the letters, not their top. Centring moves the start left by half the
  // measured width, so the size has to be set before the text is measured. The dark text colour
  // stays current afterwards.
  void Text(double x, double y, const std::string& text, double size = 12, bool centred = false) {
    cairo_set_font_size(cr_, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr_, text.c_str(), &extents);
    cairo_move_to(cr_, centred ? x - extents.width / 2 : x, y);
    cairo_set_source_rgb(cr_, 0.1, 0.1, 0.1);
    cairo_show_text(cr_, text.c_str());
  }
  void Colour(const double (&rgb)[3], double alpha = 1) { cairo_set_source_rgba(cr_, rgb[0], rgb[1], rgb[2], alpha); }
  // Writes the pixels drawn so far; the surface stays usable, and an error is reported with the
  // path.
  vx::Result<void> Save(const std::filesystem::path& path) {
    if (cairo_surface_write_to_png(surface_, path.c_str()) != CAIRO_STATUS_SUCCESS)
      return vx::Fail("cannot write " + path.string());
    return {};
  }

 private:
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

std::string Fixed(double value, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", digits, value);
  return text;
}

vx::Result<void> WinRates(const std::filesystem::path& path, const SimFigures& figures) {
  // With no team games there is still one empty group, which keeps the axis and the legend on a
  // canvas of the smallest width. Four maps give 120 + 4 * 110 = 560 pixels, while three would
  // give 450 and are raised to 480.
  const int groups = std::max<int>(1, figures.maps.size());
  Canvas canvas(std::max(480, 120 + groups * 110), 360);
  cairo_t* cr = canvas.cr();
  canvas.Text(20, 24, "Win rate by map and side (team games, 95% intervals)", 15);
  // The vertical scale is 240 pixels for 100%, measured upwards from y = 300. A rate of 0.5 is
  // therefore a bar 120 pixels tall whose top lies at y = 180.
  const double left = 60, bottom = 300, height = 240;
  cairo_set_line_width(cr, 1);
  for (int tick = 0; tick <= 4; ++tick) {
    const double y = bottom - height * tick / 4;
    // Set again for each line, because the tick label drawn below leaves the text colour behind.
    cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
    cairo_move_to(cr, left, y);
    cairo_line_to(cr, left + groups * 110, y);
    cairo_stroke(cr);
    canvas.Text(20, y + 4, std::to_string(tick * 25) + "%", 10);
  }
  for (int i = 0; i < static_cast<int>(figures.maps.size()); ++i) {
    const SideFigures& map = figures.maps[i];
    // A group takes 110 pixels: two bars of 34 with a gap of 6, then space. The second map starts
    // at 60 + 15 + 110 = 185, with its bars at 185 and 225. The pair is 74 wide, hence the + 37
    // that centres the labels under it.
    const double x = left + 15 + i * 110;
    const Interval* sides[] = {&map.deltaWins, &map.reconWins};
    for (int side = 0; side < 2; ++side) {
      const Interval& rate = *sides[side];
      const double bx = x + side * 40;
      canvas.Colour(side == 0 ? kDelta : kRecon);
      cairo_rectangle(cr, bx, bottom - height * rate.value, 34, height * rate.value);
      cairo_fill(cr);
      cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
      // The interval is a thin line down the middle of the 34 pixel bar, from the low to the high
      // end. It is drawn after the fill, which would otherwise hide its lower half.
      cairo_move_to(cr, bx + 17, bottom - height * rate.low);
      cairo_line_to(cr, bx + 17, bottom - height * rate.high);
      cairo_stroke(cr);
    }
    canvas.Text(x + 37, bottom + 16, map.name, 11, true);
    canvas.Text(x + 37, bottom + 30, std::to_string(map.matches) + " matches", 9, true);
  }
  // The legend is placed back from the right end of the grid lines, so it moves with the number of
  // maps, and it sits above the 100% line at y = 60.
  canvas.Colour(kDelta);
  cairo_rectangle(cr, left + groups * 110 - 150, 36, 12, 12);
  cairo_fill(cr);
  canvas.Text(left + groups * 110 - 134, 47, "Delta", 11);
  canvas.Colour(kRecon);
  cairo_rectangle(cr, left + groups * 110 - 80, 36, 12, 12);
  cairo_fill(cr);
  canvas.Text(left + groups * 110 - 64, 47, "Recon", 11);
  return canvas.Save(path);
}

// Small multiples: one histogram of kill distances per weapon.
vx::Result<void> Distances(const std::filesystem::path& path, const SimFigures& figures,
                           const std::vector<SimMatch>& matches) {
  std::map<std::string, std::vector<double>> byWeapon;
  // Starting at 1 keeps the division by longest below valid when there are no distances or all of
  // them are 0.
  double longest = 1;
  for (const SimMatch& match : matches)
    for (const SimKill& kill : match.kills)
      if (kill.distance) {
        byWeapon[kill.weapon].push_back(*kill.distance);
        longest = std::max(longest, static_cast<double>(*kill.distance));
      }
  // Rounds up to whole rows of three: 7 weapons give (7 + 2) / 3 = 3 rows. No weapons still count
  // as one cell, so the canvas has room.
  const int count = std::max<int>(1, byWeapon.size()), columns = 3, rows = (count + columns - 1) / columns;
  const double cellW = 260, cellH = 150;
  Canvas canvas(static_cast<int>(columns * cellW + 20), static_cast<int>(rows * cellH + 50));
  cairo_t* cr = canvas.cr();
  canvas.Text(20, 24, "Kill distance per weapon (metres, 0 to " + Fixed(longest, 0) + ")", 15);
  constexpr int kBins = 20;
  int i = 0;
  // The order of the cells follows figures.weapons, not the alphabetical order of byWeapon. A
  // weapon without measured distances is passed over before i advances, so it leaves no gap in the
  // grid.
  for (const KillFigures& weapon : figures.weapons) {
    auto found = byWeapon.find(weapon.name);
    if (found == byWeapon.end()) continue;
    const double x0 = 20 + (i % columns) * cellW, y0 = 40 + (i / columns) * cellH;
    int bins[kBins] = {};
    // All weapons share one distance scale, so their cells can be compared sideways. With longest
    // = 100 a kill at 37 falls in bin 7; the longest kill itself works out to 20 and is held in
    // the last bin, 19.
    for (double d : found->second) ++bins[std::min(kBins - 1, static_cast<int>(d / longest * kBins))];
    // Heights are relative to the weapon's own fullest bin, which reaches 100 pixels. They show
    // the shape of its distribution, and the count in the title shows its weight.
    const int tallest = std::max(1, *std::max_element(bins, bins + kBins));
    cairo_set_source_rgb(cr, 0.35, 0.35, 0.45);
    for (int b = 0; b < kBins; ++b) {
      const double h = (cellH - 50) * bins[b] / tallest;
      // The bars gather in one path that the single fill after the loop paints. A bar's step is
      // 230 / 20 = 11.5 pixels, one of which is left as a gap.
      cairo_rectangle(cr, x0 + b * (cellW - 30) / kBins, y0 + cellH - 30 - h, (cellW - 30) / kBins - 1, h);
    }
    cairo_fill(cr);
    canvas.Text(x0, y0 + 14, weapon.name + " (" + std::to_string(found->second.size()) + " kills)", 11);
    ++i;
  }
  return canvas.Save(path);
}

// Box plots of the time to kill per weapon: quartiles, median and its interval.
vx::Result<void> TimesToKill(const std::filesystem::path& path, const SimFigures& figures) {
  // Points into figures.weapons, which outlives this call, and keeps its order. Weapons without a
  // measured time get no row.
  std::vector<const KillFigures*> shown;
  double longest = 0.5;
  for (const KillFigures& weapon : figures.weapons)
    if (weapon.timeToKill.count) {
      shown.push_back(&weapon);
      // The axis ends 20% past the largest upper quartile, so every box fits. The floor of 0.5
      // seconds keeps the scale from shrinking to nothing.
      longest = std::max(longest, weapon.timeToKill.q3 * 1.2);
    }
  const double left = 130, width = 460, rowH = 28;
  Canvas canvas(static_cast<int>(left + width + 40), static_cast<int>(70 + std::max<size_t>(1, shown.size()) * rowH));
  cairo_t* cr = canvas.cr();
  canvas.Text(20, 24, "Time to kill per weapon (seconds from the first hit; box: quartiles)", 15);
  // Seconds to pixels, held at the right end of the axis. The interval of a median from few kills
  // can reach beyond the upper quartile and so beyond the axis; it is then cut off there instead
  // of running out of the picture.
  const auto X = [&](double seconds) { return left + width * std::min(seconds, longest) / longest; };
  for (int tick = 0; tick <= 4; ++tick) canvas.Text(X(longest * tick / 4) - 8, 50, Fixed(longest * tick / 4, 1), 10);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const Spread& t = shown[i]->timeToKill;
    const double y = 62 + i * rowH;
    canvas.Text(20, y + 15, shown[i]->name, 11);
    cairo_set_source_rgb(cr, 0.75, 0.8, 0.9);
    // At least one pixel wide, so that a weapon whose quartiles are equal still shows a box.
    cairo_rectangle(cr, X(t.q1), y + 4, std::max(1.0, X(t.q3) - X(t.q1)), rowH - 8);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_set_line_width(cr, 2);
    cairo_move_to(cr, X(t.median.value), y + 2);
    cairo_line_to(cr, X(t.median.value), y + rowH - 2);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 1);
    cairo_move_to(cr, X(t.median.low), y + rowH / 2);
    cairo_line_to(cr, X(t.median.high), y + rowH / 2);
    cairo_stroke(cr);
  }
  return canvas.Save(path);
}

// Death density over the map's plan, drawn on its boxes seen from above (with a device current).
vx::Result<void> HeatMap(const std::filesystem::path& path, const std::string& mapName,
                         const std::vector<const SimKill*>& deaths) {
  // The map file goes by the scene's real name when the catalogue knows the map, else by the name
  // the match gave.
  std::string scene = mapName;
  if (const vx_GameData* data = vx_GameData::Instance())
    if (const SceneInfo* info = FindCatalogueScene(*data, mapName)) scene = info->RealSceneName;
  // A map that does not load is no error here: the plan is then left out and the deaths alone set
  // the bounds.
  auto loaded = map::LoadMapFile(map::MapPath(scene));
  // The bounds start as a small square around the origin, so neither side can have length 0 when
  // it divides below.
  double minX = -1, maxX = 1, minZ = -1, maxZ = 1;
  const auto widen = [&](double x, double z) {
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minZ = std::min(minZ, z);
    maxZ = std::max(maxZ, z);
  };
  if (loaded)
    for (const map::Box& box : loaded->boxes)
      widen(box.pose.position.x - box.size.x / 2, box.pose.position.z - box.size.z / 2),
          widen(box.pose.position.x + box.size.x / 2, box.pose.position.z + box.size.z / 2);
  // Deaths outside the boxes widen the plan too. The caller must pass kills that have both x and
  // z, since they are read here without a test.
  for (const SimKill* kill : deaths) widen(*kill->x, *kill->z);
  // One scale for both directions keeps the map's proportions. A plan of 100 by 50 gets 5.6 pixels
  // per unit and is drawn 560 by 280.
  const double size = 560, scale = size / std::max(maxX - minX, maxZ - minZ);
  const double planW = (maxX - minX) * scale, planH = (maxZ - minZ) * scale;
  Canvas canvas(static_cast<int>(planW + 40), static_cast<int>(planH + 80));
  cairo_t* cr = canvas.cr();
  canvas.Text(20, 24, "Deaths on " + mapName + " (" + std::to_string(deaths.size()) + "), seen from above", 15);
  // z grows upwards on the plan while cairo's y grows downwards, so z is measured from maxZ. The
  // offsets 20 and 50 leave the margin and the title free, and the cells below use the same ones.
  const auto toScreen = [&](double x, double z, double& sx, double& sy) {
    sx = 20 + (x - minX) * scale;
    sy = 50 + (maxZ - z) * scale;
  };
  if (loaded)
    for (const map::Box& box : loaded->boxes) {
      // A box over more than 80% of the plan would paint nearly the whole picture grey and hide
      // the walls.
      if (box.size.x * box.size.z > 0.8 * (maxX - minX) * (maxZ - minZ)) continue;  // the ground
      double sx, sy;
      toScreen(box.pose.position.x, box.pose.position.z, sx, sy);
      // The origin moves to the box's centre and turns there, so the rectangle can be given around
      // 0, 0. Restoring afterwards keeps one box's turn from adding to the next.
      cairo_save(cr);
      cairo_translate(cr, sx, sy);
      cairo_rotate(cr, box.pose.rotation.y * M_PI / 180);
      cairo_rectangle(cr, -box.size.x * scale / 2, -box.size.z * scale / 2, box.size.x * scale, box.size.z * scale);
      cairo_set_source_rgb(cr, 0.8, 0.8, 0.8);
      cairo_fill(cr);
      cairo_restore(cr);
    }
  constexpr int kCells = 40;
  std::vector<int> cells(kCells * kCells);
  for (const SimKill* kill : deaths) {
    // The same directions as toScreen, so row 0 is at the top. A death exactly on the far edge
    // works out to 40 and is clamped to cell 39.
    const int cx = std::clamp(static_cast<int>((*kill->x - minX) / (maxX - minX) * kCells), 0, kCells - 1);
    const int cz = std::clamp(static_cast<int>((maxZ - *kill->z) / (maxZ - minZ) * kCells), 0, kCells - 1);
    ++cells[cz * kCells + cx];
  }
  const int most = std::max(1, *std::max_element(cells.begin(), cells.end()));
  const double cellW = (maxX - minX) * scale / kCells, cellH = (maxZ - minZ) * scale / kCells;
  for (int cz = 0; cz < kCells; ++cz)
    for (int cx = 0; cx < kCells; ++cx) {
      const int n = cells[cz * kCells + cx];
      if (!n) continue;
      // The square root lifts sparse cells so they stay visible: 1 death where the fullest cell
      // has 25 gives 0.2 instead of 0.04. That is a yellowish orange at opacity 0.37, and the
      // fullest cell is red at 0.85.
      const double heat = std::sqrt(static_cast<double>(n) / most);
      cairo_set_source_rgba(cr, 1, 1 - heat, 0, 0.25 + 0.6 * heat);
      cairo_rectangle(cr, 20 + cx * cellW, 50 + cz * cellH, cellW, cellH);
      cairo_fill(cr);
    }
  canvas.Text(20, planH + 70,
              "grey: walls and cover; yellow to red: more deaths (most in one cell: " + std::to_string(most) + ")", 10);
  return canvas.Save(path);
}

std::string FileName(std::string name) {
  // Letters and digits stay and the rest becomes an underscore, so "Map-1 b" gives "Map_1_b". The
  // cast matters because isalnum is undefined for negative char values.
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

}  // namespace

vx::Result<void> DrawSimPlots(const std::string& dir, const SimFigures& figures, const std::vector<SimMatch>& matches) {
  std::error_code ec;
  // A folder that exists already is not an error.
  std::filesystem::create_directories(dir, ec);
  if (ec) return vx::Fail("cannot make " + dir + ": " + ec.message());
  const std::filesystem::path folder(dir);
  if (auto done = WinRates(folder / "win_rate_by_map.png", figures); !done) return done;
  if (auto done = Distances(folder / "kill_distance.png", figures, matches); !done) return done;
  if (auto done = TimesToKill(folder / "time_to_kill.png", figures); !done) return done;
  // Holds pointers into matches, which must stay unchanged until the heat maps are drawn. Kills
  // without a position are left out, and a map with none that are located gets no file.
  std::map<std::string, std::vector<const SimKill*>> deaths;
  for (const SimMatch& match : matches)
    for (const SimKill& kill : match.kills)
      if (kill.x && kill.z) deaths[match.map].push_back(&kill);
  // The catalogue and the maps are read on one device for every heat map.
  engine::Device device;
  // Declared after the device, so the scope ends before the device is destroyed.
  engine::DeviceScope scope(device);
  for (const auto& [map, list] : deaths)
    if (auto done = HeatMap(folder / ("deaths_" + FileName(map) + ".png"), map, list); !done) return done;
  return {};
}
