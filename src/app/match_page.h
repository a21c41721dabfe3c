// A recorded match as one self-contained web page (no network, no outside files): a canvas
// that plays the match from above, with play and pause, a time slider, the speed, the kill
// feed beside it and the scoreboard. The page's address may carry "#t=SECONDS" to open paused
// at that moment (for links to a moment, and for tests).
#pragma once

#include <filesystem>

#include "app/match_track.h"
#include "platform/result.h"

// Canvas pixels of the map area, the same transform the picture uses without its margins.
struct PageLayout {
  int width = 0, height = 0;
  double scale = 0, minX = 0, maxZ = 0;
};

vx::Result<PageLayout> WriteMatchPage(const MatchTrack& track, const std::filesystem::path& out);
