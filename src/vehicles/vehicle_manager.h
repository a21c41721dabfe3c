// The vehicle manager: one per vehicle, next to its passenger seats (vx_Passenger), its state
// stream (NetworkCar) and the kit's car controller, on a networked object (the vehicle's view).
//
// API in short (for map spawns, bots and the autopilot):
//  - SpawnVehicle(scene, kind, pose, viewId) (vehicle_kind.h) builds a vehicle of a kind from
//    data/templates/Vehicle_<kind>.json in a match scene and adds its row to the occupancy table.
//    Kinds: "Light" (driver + 1 passenger seat), "Heavy" (driver + 3). Vehicles stay at the
//    scene's root: bullets and blasts find the vehicle on the root of the collider they hit.
//  - Places are numbered as occupancy entries: 0 the driver, k + 1 passenger seat k.
//  - Ask for a place as the local player: vx_VehicleUI::Instance()->vehicle/ps point at the
//    vehicle whose enter zone he stands in (OnEnterDetector sets them); OnEnterClick(place)
//    asks the master; OnExitClick() leaves whatever he occupies. Directly: vehicle.OnEnter()
//    (driver), passenger.SeatTriggerID = k; passenger.EnterInSeat() (seat k); OnExit() and
//    passenger.ExitSeat() leave.
//  - Who sits where, on every device: VehicleStatusCheck::Instance() (vehicle_status_check.h):
//    Status(vehicle), GetEmpty(vehicle, OtherTeam(team)), GetVehicle(name, index).
//  - Driving: the driver's device owns the view; carController() takes SetInput(throttle,
//    steering, brake); the other devices show a copy that follows the stream.
//  - Damage: OnDamage(impact) and CarDamage(damage) send "SetVehicleDamage" to all; every
//    device takes floor(DamageMultiplier × damage) from Health; at 0 the vehicle explodes, hurts
//    its occupants (ExplosionPlayerDamage, killer "Vehicle", weapon id 666), hides, and its
//    owner brings it back empty after RespawnIn seconds with InitialHealth.
//  - isDestroyed() while hidden after an explosion; isDriven() when anybody drives it;
//    LocalInVehicle and inMyControl() on the driver's device (where collisions are evaluated).
//  - A collision component on the vehicle implements vx_CollisionPause (collision_pause.h):
//    the manager pauses it from the explosion to the respawn.
//  - Map placements with their own seats: LoadVehicleKind(id), change its driver/passengers,
//    then SpawnVehicle(scene, kind, ...). AddVehicleSceneObjects (vehicle_scene.h) is already
//    called by the match scene; AddPlayerCar by the player templates.
#pragma once

#include <cstdint>
#include <string>

#include "combat/combat_links.h"
#include "combat/weapon_links.h"
#include "match/match_types.h"
#include "match/network_helper.h"
#include "match/player_links.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/transform.h"
#include "platform/net/network_view.h"
#include "platform/net/rpc.h"

namespace physics {
class Rigidbody;
}
namespace vehicle {
class CarController;
}
class vx_Passenger;
class vx_PlayerCar;
class vx_PlayerDamageManager;
class vx_PlayerSettings;
class vx_VehicleUI;
class VehicleStatusCheck;

class vx_VehicleManager final : public vx_NetworkHelper,
                                public vx_VehicleHitReceiver,
                                public vx_VehicleDamageReceiver,
                                public vx_VehicleDriverLink {
 public:
  static constexpr const char* VehicleTag = "Vehicle";

  // RPCs through the vehicle's view.
  static constexpr net::Rpc<std::string, Team> kMasterCheckCar{"MasterCheckCar"};
  static constexpr net::Rpc<std::string, bool> kGetInCar{"GetInCar"};
  static constexpr net::Rpc<bool, std::string, Team> kInAndOutEvent{"InAndOutEvent"};
  static constexpr net::Rpc<std::int32_t> kSetVehicleDamage{"SetVehicleDamage"};
  static constexpr net::Rpc<std::int32_t> kSyncHealth{"SyncHealth"};
  static constexpr net::Rpc<engine::Vector3, engine::Vector3, std::int32_t> kInitialSync{"InitialSync"};

  // ---- settings (the vehicle's kind)
  std::string Kind;
  bool AutoRespawn = true;
  int Health = 200;
  int ExplosionPlayerDamage = 50;
  float DamageMultiplier = 0.45f;
  int RespawnIn = 5;
  std::string ExplosionParticles;  // effect template; none when empty
  bool PlayerVisibleInside = true;
  engine::Vector3 DriverPosition;
  engine::Vector3 DriverRotation;
  float SteeringHandSpace = 0.1f;
  engine::Handle<engine::Transform> ExitPoint;
  engine::Handle<engine::Transform> SteeringWheelPoint;
  engine::Handle<engine::Transform> PlayerHolder;

  // ---- run-time state
  bool LocalInVehicle = false;
  bool RemoteInVehicle = false;
  bool LocalOnTrigger = false;
  engine::Handle<engine::GameObject> Player;
  engine::Handle<net::NetworkView> LocalPlayerView;
  int InitialHealth = 100;
  engine::Vector3 InitialPosition;
  engine::Vector3 InitialRotation;

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void OnUpdate() override;

  void OnEnterDetector();
  void OnExitDetector();
  void OnEnter();
  void Enter();
  void OnExit() { OnExit(false); }
  void OnExit(bool byDeath);
  void OnDamage(int impact) override;
  void CarDamage(int damage) override;

  static Team OtherTeam(Team team);
  Team OtherTeam() const;
  bool inMyControl() const;
  bool isPlayerIn() const { return inMyControl() && LocalInVehicle; }
  vx_PlayerSettings* LocalDriver() const;
  engine::GameObject* LocalDriverObject() const override;
  engine::Vector3 SteeringHandRight() const;
  engine::Vector3 SteeringHandLeft() const;
  void RemovePlayer() { RemoteInVehicle = false; }
  void OnLocalPlayerSpawn();
  // The local driver's player object is going: the seat is left without touching it.
  void OnLocalDriverGone();
  void OnPlayerJoinedRoom(const net::Player& player);

  // RPC handlers.
  void MasterCheckCar(const std::string& nickName, Team team, const net::MessageInfo& info);
  void GetInCar(const std::string& nickName, bool success, const net::MessageInfo& info);
  void InAndOutEvent(bool GetIn, const std::string& nickName, Team team, const net::MessageInfo& info);
  void SetVehicleDamage(int damage);
  void SyncHealth(int health, const net::MessageInfo& info);
  void InitialSync(engine::Vector3 initPos, engine::Vector3 initRot, int InitHealth, const net::MessageInfo& info);

  // The health shown on the driving HUD: Health clamped to 0 … 1000.
  int ShownHealth() const;
  bool isDestroyed() const { return destroyed_; }
  bool isDriven() const;
  // The vehicle's own parts.
  vehicle::CarController* carController() const;
  physics::Rigidbody* rigidbody() const;
  vx_Passenger* passenger() const;
  net::NetworkView* view() const { return view_.get(); }

 private:
  void RegisterRpcs();
  void Destroyed();
  void Respawn();
  void StopRigid();
  vx_PlayerCar* LocalPlayerCar() const;
  vx_PlayerDamageManager* LocalDamageManager() const;
  Team LocalTeam() const;
  // The sender of a call, when it is the master client.
  static bool FromMaster(const net::MessageInfo& info);
  bool FromController(const net::MessageInfo& info) const;

  engine::Handle<net::NetworkView> view_;
  engine::Handle<vx_Passenger> passenger_;
  engine::Handle<physics::Rigidbody> rigidbody_;
  engine::Handle<vehicle::CarController> car_;
  bool destroyed_ = false;
  bool subscribed_ = false;
};
