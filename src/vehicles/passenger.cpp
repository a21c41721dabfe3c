/*
 * Gets the local player into and out of a passenger seat, with the master client deciding who may
 * sit. EnterInSeat asks for the seat in SeatTriggerID, MasterCheckSeat checks and reserves it in
 * the status table, and GetInSeat takes the answer and calls Enter, which seats the player and
 * announces it. ExitSeat undoes this. SeatTriggerID must be set before asking, names the held seat
 * while seated, and returns to -1 on leaving. Seats count from 0 here, but their table entries are
 * one higher.
 */
#include "vehicles/passenger.h"

#include "combat/first_person_controller.h"
#include "combat/mouse_controller.h"
#include "combat/player_damage_manager.h"
#include "foundation/event_handler.h"
#include "match/game_manager.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "vehicles/player_car.h"
#include "vehicles/vehicle_manager.h"
#include "vehicles/vehicle_status_check.h"
#include "vehicles/vehicle_ui.h"

namespace {
// With no master client known, no sender passes.
bool FromMaster(const net::MessageInfo& info) {
  const net::Player* master = net::MasterClient();
  return master && info.senderActor == master->actorNumber;
}

Team LocalTeam(const vx_NetworkHelper& helper) { return helper.GetTeamEnum(net::LocalPlayer()); }
}  // namespace

// Falls back to the vehicle's own transform, so callers get a usable parent without checking for
// null.
engine::Transform* vx_Passenger::playerHolder() const {
  const vx_VehicleManager* vm = VehicleManager.get();
  engine::Transform* holder = vm ? vm->PlayerHolder.get() : nullptr;
  return holder ? holder : &transform();
}

void vx_Passenger::Awake() {
  VehicleManager = GetComponent<vx_VehicleManager>();
  SeatTriggerID = -1;
  if (net::NetworkView* v = photonView()) {
    v->RegisterRpc(kMasterCheckSeat, *this, &vx_Passenger::MasterCheckSeat);
    v->RegisterRpc(kGetInSeat, *this, &vx_Passenger::GetInSeat);
  }
}

void vx_Passenger::OnEnable() {
  vx_NetworkHelper::OnEnable();
  vx_EventHandler::OnLocalPlayerSpawn->Subscribe(this, [this] { OnLocalPlayerSpawn(); });
  subscribed_ = true;
  // The player may have spawned before this component was enabled, in which case the event has
  // already passed.
  if (!Player) OnLocalPlayerSpawn();
}

void vx_Passenger::OnDisable() {
  vx_NetworkHelper::OnDisable();
  if (subscribed_) vx_EventHandler::OnLocalPlayerSpawn->Unsubscribe(this);
  subscribed_ = false;
}

void vx_Passenger::OnLocalPlayerSpawn() {
  vx_GameManager* manager = vx_GameManager::Instance();
  engine::GameObject* player = manager ? manager->OurPlayer.get() : nullptr;
  if (!player) return;
  Player = player;
  LocalPlayerView = net::NetworkView::Get(*player);
  PlayerCar = player->GetComponent<vx_PlayerCar>();
}

void vx_Passenger::OnLocalPassengerGone() {
  // Cleared before ExitSeat, which then frees the seat and the table entry but neither moves the
  // player object nor calls its components, and sends no announcement.
  Player = nullptr;
  PlayerCar = nullptr;
  LocalPlayerView = nullptr;
  ExitSeat(true);
}

void vx_Passenger::EnterInSeat() {
  vx_VehicleManager* vm = VehicleManager.get();
  const VehicleStatusCheck* table = VehicleStatusCheck::Instance();
  if (!vm || !table || vm->isDestroyed() || SeatTriggerID < 0 || SeatTriggerID >= seatCount()) return;
  // Seat 0 is table entry 1. A seat already taken is not asked for; the vehicle's enter detection
  // runs again instead.
  if (table->IsPassengerOnSeat(*vm, SeatTriggerID + 1)) {
    vm->OnEnterDetector();
    return;
  }
  // The player takes no damage while the request is under way; GetInSeat ends this whether the
  // answer is yes or no.
  if (engine::GameObject* player = Player.get())
    if (auto* damage = player->GetComponent<vx_PlayerDamageManager>()) damage->SetInvulnerable(true);
  if (net::NetworkView* v = photonView())
    v->RPC(kMasterCheckSeat, net::RpcTarget::MasterClient, SeatTriggerID, LocalName(), LocalTeam(*this));
}

void vx_Passenger::MasterCheckSeat(int seat, const std::string& nickName, Team team, const net::MessageInfo& info) {
  if (!net::IsMasterClient()) return;
  if (!info.sender || info.sender->nickName != nickName) {
    engine::Debug::LogWarning("MasterCheckSeat for " + nickName + " ignored: not asked by that player");
    return;
  }
  const net::Player* asking = nullptr;
  for (const net::Player* p : net::PlayerList())
    if (p->nickName == nickName) asking = p;
  if (!asking) return;
  // The team rule goes by the team the room holds for him, whatever the request says.
  const Team actual = GetTeamEnum(asking);
  if (actual != team) engine::Debug::LogWarning("MasterCheckSeat: " + nickName + " is not of the team he named");
  VehicleStatusCheck* table = VehicleStatusCheck::Instance();
  vx_VehicleManager* vm = VehicleManager.get();
  // The order matters: the pointers and the seat range are checked before MayGrant uses them.
  const bool success = table && vm && !vm->isDestroyed() && seat >= 0 && seat < seatCount() &&
                       table->MayGrant(*vm, seat + 1, nickName, actual);
  // Reserved before the answer goes out, so that the place is held while the player has yet to sit
  // down.
  if (success) table->Reserve(*vm, seat + 1, nickName, actual);
  // A refusal is sent too, because the asking device stays invulnerable until it hears back.
  if (net::NetworkView* v = photonView()) v->RPC(kGetInSeat, *asking, nickName, success);
}

void vx_Passenger::GetInSeat(const std::string& nickName, bool success, const net::MessageInfo& info) {
  if (nickName != LocalName() || !FromMaster(info)) return;
  if (engine::GameObject* player = Player.get())
    if (auto* damage = player->GetComponent<vx_PlayerDamageManager>()) damage->SetInvulnerable(false);
  vx_VehicleManager* vm = VehicleManager.get();
  if (success) {
    // On a refusal the enter detection runs again, but just if the player is still at the vehicle.
    Enter();
  } else if (vm && vm->LocalOnTrigger) {
    vm->OnEnterDetector();
  }
}

void vx_Passenger::Enter() {
  engine::GameObject* player = Player.get();
  vx_PlayerCar* car = PlayerCar.get();
  vx_VehicleManager* vm = VehicleManager.get();
  if (!player || !car || !vm || SeatTriggerID < 0 || SeatTriggerID >= seatCount() || vm->isDestroyed()) return;
  // The player may have died between asking and being answered.
  if (const auto* damage = player->GetComponent<vx_PlayerDamageManager>(); damage && damage->dead) return;
  // Changing places: the one held so far is left first, so that nobody holds two.
  const int seatIndex = SeatTriggerID;
  if (car->isPassenger) {
    if (vx_Passenger* previous = car->Passenger.get()) {
      previous->SeatTriggerID = car->m_Seat;
      previous->ExitSeat(false);
    }
  } else if (car->isInVehicle) {
    if (vx_VehicleManager* driven = car->Vehicle.get()) driven->OnExit(false);
  }
  SeatTriggerID = seatIndex;
  Seat& s = Seats[static_cast<size_t>(SeatTriggerID)];
  car->OnEnterInSeat(*this, SeatTriggerID);
  if (VehicleStatusCheck* table = VehicleStatusCheck::Instance())
    table->Passenger(*this, LocalName(), LocalTeam(*this), SeatTriggerID);
  // Parented without keeping the world pose, since the seat's position and rotation are given
  // relative to the holder; from here the player rides along with the vehicle.
  player->transform().SetParent(playerHolder(), false);
  player->transform().SetLocalPositionAndRotation(s.Position, engine::Quaternion::Euler(s.Rotation));
  s.isOcuped = true;
  IsLocalIn = true;
  if (auto* movement = player->GetComponent<vx_FirstPersonController>()) movement->Car();
  if (auto* look = player->GetComponent<MouseController>()) look->MouseLook(s.Rotation.y);
  vm->LocalOnTrigger = false;
  if (vx_VehicleUI* ui = vx_VehicleUI::Instance()) {
    ui->SetEnterUI(false);
    if (engine::GameObject* exit = ui->exitUI.get()) exit->SetActive(true);
  }
  // Goes through the player's view, not the vehicle's, because receivers check that the sender
  // owns the player object. Being buffered, it also reaches devices that join later.
  if (net::NetworkView* playerView = LocalPlayerView.get())
    if (net::NetworkView* v = photonView())
      playerView->RPC(vx_PlayerCar::kRpcPassengerEvent, net::RpcTarget::OthersBuffered, true, SeatTriggerID, v->viewId(),
                      LocalName(), LocalTeam(*this));
}

void vx_Passenger::ExitSeat(bool byDeath) {
  // IsLocalIn makes a second call harmless and keeps a device from emptying a seat its own player
  // does not hold.
  if (SeatTriggerID < 0 || SeatTriggerID >= seatCount() || !IsLocalIn) return;
  Seat& s = Seats[static_cast<size_t>(SeatTriggerID)];
  if (VehicleStatusCheck* table = VehicleStatusCheck::Instance())
    table->Passenger(*this, "", LocalTeam(*this), SeatTriggerID);
  if (engine::GameObject* player = Player.get()) {
    // Detached where he is; by death he stays there, otherwise he is moved to the exit.
    player->transform().SetParent(nullptr, true);
    if (!byDeath) {
      const engine::Vector3 exit = s.ExitPoint ? s.ExitPoint->position() : transform().position();
      // Just the yaw is taken, so that the player stands upright even when the vehicle is tilted
      // or overturned.
      const float yaw = s.ExitPoint ? s.ExitPoint->eulerAngles().y : transform().eulerAngles().y;
      player->transform().SetPositionAndRotation(exit, engine::Quaternion::Euler(0, yaw, 0));
    }
  }
  s.Passenger = nullptr;
  s.isOcuped = false;
  IsLocalIn = false;
  if (vx_VehicleManager* vm = VehicleManager.get()) vm->LocalOnTrigger = false;
  if (vx_PlayerCar* car = PlayerCar.get()) car->OnExitFromSeat(byDeath);
  if (vx_VehicleUI* ui = vx_VehicleUI::Instance())
    if (engine::GameObject* exit = ui->exitUI.get()) exit->SetActive(false);
  // Sent before SeatTriggerID is reset below, as the others need the index to know which seat to
  // clear. The empty nickname and no team mark it as free.
  if (net::NetworkView* playerView = LocalPlayerView.get())
    if (net::NetworkView* v = photonView())
      playerView->RPC(vx_PlayerCar::kRpcPassengerEvent, net::RpcTarget::OthersBuffered, false, SeatTriggerID, v->viewId(),
                      std::string(), Team::None);
  SeatTriggerID = -1;
}

void vx_Passenger::SetDamage(int damage, bool local) {
  // With local set, the damage is dealt just on the device whose own player sits in this vehicle;
  // without it, to the occupants known here.
  if (local && !IsLocalIn) return;
  for (Seat& s : Seats) {
    engine::GameObject* occupant = s.Passenger.get();
    if (!s.isOcuped || !occupant) continue;
    if (auto* manager = occupant->GetComponent<vx_PlayerDamageManager>()) manager->GetCarDamage(static_cast<float>(damage));
  }
}

// An index outside the list counts as not occupied.
bool vx_Passenger::isSeatOcuped(int id) const {
  return id >= 0 && id < seatCount() && Seats[static_cast<size_t>(id)].isOcuped;
}

bool vx_Passenger::hasAnySeatOcuped() const {
  for (const Seat& s : Seats)
    if (s.isOcuped) return true;
  return false;
}

// Clears this device's seat entry alone: the status table is left to the caller and nothing is
// sent.
void vx_Passenger::RemovePassengers(int id) {
  if (id < 0 || id >= seatCount()) return;
  Seats[static_cast<size_t>(id)].isOcuped = false;
  Seats[static_cast<size_t>(id)].Passenger = nullptr;
}
