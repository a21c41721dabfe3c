/*
 * Runs the vehicle HUD: an enter panel with one button per place, and the widgets shown while
 * driving. A click on an enter button goes through EnterExitSeat to the vehicle for place 0 or to
 * the passenger component for a seat, and the place is remembered in currentSeat. The exit click
 * uses that number to choose what to leave. OnEnter and OnExit only switch widgets and leave the
 * vehicle, ps and currentSeat as they are.
 */
#include "vehicles/vehicle_ui.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "foundation/event_handler.h"
#include "match/crosshair.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/transform.h"
#include "platform/net/network_view.h"
#include "vehicles/passenger.h"
#include "vehicles/vehicle_manager.h"
#include "vehicles/vehicle_status_check.h"
#include "platform/engine/ui_build.h"

namespace {

using engine::build::Child;
const engine::CachedFind<vx_VehicleUI> cachedInstance{true};

// Accepts null, so widgets that were not assigned need no check by the caller. It compares the
// object's own flag, not its visibility, so a button can be set up while its panel is still
// hidden.
void Show(engine::GameObject* object, bool visible) {
  if (object && object->activeSelf() != visible) object->SetActive(visible);
}

bool Shown(const engine::GameObject* object) { return object && object->activeInHierarchy(); }

std::string ObjectName(const engine::Object* object, const engine::Component* component) {
  return object && component ? component->name() : "null";
}
}  // namespace

vx_VehicleUI* vx_VehicleUI::Instance() { return cachedInstance.get(); }

void vx_VehicleUI::BuildWidgets() {
  engine::GameObject& root = Child(gameObject(), "VehicleUI");
  engine::GameObject& panel = Child(root, "EnterVehicleUI");
  EnterVehicleUI = &panel;
  panel.AddComponent<engine::Panel>();
  EnterButtons.clear();
  for (int place = 0; place < kMaxPlaces; ++place) {
    engine::GameObject& object = Child(panel, "EnterButton" + std::to_string(place));
    // The place is captured by value; a reference to the loop variable would be dangling by the
    // time of the click.
    object.AddComponent<engine::Button>().onClick.Subscribe(this, [this, place] { OnEnterClick(place); });
    EnterButtons.emplace_back(&object);
  }
  SpeedometerText = &Child(root, "Speedometer").AddComponent<engine::Text>();
  VehicleHealthText = &Child(root, "VehicleHealth").AddComponent<engine::Text>();
  playerUI = &Child(root, "PlayerControls");
  carUI = &Child(root, "CarControls");
  engine::GameObject& exit = Child(root, "ExitVehicle");
  exit.AddComponent<engine::Button>().onClick.Subscribe(this, [this] { OnExitClick(); });
  exitUI = &exit;
}

void vx_VehicleUI::Awake() {
  // EnterVehicleUI stands for the whole set: when it is already assigned, nothing is built and the
  // other widgets are used as they are, null ones included.
  if (!EnterVehicleUI) BuildWidgets();
  vsc = VehicleStatusCheck::Instance();
  Show(EnterVehicleUI.get(), false);
  if (engine::Text* t = VehicleHealthText.get()) Show(&t->gameObject(), false);
  if (engine::Text* t = SpeedometerText.get()) Show(&t->gameObject(), false);
  Show(carUI.get(), false);
  Show(exitUI.get(), false);
  Show(playerUI.get(), true);
}

void vx_VehicleUI::OnEnable() {
  // The base class has its own enable and disable work, so both overrides must keep calling it.
  vx_DrivenBehaviour::OnEnable();
  vx_EventHandler::OnLocalPlayerDeath->Subscribe(this, [this] { OnLocalDeath(); });
}

void vx_VehicleUI::OnDisable() {
  vx_DrivenBehaviour::OnDisable();
  vx_EventHandler::OnLocalPlayerDeath->Unsubscribe(this);
}

// With vacant holding 0 and 2, buttons 0 and 2 are shown and the rest hidden. A place number
// beyond the last button gets no button. A null list hides the panel just as Active false does,
// while an empty list shows the panel without buttons.
void vx_VehicleUI::SetEnterUI(bool Active, const std::vector<int>* vacant) {
  if (!Active || !vacant) {
    Show(EnterVehicleUI.get(), false);
    return;
  }
  for (size_t i = 0; i < EnterButtons.size(); ++i)
    Show(EnterButtons[i].get(), std::find(vacant->begin(), vacant->end(), static_cast<int>(i)) != vacant->end());
  Show(EnterVehicleUI.get(), true);
}

void vx_VehicleUI::DeactivateButtons() {
  for (const auto& button : EnterButtons) Show(button.get(), false);
}

// Both references are needed even for a driver's click, because the callers fetch both before the
// place is looked at.
bool vx_VehicleUI::CheckSeats() {
  if (vehicle && ps) return true;
  char line[256];
  std::snprintf(line, sizeof line, "VehicleUI, object %s. Vehicle %s or Passenger %s is null.", name().c_str(),
                ObjectName(vehicle.get(), vehicle.get()).c_str(), ObjectName(ps.get(), ps.get()).c_str());
  engine::Debug::LogError(line);
  return false;
}

// Shared by entering and leaving: seat is the place to act on, currentNewValue what currentSeat
// becomes afterwards. Place 2 stores SeatTriggerID 1 before passengerAction runs, as the passenger
// component has to know the seat by then. A negative seat hides the panel and changes nothing
// else.
template <class Action>
void vx_VehicleUI::EnterExitSeat(int seat, int currentNewValue, Action driverAction, Action passengerAction) {
  Show(EnterVehicleUI.get(), false);
  if (seat == 0) {
    driverAction();
  } else if (seat > 0) {
    if (vx_Passenger* p = ps.get()) p->SeatTriggerID = seat - 1;
    passengerAction();
  } else {
    return;
  }
  currentSeat = currentNewValue;
}

void vx_VehicleUI::OnEnterClick(int seat) {
  if (!CheckSeats()) return;
  vx_VehicleManager* vm = vehicle.get();
  vx_Passenger* p = ps.get();
  // Both actions must have the one type Action, and two lambdas never share a type, hence the
  // std::function wrappers. The raw pointers are not null here because CheckSeats has passed.
  EnterExitSeat(seat, seat, std::function<void()>([vm] { vm->OnEnter(); }),
                std::function<void()>([p] { p->EnterInSeat(); }));
}

// Without both references, the local player's vehicle and place are looked up by nickname in the
// occupancy table. Entry numbers and currentSeat use the same numbering, so the index found is
// taken over unchanged.
void vx_VehicleUI::OnExitClick() {
  if (!CheckSeats()) {
    const VehicleStatusCheck* table = vsc ? vsc.get() : VehicleStatusCheck::Instance();
    const net::Player* local = net::LocalPlayer();
    int index = -1;
    vx_VehicleManager* found = table && local ? table->GetVehicle(local->nickName, index) : nullptr;
    if (!found) return;
    vehicle = found;
    ps = found->passenger();
    currentSeat = index;
    if (!ps) return;
    // This recursion goes one level deep at most: vehicle and ps are both set now, so CheckSeats
    // succeeds.
    OnExitClick();
    return;
  }
  vx_VehicleManager* vm = vehicle.get();
  vx_Passenger* p = ps.get();
  // Must be read before EnterExitSeat, which resets currentSeat to -1 on leaving a place.
  const bool occupied = currentSeat >= 0;
  EnterExitSeat(currentSeat, -1, std::function<void()>([vm] { vm->OnExit(); }),
                std::function<void()>([p] { p->ExitSeat(); }));
  if (!occupied) return;  // nothing taken: only the enter panel goes
  vehicle = nullptr;
  ps = nullptr;
}

void vx_VehicleUI::OnEnter() {
  if (engine::Text* t = VehicleHealthText.get()) Show(&t->gameObject(), true);
  if (engine::Text* t = SpeedometerText.get()) Show(&t->gameObject(), true);
  Show(carUI.get(), true);
  Show(exitUI.get(), true);
  Show(playerUI.get(), false);
}

void vx_VehicleUI::OnExit() {
  if (engine::Text* t = VehicleHealthText.get()) Show(&t->gameObject(), false);
  if (engine::Text* t = SpeedometerText.get()) Show(&t->gameObject(), false);
  Show(carUI.get(), false);
  Show(exitUI.get(), false);
  Show(playerUI.get(), true);
  if (vx_Crosshair* crosshair = vx_Crosshair::Instance()) crosshair->Show(true);
}

void vx_VehicleUI::SetHealth(int health) {
  if (engine::Text* t = VehicleHealthText.get()) t->text = std::to_string(health) + "\n<size=14> VEHICLE HEALTH</size>";
}

void vx_VehicleUI::UpdateSpeedometer(float v) {
  // The speed is rounded to a whole number, so 87.6 is shown as 88; snprintf cuts off whatever
  // exceeds the buffer.
  char number[32];
  std::snprintf(number, sizeof number, "%.0f", v);
  if (engine::Text* t = SpeedometerText.get()) t->text = std::string(number) + "<size=14>\nK/H</size>";
}

// Dropping the references keeps a later click from acting on this vehicle through them;
// OnExitClick then relies on the table.
void vx_VehicleUI::OnLocalDeath() {
  Show(EnterVehicleUI.get(), false);
  vehicle = nullptr;
  ps = nullptr;
}

bool vx_VehicleUI::enterPanelShown() const { return Shown(EnterVehicleUI.get()); }
// The range check lets callers ask about a place that has no button; the answer is then false.
bool vx_VehicleUI::enterButtonShown(int place) const {
  return enterPanelShown() && place >= 0 && place < static_cast<int>(EnterButtons.size()) &&
         Shown(EnterButtons[static_cast<size_t>(place)].get());
}
bool vx_VehicleUI::drivingShown() const { return Shown(carUI.get()); }
bool vx_VehicleUI::exitShown() const { return Shown(exitUI.get()); }
