// The passenger seats of a vehicle: the seat list, the request for a seat (answered by the
// master client like the driver seat), seating and unseating the local player, announcing it
// to the other devices through the player's "RpcPassengerEvent", and damage to seated players.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "match/match_types.h"
#include "match/network_helper.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/transform.h"
#include "platform/net/network_view.h"
#include "platform/net/rpc.h"

class vx_PlayerCar;
class vx_VehicleManager;

class vx_Passenger final : public vx_NetworkHelper {
 public:
  static constexpr net::Rpc<std::int32_t, std::string, Team> kMasterCheckSeat{"MasterCheckSeat"};
  static constexpr net::Rpc<std::string, bool> kGetInSeat{"GetInSeat"};

  struct Seat {
    std::string Name;
    engine::Vector3 Position;
    engine::Vector3 Rotation;
    engine::Handle<engine::Transform> ExitPoint;
    engine::Handle<engine::GameObject> Passenger;
    bool PlayerVisibleInside = true;
    bool isOcuped = false;
  };

  std::vector<Seat> Seats;
  engine::Handle<engine::GameObject> Player;
  engine::Handle<vx_PlayerCar> PlayerCar;
  int SeatTriggerID = -1;
  engine::Handle<vx_VehicleManager> VehicleManager;
  bool IsLocalIn = false;
  engine::Handle<net::NetworkView> LocalPlayerView;

  engine::Transform* playerHolder() const;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

  void EnterInSeat();
  void MasterCheckSeat(int seat, const std::string& nickName, Team team, const net::MessageInfo& info);
  void GetInSeat(const std::string& nickName, bool success, const net::MessageInfo& info);
  void Enter();
  void ExitSeat() { ExitSeat(false); }
  void ExitSeat(bool byDeath);
  void SetDamage(int damage, bool local);
  bool isSeatOcuped(int id) const;
  bool hasAnySeatOcuped() const;
  void RemovePassengers(int id);
  void OnLocalPlayerSpawn();
  // The local passenger's player object is going: the seat is left without touching it (the
  // other devices clear it as their copy of him goes).
  void OnLocalPassengerGone();
  int seatCount() const { return static_cast<int>(Seats.size()); }

 private:
  bool subscribed_ = false;
};
