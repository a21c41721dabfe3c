// Parks a map's vehicles in the match scene being built: each placement becomes a vehicle of its
// kind, with the placement's seats, under a fixed view id (by placement order, the same on every
// device), and an obstacle that the bots' navigation agents steer around, parked or moving.
#pragma once

#include <vector>

#include "platform/map/map_data.h"

namespace engine {
class Scene;
}

// The vehicles parked (a placement of an unknown kind is logged and skipped).
int SpawnMapVehicles(engine::Scene& scene, const std::vector<map::VehiclePlacement>& placements);
