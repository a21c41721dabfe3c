// The scene's occupancy table: who sits where in every vehicle, one copy per device, written
// only from the driver and passenger events every device receives in the same order (and from
// a player leaving the room), so all copies agree. Entry 0 of a row is the driver, entry k + 1
// passenger seat k. The master client answers seat requests from its copy, and keeps a short
// reservation for each place it granted until the occupant's own event arrives, so that two
// requests for one place answered before that cannot both succeed.
#pragma once

#include <string>
#include <vector>

#include "match/match_types.h"
#include "match/seat_table.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"

class vx_VehicleManager;
class vx_Passenger;

class VehicleStatusCheck final : public engine::Behaviour, public vx_SeatTable {
 public:
  static constexpr int DriverIndex = 0;
  // How long a place granted by the master stays reserved for its taker, in seconds.
  static constexpr float kReservationTime = 3.0f;

  struct PassengerProperties {
    std::string name;  // empty: the place is free
    Team team = Team::None;
  };
  struct VehicleStatus {
    engine::Handle<vx_VehicleManager> vm;
    engine::Handle<vx_Passenger> pas;
    std::vector<PassengerProperties> passengers;  // seats + 1 entries
  };

  static VehicleStatusCheck* Instance();

  // Every vehicle of the map, in row order; rows are built in Awake and for each later AddVehicle.
  std::vector<engine::Handle<vx_VehicleManager>> vehInScene;
  std::vector<VehicleStatus> vehs;

  void Awake() override;
  // A vehicle spawned after the table was created gets its row at the end.
  void AddVehicle(vx_VehicleManager& vehicle);

  void Driver(const vx_VehicleManager& veh, const std::string& dName, Team team);
  void Passenger(const vx_Passenger& pas, const std::string& dName, Team team, int id);
  // The row of a vehicle; null when it has none.
  const VehicleStatus* Status(const vx_VehicleManager& vehicle) const;
  bool IsPassengerOnSeat(const vx_VehicleManager& vehicle, int index) const;
  // The free places of a vehicle for a player whose other team is `otherTeam`; none when an
  // occupant belongs to `otherTeam`.
  std::vector<int> GetEmpty(const vx_VehicleManager& vehicle, Team otherTeam) const;
  // A player left the room: his driver and passenger entries are cleared everywhere.
  void CheckAll(const std::string& dName) override;
  // The first vehicle holding `passengerName` and the entry index; null and -1 when none.
  vx_VehicleManager* GetVehicle(const std::string& passengerName, int& index) const;

  // Master client: whether place `index` of `vehicle` may be granted to `name` of `team`: it is
  // among the free places (GetEmpty) once the places granted earlier to others, whose own
  // events have not arrived yet, count as occupied by them. A grant reserves the place.
  bool MayGrant(const vx_VehicleManager& vehicle, int index, const std::string& name, Team team) const;
  void Reserve(const vx_VehicleManager& vehicle, int index, const std::string& name, Team team);

 private:
  struct Reservation {
    const vx_VehicleManager* vehicle;
    int index;
    std::string name;
    Team team;
    float until;
  };
  VehicleStatus* Row(const vx_VehicleManager& vehicle);
  void AddRow(vx_VehicleManager& vehicle);
  void EndReservation(const vx_VehicleManager& vehicle, int index);

  std::vector<Reservation> reservations_;
};
