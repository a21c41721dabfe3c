#include "vehicles/map_vehicles.h"

#include <algorithm>
#include <string>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/nav/nav_mesh_obstacle.h"
#include "vehicles/vehicle_collision.h"
#include "vehicles/vehicle_kind.h"
#include "vehicles/vehicle_manager.h"

namespace {

VehicleSeatKind SeatOf(const map::Seat& placed, VehicleSeatKind seat) {
  seat.position = placed.position;
  seat.exitPoint = placed.exitPoint;
  return seat;
}

// The kind with the placement's seats: its driver seat, and as many passenger seats as the
// placement lists (names and rotations from the kind where it has the seat).
VehicleKind WithPlacedSeats(VehicleKind kind, const map::VehiclePlacement& placement) {
  kind.driver = SeatOf(placement.driver, kind.driver);
  std::vector<VehicleSeatKind> seats;
  for (std::size_t k = 0; k < placement.passengers.size(); ++k) {
    VehicleSeatKind seat = k < kind.passengers.size() ? kind.passengers[k] : VehicleSeatKind{};
    if (seat.name.empty()) seat.name = "Seat" + std::to_string(k + 1);
    seats.push_back(SeatOf(placement.passengers[k], seat));
  }
  kind.passengers = std::move(seats);
  return kind;
}

}  // namespace

int SpawnMapVehicles(engine::Scene& scene, const std::vector<map::VehiclePlacement>& placements) {
  int parked = 0;
  for (std::size_t i = 0; i < placements.size(); ++i) {
    const map::VehiclePlacement& placement = placements[i];
    const int viewId = VehicleViewIds::kFirstViewId + static_cast<int>(i);
    const std::optional<VehicleKind> kind = LoadVehicleKind(placement.type);
    if (!kind) {
      engine::Debug::LogError("The map's vehicle " + std::to_string(i) + " has an unknown kind \"" + placement.type + "\"");
      continue;
    }
    vx_VehicleManager* vehicle =
        SpawnVehicle(scene, WithPlacedSeats(*kind, placement), placement.pose.position, placement.pose.quaternion(), viewId);
    if (!vehicle) continue;
    engine::GameObject& object = vehicle->gameObject();
    object.AddComponent<vx_VehicleCollision>();
    // Bots keep off it: a circle over the body's longer side.
    object.AddComponent<nav::NavMeshObstacle>().SetRadius(std::max(kind->bodySize.x, kind->bodySize.z) / 2);
    ++parked;
  }
  return parked;
}
