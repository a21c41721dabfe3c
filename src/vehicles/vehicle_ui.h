// The vehicle HUD of the local player: the enter panel with one button per place of the
// vehicle whose enter zone he stands in (0 the driver, k + 1 passenger seat k), the exit
// button, the switch between the on-foot and the driving controls, and the two driving texts
// (speed and vehicle health). Button presses become the seat requests of the vehicle manager
// and the passenger seats; the HUD remembers which place the local player took.
#pragma once

#include <string>
#include <vector>

#include "foundation/driven_behaviour.h"
#include "platform/engine/object.h"
#include "platform/engine/ui.h"

class vx_VehicleManager;
class vx_Passenger;
class VehicleStatusCheck;

class vx_VehicleUI final : public vx_DrivenBehaviour {
 public:
  // Places shown at most (the driver and up to this many minus one passenger seats).
  static constexpr int kMaxPlaces = 6;

  static vx_VehicleUI* Instance();

  engine::Handle<engine::GameObject> EnterVehicleUI;
  std::vector<engine::Handle<engine::GameObject>> EnterButtons;
  engine::Handle<engine::Text> SpeedometerText, VehicleHealthText;
  engine::Handle<engine::GameObject> playerUI, carUI, exitUI;
  engine::Handle<vx_VehicleManager> vehicle;
  engine::Handle<vx_Passenger> ps;
  int currentSeat = -1;
  engine::Handle<VehicleStatusCheck> vsc;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

  void SetEnterUI(bool Active, const std::vector<int>* vacant = nullptr);
  void OnEnterClick(int seat);
  void OnExitClick();
  bool CheckSeats();
  void OnEnter();
  void OnExit();
  void SetHealth(int health);
  void UpdateSpeedometer(float v);
  void DeactivateButtons();
  void OnLocalDeath();

  // What the player sees: whether the enter panel and button i show, and the texts.
  bool enterPanelShown() const;
  bool enterButtonShown(int place) const;
  bool drivingShown() const;
  bool exitShown() const;

 private:
  template <class Action>
  void EnterExitSeat(int seat, int currentNewValue, Action driverAction, Action passengerAction);
  void BuildWidgets();
};
