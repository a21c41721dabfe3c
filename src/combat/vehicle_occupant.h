// What a player's death needs of the vehicle seat component on the player object: whether the
// player sits in a vehicle (as driver or passenger) and leaving it by death. The vehicle
// component implements it; a player without one never sits in a vehicle.
#pragma once

class vx_VehicleOccupant {
 public:
  virtual ~vx_VehicleOccupant() = default;
  virtual bool isPlayerInsideVehicle() const = 0;
  virtual void DeathExits() = 0;
};
