/*
 * Keeps the player's car in a per-device handle, so each device has its own entry and a destroyed
 * car reads as null.
 */
#include "platform/vehicle/vehicle_registry.h"

#include "platform/engine/device.h"
#include "platform/engine/object.h"
#include "platform/vehicle/car_controller.h"

namespace vehicle {

namespace {
engine::DeviceLocal<engine::Handle<CarController>> playerCar;
}

void VehicleRegistry::RegisterPlayerVehicle(CarController* car) { playerCar = engine::Handle<CarController>(car); }

CarController* VehicleRegistry::playerVehicle() { return playerCar.get().get(); }

}  // namespace vehicle
