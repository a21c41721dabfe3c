// The plots of a tuning run, drawn with cairo as PNG files: win rate by map and side, kill
// distance per weapon, time to kill per weapon, and a death heat map over each map's plan.
#pragma once

#include <string>
#include <vector>

#include "app/sim_statistics.h"
#include "platform/result.h"

vx::Result<void> DrawSimPlots(const std::string& dir, const SimFigures& figures, const std::vector<SimMatch>& matches);
