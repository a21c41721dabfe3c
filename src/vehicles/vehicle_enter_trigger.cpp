/*
 * Passes the local player's entries and exits on to the vehicle manager, where OnEnterDetector may
 * offer the vacant seats and OnExitDetector withdraws the offer. While the Vehicle handle is
 * empty, both events are dropped.
 */
#include "vehicles/vehicle_enter_trigger.h"

#include "platform/engine/game_object.h"
#include "platform/physics/collider.h"
#include "platform/physics/layers.h"
#include "vehicles/vehicle_manager.h"

namespace {
// Only the local player's body is on the player layer.
bool LocalBody(const physics::Collider& other) { return other.gameObject().layer() == physics::kPlayerLayer; }
}  // namespace

void vx_VehicleEnterTrigger::OnTriggerEnter(physics::Collider& other) {
  if (!LocalBody(other)) return;
  if (vx_VehicleManager* vehicle = Vehicle.get()) vehicle->OnEnterDetector();
}

void vx_VehicleEnterTrigger::OnTriggerExit(physics::Collider& other) {
  if (!LocalBody(other)) return;
  if (vx_VehicleManager* vehicle = Vehicle.get()) vehicle->OnExitDetector();
}
