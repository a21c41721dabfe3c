/*
 * Holds the occupancy rows and answers questions about them by linear search. Driver and Passenger
 * overwrite one entry and end the reservation for that place, while CheckAll clears entries and
 * reservations by player name. Granting takes two calls in order: MayGrant judges the row with the
 * pending reservations laid over it, then Reserve records the granted place. Reservations live
 * beside the rows and are never written into them.
 */
#include "vehicles/vehicle_status_check.h"

#include <algorithm>

#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "vehicles/passenger.h"
#include "vehicles/vehicle_manager.h"

namespace {
const engine::CachedFind<VehicleStatusCheck> cachedInstance{true};
}  // namespace

VehicleStatusCheck* VehicleStatusCheck::Instance() { return cachedInstance.get(); }

// Rows for the vehicles listed in vehInScene come first and in that order; the scene search then
// appends the others, and AddVehicle skips those that already have a row. Clearing vehs drops no
// vehicle that called AddVehicle earlier, because that call also put it in vehInScene.
void VehicleStatusCheck::Awake() {
  vehs.clear();
  for (const auto& vehicle : vehInScene)
    if (vx_VehicleManager* vm = vehicle.get()) AddRow(*vm);
  // Vehicles that woke before the table (each adds itself when it wakes after it).
  for (vx_VehicleManager* vm : engine::FindObjectsOfType<vx_VehicleManager>(true)) AddVehicle(*vm);
}

// Calling this again for the same vehicle changes nothing, so its occupants are kept.
void VehicleStatusCheck::AddVehicle(vx_VehicleManager& vehicle) {
  if (Row(vehicle)) return;
  vehInScene.emplace_back(&vehicle);
  AddRow(vehicle);
}

// The row length is fixed here from the current seat count: three seats give four entries, and a
// vehicle without a passenger component gets the driver's entry alone. The driver's entry
// therefore always exists, and the later range checks go by this length.
void VehicleStatusCheck::AddRow(vx_VehicleManager& vehicle) {
  vx_Passenger* pas = vehicle.GetComponent<vx_Passenger>();
  const int seats = pas ? pas->seatCount() : 0;
  vehs.push_back({&vehicle, pas, std::vector<PassengerProperties>(static_cast<size_t>(seats) + 1)});
}

VehicleStatusCheck::VehicleStatus* VehicleStatusCheck::Row(const vx_VehicleManager& vehicle) {
  for (VehicleStatus& row : vehs)
    if (row.vm.get() == &vehicle) return &row;
  return nullptr;
}

const VehicleStatusCheck::VehicleStatus* VehicleStatusCheck::Status(const vx_VehicleManager& vehicle) const {
  // Row modifies nothing, so the cast only lets the const and non-const lookups share one search.
  return const_cast<VehicleStatusCheck*>(this)->Row(vehicle);
}

// An empty dName frees the place, since an empty name is the only mark of a free entry. The
// reservation ends in either case, because the entry now shows the real state.
void VehicleStatusCheck::Driver(const vx_VehicleManager& veh, const std::string& dName, Team team) {
  VehicleStatus* row = Row(veh);
  if (!row) return;
  row->passengers[DriverIndex] = PassengerProperties{dName, team};
  EndReservation(veh, DriverIndex);
}

void VehicleStatusCheck::Passenger(const vx_Passenger& pas, const std::string& dName, Team team, int id) {
  for (VehicleStatus& row : vehs) {
    if (row.pas.get() != &pas) continue;
    const int index = id + 1;
    // Seat 2 is entry 3. Without the test for a negative id, -1 would become entry 0 and overwrite
    // the driver.
    if (id < 0 || index >= static_cast<int>(row.passengers.size())) return;
    row.passengers[static_cast<size_t>(index)] = PassengerProperties{dName, team};
    if (const vx_VehicleManager* vm = row.vm.get()) EndReservation(*vm, index);
    return;
  }
}

bool VehicleStatusCheck::IsPassengerOnSeat(const vx_VehicleManager& vehicle, int index) const {
  const VehicleStatus* row = Status(vehicle);
  if (!row || index < 0 || index >= static_cast<int>(row->passengers.size())) return false;
  return !row->passengers[static_cast<size_t>(index)].name.empty();
}

// With entries free, teammate, free the result is 0 and 2. If entry 2 held an enemy instead, the
// already collected 0 is dropped and the result is empty, the same answer as for a vehicle without
// a row.
std::vector<int> VehicleStatusCheck::GetEmpty(const vx_VehicleManager& vehicle, Team otherTeam) const {
  std::vector<int> empty;
  const VehicleStatus* row = Status(vehicle);
  if (!row) return empty;
  for (size_t i = 0; i < row->passengers.size(); ++i) {
    const PassengerProperties& entry = row->passengers[i];
    if (entry.name.empty()) {
      empty.push_back(static_cast<int>(i));
    } else if (entry.team == otherTeam) {
      return {};  // nobody may enter a vehicle in which an enemy sits
    }
  }
  return empty;
}

void VehicleStatusCheck::CheckAll(const std::string& dName) {
  // An empty name would match every free entry and trigger the removal calls for places nobody
  // holds.
  if (dName.empty()) return;
  for (VehicleStatus& row : vehs) {
    if (row.passengers[DriverIndex].name == dName) {
      if (vx_VehicleManager* vm = row.vm.get()) vm->RemovePlayer();
      row.passengers[DriverIndex] = PassengerProperties{};
    }
    for (size_t j = 1; j < row.passengers.size(); ++j) {
      if (row.passengers[j].name != dName) continue;
      if (vx_Passenger* pas = row.pas.get()) pas->RemovePassengers(static_cast<int>(j) - 1);
      row.passengers[j] = PassengerProperties{};
    }
  }
  // A granted place whose taker has left must not stay blocked until its reservation expires.
  std::erase_if(reservations_, [&](const Reservation& r) { return r.name == dName; });
}

// Free entries have an empty name, so an empty passengerName would match the first free place;
// pass a real name.
vx_VehicleManager* VehicleStatusCheck::GetVehicle(const std::string& passengerName, int& index) const {
  for (const VehicleStatus& row : vehs) {
    for (size_t i = 0; i < row.passengers.size(); ++i) {
      if (row.passengers[i].name == passengerName) {
        index = static_cast<int>(i);
        return row.vm.get();
      }
    }
  }
  index = -1;
  return nullptr;
}

bool VehicleStatusCheck::MayGrant(const vx_VehicleManager& vehicle, int index, const std::string& name,
                                  Team team) const {
  const VehicleStatus* row = Status(vehicle);
  if (!row || index < 0 || index >= static_cast<int>(row->passengers.size())) return false;
  // The reservations are laid over a copy, so they count for this answer without appearing in the
  // table. A player's own reservation is skipped, which lets him repeat a request, and an entry
  // that already has an occupant is not replaced.
  std::vector<PassengerProperties> entries = row->passengers;
  const float now = engine::Time::time();
  for (const Reservation& r : reservations_)
    if (r.vehicle == &vehicle && r.name != name && r.until > now && entries[static_cast<size_t>(r.index)].name.empty())
      entries[static_cast<size_t>(r.index)] = PassengerProperties{r.name, r.team};
  const Team otherTeam = vx_VehicleManager::OtherTeam(team);
  bool free = false;
  // The loop goes on after finding the wanted place free, because a later entry can still refuse
  // it: place 0 free but an enemy in entry 2 gives false.
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].name.empty()) {
      free = free || static_cast<int>(i) == index;
    } else if (entries[i].team == otherTeam) {
      return false;
    }
  }
  return free;
}

// Call this only after MayGrant accepted the same index, since MayGrant later uses the stored
// index without a range check. Any older reservation of the place is replaced, so there is at most
// one per place. Expired ones may remain in the list; MayGrant ignores them by their time.
void VehicleStatusCheck::Reserve(const vx_VehicleManager& vehicle, int index, const std::string& name, Team team) {
  EndReservation(vehicle, index);
  reservations_.push_back({&vehicle, index, name, team, engine::Time::time() + kReservationTime});
}

void VehicleStatusCheck::EndReservation(const vx_VehicleManager& vehicle, int index) {
  std::erase_if(reservations_, [&](const Reservation& r) { return r.vehicle == &vehicle && r.index == index; });
}
