/*
 * Runs one vehicle's networked life: its driver seat, its health, its destruction and its return.
 * To drive, OnEnter asks the master through MasterCheckCar; the master reserves the seat and
 * answers with GetInCar, and Enter then seats the local player and announces it with
 * InAndOutEvent. Damage goes to all clients, and each lowers its own Health; at zero the vehicle
 * hides, and the client controlling it schedules Respawn, whose SyncHealth brings it back. These
 * paths share destroyed_, the two in-vehicle flags and the occupancy table VehicleStatusCheck,
 * which have to stay in step.
 */
#include "vehicles/vehicle_manager.h"

#include <algorithm>
#include <cmath>

#include "combat/player_damage_manager.h"
#include "combat/player_settings.h"
#include "foundation/event_handler.h"
#include "match/crosshair.h"
#include "match/find_interface.h"
#include "match/game_manager.h"
#include "match/room_callbacks.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/resources.h"
#include "platform/engine/scene.h"
#include "platform/physics/rigidbody.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/follow_camera.h"
#include "platform/vehicle/vehicle_registry.h"
#include "vehicles/collision_pause.h"
#include "vehicles/passenger.h"
#include "vehicles/player_car.h"
#include "vehicles/vehicle_status_check.h"
#include "vehicles/vehicle_ui.h"

void vx_VehicleManager::Awake() {
  view_ = net::NetworkView::Get(*this);
  passenger_ = GetComponent<vx_Passenger>();
  rigidbody_ = GetComponent<physics::Rigidbody>();
  car_ = GetComponent<vehicle::CarController>();
  RegisterRpcs();
  // Also while the vehicle is a hidden wreck: a joiner must learn that it is one.
  vx_RoomCallbacks::PlayerEnteredRoom->Subscribe(this, [this](const net::Player& p) { OnPlayerJoinedRoom(p); });
  if (VehicleStatusCheck* table = VehicleStatusCheck::Instance()) table->AddVehicle(*this);
  // Only the master takes the home pose and health from the object itself; a joiner receives them
  // from him through InitialSync.
  if (net::InRoom() && net::IsMasterClient()) {
    InitialPosition = transform().position();
    InitialRotation = transform().eulerAngles();
    InitialHealth = Health;
  }
}

void vx_VehicleManager::Start() {
  // An undriven vehicle starts with its engine off and its controller disabled; Enter switches
  // both on.
  if (vehicle::CarController* car = carController()) {
    car->StopEngine();
    car->SetEnabled(false);
  }
}

void vx_VehicleManager::RegisterRpcs() {
  net::NetworkView* v = view();
  if (!v) {
    engine::Debug::LogError("Vehicle " + name() + " has no networked object");
    return;
  }
  v->RegisterRpc(kMasterCheckCar, *this, &vx_VehicleManager::MasterCheckCar);
  v->RegisterRpc(kGetInCar, *this, &vx_VehicleManager::GetInCar);
  v->RegisterRpc(kInAndOutEvent, *this, &vx_VehicleManager::InAndOutEvent);
  v->RegisterRpc(kSetVehicleDamage, *this, &vx_VehicleManager::SetVehicleDamage);
  v->RegisterRpc(kSyncHealth, *this, &vx_VehicleManager::SyncHealth);
  v->RegisterRpc(kInitialSync, *this, &vx_VehicleManager::InitialSync);
}

void vx_VehicleManager::OnEnable() {
  vx_NetworkHelper::OnEnable();
  // Without a connection nothing is subscribed, and subscribed_ stays false so that OnDisable
  // knows there is nothing to undo.
  if (!isConnected()) return;
  vx_EventHandler::OnLocalPlayerSpawn->Subscribe(this, [this] { OnLocalPlayerSpawn(); });
  subscribed_ = true;
  // A player who spawned while the vehicle was hidden is picked up now.
  if (!Player) OnLocalPlayerSpawn();
}

void vx_VehicleManager::OnDisable() {
  vx_NetworkHelper::OnDisable();
  if (!subscribed_) return;
  vx_EventHandler::OnLocalPlayerSpawn->Unsubscribe(this);
  subscribed_ = false;
}

void vx_VehicleManager::OnDestroy() {
  vx_NetworkHelper::OnDestroy();
  vx_RoomCallbacks::PlayerEnteredRoom->Unsubscribe(this);
}

void vx_VehicleManager::OnLocalPlayerSpawn() {
  vx_GameManager* manager = vx_GameManager::Instance();
  engine::GameObject* player = manager ? manager->OurPlayer.get() : nullptr;
  if (!player) return;
  Player = player;
  LocalPlayerView = net::NetworkView::Get(*player);
}

void vx_VehicleManager::OnLocalDriverGone() {
  // Both handles are cleared before OnExit, which then skips all work on the player's body and his
  // view's message but still frees the seat, the camera and the UI.
  Player = nullptr;
  LocalPlayerView = nullptr;
  OnExit(true);
}

// ---------------------------------------------------------------- helpers

Team vx_VehicleManager::OtherTeam(Team team) {
  // Only Delta and Recon oppose each other; any other value, such as that of a mode without teams,
  // gives All.
  switch (team) {
    case Team::Delta: return Team::Recon;
    case Team::Recon: return Team::Delta;
    default: return Team::All;
  }
}

Team vx_VehicleManager::LocalTeam() const { return GetTeamEnum(net::LocalPlayer()); }
Team vx_VehicleManager::OtherTeam() const { return OtherTeam(LocalTeam()); }

bool vx_VehicleManager::inMyControl() const { return view() && view()->isMine(); }

bool vx_VehicleManager::isDriven() const {
  const VehicleStatusCheck* table = VehicleStatusCheck::Instance();
  // One sign of a driver is enough: either flag, or an occupied driver seat in the table.
  return LocalInVehicle || RemoteInVehicle || (table && table->IsPassengerOnSeat(*this, VehicleStatusCheck::DriverIndex));
}

vehicle::CarController* vx_VehicleManager::carController() const { return car_.get(); }
physics::Rigidbody* vx_VehicleManager::rigidbody() const { return rigidbody_.get(); }
vx_Passenger* vx_VehicleManager::passenger() const { return passenger_.get(); }

vx_PlayerCar* vx_VehicleManager::LocalPlayerCar() const {
  engine::GameObject* player = Player.get();
  return player ? player->GetComponent<vx_PlayerCar>() : nullptr;
}

vx_PlayerDamageManager* vx_VehicleManager::LocalDamageManager() const {
  engine::GameObject* player = Player.get();
  return player ? player->GetComponent<vx_PlayerDamageManager>() : nullptr;
}

vx_PlayerSettings* vx_VehicleManager::LocalDriver() const {
  if (!LocalInVehicle) return nullptr;
  const VehicleStatusCheck* table = VehicleStatusCheck::Instance();
  const VehicleStatusCheck::VehicleStatus* row = table ? table->Status(*this) : nullptr;
  // The flag alone is not enough. If the table names somebody else in the driver seat, the local
  // player does not count as the driver.
  if (!row || row->passengers[VehicleStatusCheck::DriverIndex].name != LocalName()) return nullptr;
  engine::GameObject* player = Player.get();
  return player ? player->GetComponent<vx_PlayerSettings>() : nullptr;
}

engine::GameObject* vx_VehicleManager::LocalDriverObject() const {
  vx_PlayerSettings* driver = LocalDriver();
  return driver ? &driver->gameObject() : nullptr;
}

engine::Vector3 vx_VehicleManager::SteeringHandRight() const {
  const engine::Transform* wheel = SteeringWheelPoint.get();
  // The hands lie SteeringHandSpace to either side of the wheel point along its right axis.
  // Without a wheel point both fall back to the vehicle's own position.
  return wheel ? wheel->position() + wheel->right() * SteeringHandSpace : transform().position();
}

engine::Vector3 vx_VehicleManager::SteeringHandLeft() const {
  const engine::Transform* wheel = SteeringWheelPoint.get();
  return wheel ? wheel->position() - wheel->right() * SteeringHandSpace : transform().position();
}

// Limits only the number handed to the UI; Health itself may be above 1000.
int vx_VehicleManager::ShownHealth() const { return std::clamp(Health, 0, 1000); }

bool vx_VehicleManager::FromMaster(const net::MessageInfo& info) {
  const net::Player* master = net::MasterClient();
  return master && info.senderActor == master->actorNumber;
}

bool vx_VehicleManager::FromController(const net::MessageInfo& info) const {
  return view() && info.senderActor == view()->controllerActorNr();
}

// ---------------------------------------------------------------- enter zone and driver seat

void vx_VehicleManager::OnEnterDetector() {
  // Also called by OnEnter and GetInCar to refresh the offer after a seat turned out to be taken
  // or was refused. A wreck makes no offer.
  vx_VehicleUI* ui = vx_VehicleUI::Instance();
  const VehicleStatusCheck* table = VehicleStatusCheck::Instance();
  if (!ui || !table || destroyed_) return;
  const std::vector<int> vacant = table->GetEmpty(*this, OtherTeam());
  if (vacant.empty()) {
    ui->SetEnterUI(false);
    return;
  }
  LocalOnTrigger = true;
  ui->SetEnterUI(true, &vacant);
  ui->vehicle = this;
  ui->ps = passenger();
}

void vx_VehicleManager::OnExitDetector() {
  // LocalOnTrigger is set only when seats were offered, so with no offer made there is nothing to
  // withdraw.
  if (!LocalOnTrigger) return;
  LocalOnTrigger = false;
  vx_VehicleUI* ui = vx_VehicleUI::Instance();
  if (!ui) return;
  ui->SetEnterUI(false);
  // The UI may meanwhile point to another vehicle whose zone was entered; that reference must
  // survive.
  if (ui->vehicle.get() == this) {
    ui->vehicle = nullptr;
    ui->ps = nullptr;
  }
}

void vx_VehicleManager::OnEnter() {
  const VehicleStatusCheck* table = VehicleStatusCheck::Instance();
  if (!table || destroyed_) return;
  // The local table already shows a driver, so the offer is refreshed instead of sending the
  // master a request.
  if (table->IsPassengerOnSeat(*this, VehicleStatusCheck::DriverIndex)) {
    OnEnterDetector();
    return;
  }
  // Covers the wait for the master's answer. GetInCar takes it off again whether the seat was
  // granted or refused.
  if (vx_PlayerDamageManager* damage = LocalDamageManager()) damage->SetInvulnerable(true);
  if (net::NetworkView* v = view()) v->RPC(kMasterCheckCar, net::RpcTarget::MasterClient, LocalName(), LocalTeam());
}

void vx_VehicleManager::MasterCheckCar(const std::string& nickName, Team team, const net::MessageInfo& info) {
  // One client decides for everybody, so two requests for the same seat are judged one after the
  // other against one table.
  if (!net::IsMasterClient()) return;
  // A player asks for himself only.
  if (!info.sender || info.sender->nickName != nickName) {
    engine::Debug::LogWarning("MasterCheckCar for " + nickName + " ignored: not asked by that player");
    return;
  }
  const net::Player* asking = nullptr;
  for (const net::Player* p : net::PlayerList())
    if (p->nickName == nickName) asking = p;
  if (!asking) return;
  // The team rule goes by the team the room holds for him, whatever the request says.
  const Team actual = GetTeamEnum(asking);
  // A mismatch is only logged; the request goes on with the team the room holds.
  if (actual != team) engine::Debug::LogWarning("MasterCheckCar: " + nickName + " is not of the team he named");
  VehicleStatusCheck* table = VehicleStatusCheck::Instance();
  const bool success = table && !destroyed_ && table->MayGrant(*this, VehicleStatusCheck::DriverIndex, nickName, actual);
  // Reserved before the answer is sent, so the table already holds this grant when the next
  // request is judged.
  if (success) table->Reserve(*this, VehicleStatusCheck::DriverIndex, nickName, actual);
  // A refusal is sent too, because the asking player stays invulnerable until GetInCar runs on his
  // client.
  if (net::NetworkView* v = view()) v->RPC(kGetInCar, *asking, nickName, success);
}

void vx_VehicleManager::GetInCar(const std::string& nickName, bool success, const net::MessageInfo& info) {
  // Only an answer that names this player and comes from the current master counts. Anything else
  // must not seat him.
  if (nickName != LocalName() || !FromMaster(info)) return;
  if (vx_PlayerDamageManager* damage = LocalDamageManager()) damage->SetInvulnerable(false);
  if (success) {
    Enter();
  } else if (LocalOnTrigger) {
    OnEnterDetector();
  }
}

void vx_VehicleManager::Enter() {
  engine::GameObject* player = Player.get();
  vx_PlayerCar* playerCar = LocalPlayerCar();
  net::NetworkView* v = view();
  if (!player || !playerCar || !v || destroyed_) return;
  // A dead player whose answer came late does not take the seat.
  if (const auto* damage = LocalDamageManager(); damage && damage->dead) return;
  const net::Player* owner = v->owner();
  const net::Player* local = net::LocalPlayer();
  // Changing places: a passenger leaves his seat first, so that nobody holds two.
  if (playerCar->isPassenger) {
    if (vx_Passenger* seats = playerCar->Passenger.get()) {
      // ExitSeat is not told which seat to leave, so the number is put into SeatTriggerID first.
      seats->SeatTriggerID = playerCar->m_Seat;
      seats->ExitSeat(false);
    }
  }
  // The driver's client has to own the view: OnUpdate and the respawn in Destroyed both depend on
  // inMyControl.
  if (!owner || !local || owner->actorNumber != local->actorNumber) v->RequestOwnership();
  playerCar->OnEnterLocal(*this);
  // Written here directly because InAndOutEvent below goes to the others only.
  if (VehicleStatusCheck* table = VehicleStatusCheck::Instance()) table->Driver(*this, LocalName(), LocalTeam());

  vx_GameManager* manager = vx_GameManager::Instance();
  vehicle::CarController* car = carController();
  if (engine::GameObject* camera = manager ? manager->carCamera.get() : nullptr) {
    if (auto* follow = camera->GetComponent<vehicle::FollowCamera>(); follow && car) follow->SetTarget(*car);
    camera->SetActive(true);
  }
  vehicle::VehicleRegistry::RegisterPlayerVehicle(car);
  if (car) {
    car->SetCanControl(true);
    car->StartEngine();
    car->SetEnabled(true);
  }

  // Cleared so that a later OnExitDetector returns at once. Otherwise it would take away the
  // ui->vehicle and ui->ps that are set just below.
  LocalOnTrigger = false;
  LocalInVehicle = true;
  if (vx_VehicleUI* ui = vx_VehicleUI::Instance()) {
    ui->SetEnterUI(false);
    ui->vehicle = this;
    ui->ps = passenger();
    ui->OnEnter();
    ui->SetHealth(ShownHealth());
  }

  // Parent first, then the local pose: the driver's position and rotation are relative to the
  // holder, or to the vehicle itself if there is no holder.
  player->transform().SetParent(PlayerHolder.get() ? PlayerHolder.get() : &transform(), false);
  player->transform().SetLocalPositionAndRotation(DriverPosition, engine::Quaternion::Euler(DriverRotation));

  // Two messages with different jobs: the player's view reports that his body is in this vehicle,
  // and the vehicle's view reports that its driver seat is taken.
  if (net::NetworkView* playerView = LocalPlayerView.get())
    playerView->RPC(vx_PlayerCar::kNetworkCarEvent, net::RpcTarget::OthersBuffered, true, v->viewId(), PlayerVisibleInside);
  v->RPC(kInAndOutEvent, net::RpcTarget::OthersBuffered, true, LocalName(), LocalTeam());
}

void vx_VehicleManager::OnUpdate() {
  // Ownership was only requested in Enter, so it is tested apart from the seat flag.
  if (!Player || !LocalInVehicle || !inMyControl()) return;
  if (vx_Crosshair* crosshair = vx_Crosshair::Instance()) crosshair->Show(false);
  if (vx_VehicleUI* ui = vx_VehicleUI::Instance())
    if (vehicle::CarController* car = carController()) ui->UpdateSpeedometer(std::fabs(car->speed()));
}

void vx_VehicleManager::OnExit(bool byDeath) {
  LocalOnTrigger = false;
  if (!LocalInVehicle) return;  // only the local driver leaves the driver seat
  vx_GameManager* manager = vx_GameManager::Instance();
  engine::GameObject* camera = manager ? manager->carCamera.get() : nullptr;
  if (engine::GameObject* player = Player.get()) {
    // Detached with his world pose kept. After a death he stays there; otherwise he is moved to
    // the exit point below.
    player->transform().SetParent(nullptr, true);
    if (!byDeath) {
      const engine::Vector3 cameraAngles = camera ? camera->transform().eulerAngles() : transform().eulerAngles();
      const engine::Vector3 exit = ExitPoint ? ExitPoint->position() : transform().position();
      // He keeps his own x angle and takes y and z from the car camera, so he faces where the
      // camera looked. Without a camera the vehicle's angles stand in.
      player->transform().SetPositionAndRotation(
          exit, engine::Quaternion::Euler(player->transform().eulerAngles().x, cameraAngles.y, cameraAngles.z));
    }
    if (vx_PlayerCar* playerCar = player->GetComponent<vx_PlayerCar>()) playerCar->OnExitLocal(*this, byDeath);
  }
  if (camera) camera->SetActive(false);
  // Flags, table, controls and UI are reset before the network check below, so local state is
  // right even when no message can be sent.
  LocalInVehicle = false;
  RemoteInVehicle = false;
  if (VehicleStatusCheck* table = VehicleStatusCheck::Instance()) table->Driver(*this, "", Team::None);
  if (vehicle::CarController* car = carController()) {
    car->SetCanControl(false);
    car->StopEngine();
  }
  if (vx_VehicleUI* ui = vx_VehicleUI::Instance()) ui->OnExit();
  net::NetworkView* v = view();
  if (!v || !v->isBound()) return;  // the scene is going: nobody to tell
  if (net::NetworkView* playerView = LocalPlayerView.get())
    playerView->RPC(vx_PlayerCar::kNetworkCarEvent, net::RpcTarget::OthersBuffered, false, v->viewId(), PlayerVisibleInside);
  v->RPC(kInAndOutEvent, net::RpcTarget::OthersBuffered, false, std::string(), Team::None);
}

void vx_VehicleManager::InAndOutEvent(bool GetIn, const std::string& nickName, Team team, const net::MessageInfo& info) {
  const VehicleStatusCheck* table = VehicleStatusCheck::Instance();
  // A vehicle without a row in the table yields an empty name, the same as an empty seat.
  const std::string driver =
      table && table->Status(*this) ? table->Status(*this)->passengers[VehicleStatusCheck::DriverIndex].name : "";
  const std::string sender = info.sender ? info.sender->nickName : "";
  // Taking the seat: only for oneself. Freeing it: the driver himself, or the owner bringing
  // the vehicle back.
  const bool allowed = GetIn ? (!sender.empty() && sender == nickName)
                             : (driver.empty() || sender == driver || FromController(info) || FromMaster(info));
  if (!allowed) {
    engine::Debug::LogWarning("InAndOutEvent on " + name() + " from " + sender + " ignored");
    return;
  }
  RemoteInVehicle = GetIn;
  if (VehicleStatusCheck* t = VehicleStatusCheck::Instance()) t->Driver(*this, GetIn ? nickName : "", GetIn ? team : Team::None);
}

// ---------------------------------------------------------------- damage, destruction, respawn

void vx_VehicleManager::OnDamage(int impact) {
  // Health is not touched here: the message goes to all, this client included, so each copy is
  // lowered once, in SetVehicleDamage.
  if (net::NetworkView* v = view()) v->RPC(kSetVehicleDamage, net::RpcTarget::All, impact);
}

void vx_VehicleManager::CarDamage(int damage) {
  if (net::NetworkView* v = view()) v->RPC(kSetVehicleDamage, net::RpcTarget::All, damage);
}

void vx_VehicleManager::SetVehicleDamage(int damage) {
  // Negative damage would heal; a destroyed vehicle takes none until it is back.
  if (damage <= 0 || destroyed_) return;
  // The scaled damage is rounded down: with a multiplier of 0.45, a damage of 50 costs 22, so 200
  // becomes 178.
  Health -= static_cast<int>(std::floor(DamageMultiplier * static_cast<float>(damage)));
  if (isPlayerIn())
    if (vx_VehicleUI* ui = vx_VehicleUI::Instance()) ui->SetHealth(ShownHealth());
  if (Health <= 0) {
    // Exactly zero marks a wreck: the master sends this value to joiners, and their SyncHealth
    // hides the vehicle on it.
    Health = 0;
    Destroyed();
    gameObject().SetActive(false);
  }
}

void vx_VehicleManager::StopRigid() {
  physics::Rigidbody* body = rigidbody();
  if (!body) return;
  // A kinematic body is not moved by its velocities, so only a dynamic one has them cleared. Both
  // are put to sleep.
  if (!body->isKinematic()) {
    body->SetVelocity(engine::Vector3::zero());
    body->SetAngularVelocity(engine::Vector3::zero());
  }
  body->Sleep();
}

void vx_VehicleManager::Destroyed() {
  // Set first, so that whatever follows already meets a wreck: further damage, seat offers and
  // grants are turned away until SyncHealth clears it.
  destroyed_ = true;
  if (vx_VehicleUI* ui = vx_VehicleUI::Instance(); ui && (ui->vehicle.get() == this || !ui->vehicle)) {
    ui->vehicle = nullptr;
    ui->ps = nullptr;
  }
  if (!ExplosionParticles.empty()) {
    if (engine::GameObject* effect =
            engine::Instantiate(ExplosionParticles, transform().position(), engine::Quaternion::identity()))
      engine::Destroy(effect, 2.0f);
  }
  StopRigid();
  // Damage comes before ExitSeat because the passengers have to be hurt while they still hold
  // their seats.
  if (vx_Passenger* seats = passenger(); seats && seats->hasAnySeatOcuped()) {
    seats->SetDamage(ExplosionPlayerDamage, true);
    seats->ExitSeat();
  }
  // Everything above runs on each client that sees the health reach zero. From here only the
  // controlling one goes on, so a single Respawn is scheduled.
  if (!inMyControl() || !AutoRespawn) return;
  // OnCollisionEnter ignores contacts from now on; SyncHealth turns detection back on when the
  // vehicle returns.
  if (auto* collision = GetInterface<vx_CollisionPause>(gameObject())) collision->SetStopDetect(true);
  if (LocalInVehicle) {
    // The driver is hurt before he is let out, and the ordinary exit follows only if he is still
    // alive after that.
    if (vx_PlayerDamageManager* damage = LocalDamageManager()) damage->GetCarDamage(static_cast<float>(ExplosionPlayerDamage));
    if (vx_GameManager::isAlive) OnExit(false);
  }
  Invoke("Respawn", [this] { Respawn(); }, static_cast<float>(RespawnIn));
}

void vx_VehicleManager::Respawn() {
  // Moved home before SyncHealth shows it again, so this client does not see it reappear at the
  // place of the wreck.
  transform().SetPositionAndRotation(InitialPosition, engine::Quaternion::Euler(InitialRotation));
  net::NetworkView* v = view();
  if (!v) return;
  // Sent to all, so this client also returns through SyncHealth, which clears destroyed_ and
  // activates the object.
  v->RPC(kSyncHealth, net::RpcTarget::All, InitialHealth);
  // The other clients accept this even if their table still names a driver, because it comes from
  // the vehicle's controller.
  v->RPC(kInAndOutEvent, net::RpcTarget::OthersBuffered, false, std::string(), Team::None);
  // The owner's own table: nobody drives the vehicle that came back.
  if (VehicleStatusCheck* table = VehicleStatusCheck::Instance()) table->Driver(*this, "", Team::None);
  RemoteInVehicle = false;
}

void vx_VehicleManager::SyncHealth(int health, const net::MessageInfo& info) {
  // The last test lets through the message this client sent to itself.
  if (!FromController(info) && !FromMaster(info) && !(info.sender && info.sender->isLocal)) {
    engine::Debug::LogWarning("SyncHealth on " + name() + " ignored: not from the vehicle's owner or the master");
    return;
  }
  Health = std::max(health, 0);
  if (Health == 0) {  // a joiner learns that the vehicle is wrecked and waits for its respawn
    destroyed_ = true;
    if (gameObject().activeSelf()) gameObject().SetActive(false);
    return;
  }
  destroyed_ = false;
  // From here on the steps undo Destroyed: contacts count again, the object is shown, and the body
  // starts at rest without its old velocity.
  if (auto* collision = GetInterface<vx_CollisionPause>(gameObject())) collision->SetStopDetect(false);
  if (AutoRespawn && !gameObject().activeSelf()) gameObject().SetActive(true);
  StopRigid();
}

void vx_VehicleManager::InitialSync(engine::Vector3 initPos, engine::Vector3 initRot, int InitHealth,
                                    const net::MessageInfo& info) {
  // Every client needs these values, since whichever one controls the vehicle when it is destroyed
  // runs Respawn with them.
  if (!FromMaster(info)) return;
  InitialPosition = initPos;
  InitialRotation = initRot;
  InitialHealth = InitHealth;
}

void vx_VehicleManager::OnPlayerJoinedRoom(const net::Player& player) {
  net::NetworkView* v = view();
  // The join event reaches each client, but only the master answers, so the joiner gets one
  // consistent copy.
  if (!v || !net::IsMasterClient()) return;
  // A vehicle without an owner is claimed by the master, so that some client controls it and can
  // respawn it.
  if (!v->owner()) v->RequestOwnership();
  v->RPC(kSyncHealth, player, Health);
  v->RPC(kInitialSync, player, InitialPosition, InitialRotation, InitialHealth);
}
