// One frame of the terminal's match view: the map's walls and cover around the player, 16
// players and a few tracers, grenades and kits, the HUD, the kill feed and (in the second
// case) the scoreboard, drawn into the cell grid the terminal then shows. Measured on the
// largest map of data/maps at 80x24 and 200x60 cells. Target: under 1 ms a frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "app/terminal_match_view.h"
#include "platform/engine/device.h"
#include "platform/map/map_loader.h"

namespace {

const map::MapData& LargestMap() {
  static const map::MapData largest = [] {
    map::MapData best;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(VXFPS_DATA_DIR) + "/maps")) {
      auto loaded = map::LoadMapFile(entry.path());
      if (loaded && loaded->boxes.size() > best.boxes.size()) best = std::move(*loaded);
    }
    return best;
  }();
  return largest;
}

MatchViewState SixteenInView(bool scoreboard) {
  MatchViewState view;
  view.playing = true;
  view.team = Team::Delta;
  view.yaw = 30;
  view.map = &LargestMap();
  for (int i = 0; i < 16; ++i) {
    const float angle = i * 0.39f, distance = 3.0f + i;
    view.actors.push_back({"Player " + std::to_string(i),
                           {distance * std::sin(angle), 0, distance * std::cos(angle)},
                           i % 2 ? Team::Recon : Team::Delta,
                           i % 2 == 1,
                           i != 5});
    view.rows.push_back({"Player " + std::to_string(i), i % 2 ? "Recon" : "Delta", i, 16 - i, 50 * i, false});
  }
  for (int i = 0; i < 12; ++i) view.marks.push_back({ViewMark::Kind::Tracer, {i * 1.5f - 9, 1, 4.0f + i}, Team::None});
  view.marks.push_back({ViewMark::Kind::Grenade, {2, 0.3f, 6}, Team::None});
  view.marks.push_back({ViewMark::Kind::Kit, {-4, 0, 2}, Team::None});
  view.health = "87";
  view.weapon = "AK-47";
  view.ammo = "24/3";
  view.time = "04:12";
  view.scores = "Delta 12 : Recon 9";
  view.feed = {"Player 1 [Killed [AK-47]] Player 2", "Player 3 [HeadShot! [AWP]] Player 4", "BOT Vera [M4A1] Player 6",
               "Player 8 [Killed [Frag Grenade]] BOT Zeno"};
  view.scoreboard = scoreboard;
  return view;
}

void BM_TerminalFrame(benchmark::State& state) {
  engine::Device device;
  engine::DeviceScope scope(device);
  const MatchViewState view = SixteenInView(state.range(2) != 0);
  TerminalGrid grid(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    DrawMatchView(view, grid);
    benchmark::DoNotOptimize(grid.At(0, 0));
  }
  state.counters["boxes"] = static_cast<double>(LargestMap().boxes.size());
}

}  // namespace

BENCHMARK(BM_TerminalFrame)->Args({80, 24, 0})->Args({80, 24, 1})->Args({200, 60, 0})->Unit(benchmark::kMicrosecond);
