// The player's half of vehicle use, one per player object: switching the player between on
// foot, driver and passenger on his own device, and the copies of him on the other devices,
// which follow his "NetworkCarEvent" (driver) and "RpcPassengerEvent" (passenger) calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "combat/vehicle_occupant.h"
#include "match/match_types.h"
#include "match/network_helper.h"
#include "platform/engine/object.h"
#include "platform/net/rpc.h"
#include "vehicles/passenger.h"

class vx_VehicleManager;
namespace engine {
class Animator;
}

class vx_PlayerCar final : public vx_NetworkHelper, public vx_VehicleOccupant {
 public:
  // RPCs through the player's view.
  static constexpr net::Rpc<bool, std::int32_t, bool> kNetworkCarEvent{"NetworkCarEvent"};
  static constexpr net::Rpc<bool, std::int32_t, std::int32_t, std::string, Team> kRpcPassengerEvent{"RpcPassengerEvent"};
  // Animator parameter: 0 on foot, 1 passenger, 2 driver.
  static constexpr const char* kVehicleParameter = "Vehicle";

  // ---- set on the player template
  std::vector<engine::Handle<engine::GameObject>> LocalObjects;
  std::vector<engine::Handle<engine::GameObject>> RemoteObjects;
  std::vector<engine::Handle<engine::Behaviour>> PlayerScripts;
  // The character's animator (of the body others see), with its "Vehicle" parameter.
  engine::Handle<engine::Animator> CharacterAnimator;

  // ---- state
  bool isInVehicle = false;
  engine::Handle<vx_VehicleManager> Vehicle;
  engine::Handle<vx_Passenger> Passenger;
  // Index of the seat in Passenger's list (-1 when none).
  int m_Seat = -1;
  bool isPassenger = false;

  void Awake() override;
  // A player object that goes while inside (a new round, a removal) frees its place: its own
  // device leaves it as by death, every other device clears it from its table.
  void OnDestroy() override;

  // Driver.
  void OnEnterLocal(vx_VehicleManager& vehicle);
  void OnExitLocal(vx_VehicleManager& vehicle, bool byDeath);
  void OnEnterNetwork(int vehicleID, bool playerVisible);
  void OnExitNetwork();
  void NetworkCarEvent(bool enter, int vehicleID, bool playerVisible, const net::MessageInfo& info);
  void DeathExits() override;
  void ExitVehicle();
  bool isPlayerInsideVehicle() const override { return isInVehicle || isPassenger; }

  // Passenger.
  void OnEnterInSeat(vx_Passenger& p, int seat);
  void OnExitFromSeat(bool byDeath);
  void RpcPassengerEvent(bool enter, int seat, int VehicleID, const std::string& nickName, Team team,
                         const net::MessageInfo& info);
  void EnableController();

  // The seat occupied, or null.
  vx_Passenger::Seat* seat() const;

 private:
  void SetAnimatorVehicle(int value);
  void SetObjectsActive(const std::vector<engine::Handle<engine::GameObject>>& objects, bool active);
  void SetCharacterCollider(bool enabled);
  // The sender of a call on this player object is its owner.
  bool FromOwner(const net::MessageInfo& info) const;

  // The nickname this copy was seated under (copies on other devices).
  std::string occupantName_;
};
