// A recorded match drawn from above with cairo, into a PNG: the map's geometry, spawn points,
// flags and vehicles, each player's path in team colours, kills as marks from killer to
// victim, a heat map of deaths, a legend and the scoreboard. With `at`, the picture shows that
// moment: the paths so far, where everyone stands, and the scoreboard then.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app/match_track.h"
#include "platform/result.h"

// Team colours, shared by the picture and the page (0..255).
struct Rgb {
  int r = 0, g = 0, b = 0;
};
Rgb TeamColour(const std::string& team);

// Where the map lies in the picture: pixel = origin + (x, -z) * scale.
struct PictureLayout {
  int width = 0, height = 0;
  double scale = 0;              // pixels per metre
  double minX = 0, maxZ = 0;     // the world point at the map area's top-left corner
  double left = 0, top = 0;      // that corner in pixels
  double PixelX(double x) const { return left + (x - minX) * scale; }
  double PixelY(double z) const { return top + (maxZ - z) * scale; }
};

// The map's area in world metres (geometry, spawns and every path), for the picture and the page.
struct WorldBounds {
  double minX = 0, maxX = 0, minZ = 0, maxZ = 0;
};
WorldBounds MatchBounds(const MatchTrack& track);

// Frees what cairo and the font library keep for the process's lifetime; drawing after it is
// not allowed. Called once at the end, so that nothing is left behind at exit.
void ReleaseDrawingCaches();

vx::Result<PictureLayout> DrawMatchPicture(const MatchTrack& track, std::optional<double> at,
                                           const std::filesystem::path& out);
