// The kit's registry of the vehicle the local player drives (one per device).
#pragma once

namespace vehicle {

class CarController;

struct VehicleRegistry {
  static void RegisterPlayerVehicle(CarController* car);
  // The player's vehicle, or null (also once it has been destroyed).
  static CarController* playerVehicle();
};

}  // namespace vehicle
