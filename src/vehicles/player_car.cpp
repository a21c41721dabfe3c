/*
 * Tracks which place in a vehicle a player object holds and switches its scripts, collider and
 * visible parts to match. On the player's own device the vehicle and seat code calls the local
 * enter and exit methods; on other devices the RPCs do the same for the copy and also attach it to
 * the vehicle. isInVehicle goes with Vehicle for a driver, isPassenger with Passenger and m_Seat
 * for a passenger, and the exits and OnDestroy choose their path by these flags.
 */
#include "vehicles/player_car.h"

#include "match/game_manager.h"
#include "platform/engine/animator.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/net/network_view.h"
#include "platform/physics/character_controller.h"
#include "vehicles/vehicle_manager.h"
#include "vehicles/vehicle_status_check.h"

namespace {
// Names the delayed call, so that CancelInvoke finds what Invoke scheduled.
constexpr const char* kEnableController = "EnableController";
constexpr float kColliderBackAfter = 1.0f;

// Null both for an unknown view and for a view that is not on a vehicle.
vx_VehicleManager* VehicleOfView(int viewId) {
  net::NetworkView* view = net::NetworkView::Find(viewId);
  return view ? view->GetComponent<vx_VehicleManager>() : nullptr;
}
}  // namespace

void vx_PlayerCar::Awake() {
  if (net::NetworkView* v = photonView()) {
    v->RegisterRpc(kNetworkCarEvent, *this, &vx_PlayerCar::NetworkCarEvent);
    v->RegisterRpc(kRpcPassengerEvent, *this, &vx_PlayerCar::RpcPassengerEvent);
  }
}

void vx_PlayerCar::OnDestroy() {
  vx_NetworkHelper::OnDestroy();
  if (!isPlayerInsideVehicle()) return;
  vx_VehicleManager* driven = Vehicle.get();
  vx_Passenger* seats = Passenger.get();
  const bool ownDriver = isInVehicle && driven && driven->LocalInVehicle;
  // IsLocalIn says that this device's player sits somewhere in the vehicle, not that he is this
  // object. Comparing the seat tells him from a copy of another player in the same vehicle.
  const bool ownPassenger = isPassenger && seats && seats->IsLocalIn && seats->SeatTriggerID == m_Seat;
  if (ownDriver) {
    driven->OnLocalDriverGone();
    return;
  }
  if (ownPassenger) {
    seats->OnLocalPassengerGone();
    return;
  }
  // From here on the object is a copy of another device's player, and just this device's records
  // are cleared.
  VehicleStatusCheck* table = VehicleStatusCheck::Instance();
  if (isInVehicle) {
    if (vx_VehicleManager* vehicle = Vehicle.get()) {
      vehicle->RemovePlayer();
      const auto* row = table ? table->Status(*vehicle) : nullptr;
      // The table entry is emptied just while it still carries this copy's nickname; if another
      // player has taken the place in the meantime, his entry stays.
      if (row && row->passengers[VehicleStatusCheck::DriverIndex].name == occupantName_)
        table->Driver(*vehicle, "", Team::None);
    }
  } else if (vx_Passenger* p = Passenger.get(); p && m_Seat >= 0 && m_Seat < p->seatCount()) {
    p->RemovePassengers(m_Seat);
    const auto* row = table && p->VehicleManager ? table->Status(*p->VehicleManager) : nullptr;
    // Passenger seat 0 is entry 1 of the row, hence the + 1.
    if (row && row->passengers[static_cast<size_t>(m_Seat) + 1].name == occupantName_)
      table->Passenger(*p, "", Team::None, m_Seat);
  }
}

void vx_PlayerCar::SetAnimatorVehicle(int value) {
  if (engine::Animator* animator = CharacterAnimator.get()) animator->SetInteger(kVehicleParameter, value);
}

void vx_PlayerCar::SetObjectsActive(const std::vector<engine::Handle<engine::GameObject>>& objects, bool active) {
  // Objects already in the wanted state are left alone, as are handles whose object is gone.
  for (const auto& object : objects)
    if (engine::GameObject* o = object.get(); o && o->activeSelf() != active) o->SetActive(active);
}

void vx_PlayerCar::SetCharacterCollider(bool enabled) {
  if (auto* body = GetComponent<physics::CharacterController>()) body->SetEnabled(enabled);
}

void vx_PlayerCar::EnableController() { SetCharacterCollider(true); }

bool vx_PlayerCar::FromOwner(const net::MessageInfo& info) const {
  const net::NetworkView* v = photonView();
  // Sender 0 is refused even if the view's owner number is 0 too, so that two unset numbers do not
  // count as a match.
  return v && info.senderActor != 0 && info.senderActor == v->ownerActorNr();
}

// The pointer leads into the vehicle's seat list, so use it at once and do not keep it past a
// change of that list.
vx_Passenger::Seat* vx_PlayerCar::seat() const {
  vx_Passenger* p = Passenger.get();
  if (!p || m_Seat < 0 || m_Seat >= p->seatCount()) return nullptr;
  return &p->Seats[static_cast<size_t>(m_Seat)];
}

// ---------------------------------------------------------------- driver

void vx_PlayerCar::OnEnterLocal(vx_VehicleManager& vehicle) {
  for (const auto& script : PlayerScripts)
    if (engine::Behaviour* b = script.get()) b->SetEnabled(false);
  // If the vehicle shows its driver, the body that others see is switched on here too, in the
  // driver pose; OnExitLocal hides it again.
  if (vehicle.PlayerVisibleInside) {
    SetObjectsActive(RemoteObjects, true);
    SetAnimatorVehicle(2);
  }
  SetObjectsActive(LocalObjects, false);
  SetCharacterCollider(false);
  Vehicle = &vehicle;
  isInVehicle = true;
}

void vx_PlayerCar::OnExitLocal(vx_VehicleManager& vehicle, bool byDeath) {
  for (const auto& script : PlayerScripts)
    if (engine::Behaviour* b = script.get()) b->SetEnabled(true);
  // After a death the collider stays off, while the scripts above come back either way;
  // OnExitFromSeat instead holds back both.
  if (!byDeath) SetCharacterCollider(true);
  if (vehicle.PlayerVisibleInside) {
    SetAnimatorVehicle(0);
    SetObjectsActive(RemoteObjects, false);
  }
  SetObjectsActive(LocalObjects, true);
  Vehicle = nullptr;
  isInVehicle = false;
}

void vx_PlayerCar::NetworkCarEvent(bool enter, int vehicleID, bool playerVisible, const net::MessageInfo& info) {
  if (!FromOwner(info)) {
    engine::Debug::LogWarning("NetworkCarEvent on " + name() + " ignored: not from the player's own device");
    return;
  }
  // Noted for entering and leaving alike, since OnDestroy compares it with the table.
  occupantName_ = info.sender ? info.sender->nickName : "";
  if (enter)
    OnEnterNetwork(vehicleID, playerVisible);
  else
    OnExitNetwork();
}

void vx_PlayerCar::OnEnterNetwork(int vehicleID, bool playerVisible) {
  vx_VehicleManager* vehicle = VehicleOfView(vehicleID);
  // Nothing has been changed yet at this point, so the copy stays on foot.
  if (!vehicle) {
    engine::Debug::LogWarning("NetworkCarEvent on " + name() + ": no vehicle with view " + std::to_string(vehicleID));
    return;
  }
  if (!playerVisible) SetObjectsActive(RemoteObjects, false);
  SetCharacterCollider(false);
  isInVehicle = true;
  // A player who gets out and back in within a second still has the collider's return pending; it
  // would switch the collider on inside the vehicle.
  CancelInvoke(kEnableController);
  Vehicle = vehicle;
  // The driver's position and rotation are relative to this parent, so the world pose is not kept.
  transform().SetParent(vehicle->PlayerHolder ? vehicle->PlayerHolder.get() : &vehicle->transform(), false);
  transform().SetLocalPositionAndRotation(vehicle->DriverPosition, engine::Quaternion::Euler(vehicle->DriverRotation));
  SetAnimatorVehicle(2);
}

void vx_PlayerCar::OnExitNetwork() {
  // Keeps the world pose, so the copy stays where the vehicle left it.
  transform().SetParent(nullptr, true);
  SetObjectsActive(RemoteObjects, true);
  // The collider comes back after 1 second, not at once as on the player's own device.
  Invoke(kEnableController, [this] { EnableController(); }, kColliderBackAfter);
  isInVehicle = false;
  Vehicle = nullptr;
  SetAnimatorVehicle(0);
}

// The vehicle or seat does the leaving; the seat's ExitSeat calls back into OnExitFromSeat, which
// resets the state here, so this method changes nothing itself.
void vx_PlayerCar::DeathExits() {
  if (isInVehicle) {
    if (vx_VehicleManager* vehicle = Vehicle.get()) vehicle->OnExit(true);
  } else if (isPassenger) {
    if (vx_Passenger* p = Passenger.get()) p->ExitSeat(true);
  }
}

void vx_PlayerCar::ExitVehicle() {
  if (isInVehicle) {
    if (vx_VehicleManager* vehicle = Vehicle.get()) vehicle->OnExit(false);
  } else if (isPassenger) {
    if (vx_Passenger* p = Passenger.get()) p->ExitSeat(false);
  }
}

// ---------------------------------------------------------------- passenger

void vx_PlayerCar::OnEnterInSeat(vx_Passenger& p, int seatIndex) {
  // A passenger loses just the first script in the list, unlike a driver, who loses them all; its
  // order on the player template therefore matters.
  if (!PlayerScripts.empty())
    if (engine::Behaviour* first = PlayerScripts.front().get()) first->SetEnabled(false);
  SetCharacterCollider(false);
  if (seatIndex >= 0 && seatIndex < p.seatCount()) p.Seats[static_cast<size_t>(seatIndex)].Passenger = &gameObject();
  Passenger = &p;
  m_Seat = seatIndex;
  isPassenger = true;
}

void vx_PlayerCar::OnExitFromSeat(bool byDeath) {
  // By death the scripts and the collider stay off; the state below is reset in both cases.
  if (!byDeath) {
    for (const auto& script : PlayerScripts)
      if (engine::Behaviour* b = script.get()) b->SetEnabled(true);
    SetCharacterCollider(true);
  }
  SetObjectsActive(LocalObjects, true);
  Passenger = nullptr;
  m_Seat = -1;
  isPassenger = false;
}

void vx_PlayerCar::RpcPassengerEvent(bool enter, int seatIndex, int VehicleID, const std::string& nickName, Team team,
                                     const net::MessageInfo& info) {
  // The player's own device has already done this in Enter or ExitSeat. Leaving is announced with
  // an empty nickname, which must not be taken for a match.
  if (nickName == LocalName() && !nickName.empty()) return;
  // A seat is claimed or left only by the seated player's own device, for himself.
  const bool forHimself = !enter || (info.sender && info.sender->nickName == nickName);
  if (!FromOwner(info) || !forHimself) {
    engine::Debug::LogWarning("RpcPassengerEvent on " + name() + " ignored: not from the player's own device");
    return;
  }
  vx_VehicleManager* vehicle = VehicleOfView(VehicleID);
  vx_Passenger* p = vehicle ? vehicle->passenger() : nullptr;
  // Checked before any state changes, so an unknown vehicle or seat leaves the copy as it was.
  if (!p || seatIndex < 0 || seatIndex >= p->seatCount()) {
    engine::Debug::LogWarning("RpcPassengerEvent on " + name() + ": no seat " + std::to_string(seatIndex) +
                              " in vehicle " + std::to_string(VehicleID));
    return;
  }
  vx_Passenger::Seat& s = p->Seats[static_cast<size_t>(seatIndex)];
  VehicleStatusCheck* table = VehicleStatusCheck::Instance();
  if (enter) {
    occupantName_ = nickName;
    CancelInvoke(kEnableController);
    // Set for a passenger as well, but isInVehicle is not, so the exits still treat him as a
    // passenger.
    Vehicle = vehicle;
    Passenger = p;
    m_Seat = seatIndex;
    // The seat list and the table both record the occupant, and SetDamage needs the flag as well
    // as the object; leaving below clears them together.
    s.isOcuped = true;
    s.Passenger = &gameObject();
    SetCharacterCollider(false);
    transform().SetParent(p->playerHolder(), false);
    transform().SetLocalPositionAndRotation(s.Position, engine::Quaternion::Euler(s.Rotation));
    SetAnimatorVehicle(1);
    if (table) table->Passenger(*p, nickName, team, seatIndex);
    // Comes after the pose is set; leaving shows the body again whatever the seat's setting.
    if (!s.PlayerVisibleInside) SetObjectsActive(RemoteObjects, false);
  } else {
    transform().SetParent(nullptr, true);
    if (table) table->Passenger(*p, "", Team::None, seatIndex);
    s.isOcuped = false;
    s.Passenger = nullptr;
    m_Seat = -1;
    SetObjectsActive(RemoteObjects, true);
    Passenger = nullptr;
    Vehicle = nullptr;
    SetAnimatorVehicle(0);
    // The same delay as for a driver, cancelled if he enters again first.
    Invoke(kEnableController, [this] { EnableController(); }, kColliderBackAfter);
  }
  // Reached just by accepted calls; the early returns above leave the flag as it was.
  isPassenger = enter;
}
