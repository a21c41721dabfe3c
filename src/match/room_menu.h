// Team choice (by hand and automatic), the free-for-all leader, leaving the match and
// suicide; turns the room camera while nobody plays.
#pragma once

#include <string>
#include <vector>

#include "match/match_types.h"
#include "match/network_helper.h"
#include "platform/engine/device.h"
#include "platform/engine/routine.h"

class vx_GameManager;
class vx_UIReferences;

class vx_RoomMenu : public vx_NetworkHelper {
 public:
  static inline engine::DeviceLocal<::PlayerClass> PlayerClass{::PlayerClass::Assault};

  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnUpdate() override;

  // 1 Delta, 2 Recon, 0 free-for-all (All), anything else None.
  void JoinTeam(int id);
  void AutoTeam();
  void LeftOfRoom();
  void Suicide();
  void OnSpectator(bool active);
  void ChangeClass(::PlayerClass playerClass);

  // The free-for-all leader (the local player when nobody is listed) and his score.
  const net::Player* GetPlayerStar() const;
  int GetStartPlayerScore() const;
  std::vector<const net::Player*> GetPlayerList() const;
  int GetPlayerInDeltaCount();
  int GetPlayerInReconCount();
  bool isPaused() const { return paused_; }
  bool isMenuOpen() const { return showMenu; }
  // Most kills first: kills of player2 minus kills of player1 (0 when either has none).
  static int GetSortPlayerByKills(const net::Player& player1, const net::Player& player2);
  // Sorts the room's players into FFAPlayerSort and names the leader (PlayerStar).
  void RebuildLeader();

  bool isPlaying = false;
  std::vector<const net::Player*> FFAPlayerSort;
  std::string PlayerStar;
  bool showMenu = true;
  bool isFinish = false;
  bool SpectatorMode = false;
  bool WaitForSpectator = false;
  bool AutoTeamSelection = false;
  float DelayLeave = 1.5f;
  bool CanSpawn = false;
  bool AlredyAuto = false;
  GameMode Mode = GameMode::FFA;
  bool RotateCamera = true;
  float CameraRotationSpeed = 5.0f;
  // Key bindings: the pause menu (also frees the cursor while spectating) and the scoreboard,
  // shown while held.
  std::string PauseKey = "Escape";
  std::string ScoreboardKey = "Tab";

 private:
  engine::Routine EnableSpawnAfter(float seconds);
  // Shows an advertisement first when there is an advertisement manager and the player has not
  // bought them away, then leaves the room (or, offline, loads the main menu).
  engine::Routine Leave();
  void SetPaused(bool paused);
  void JoinAs(Team team, const std::string& notice);
  void ReportMapDiscovery();

  vx_GameManager* manager_ = nullptr;
  vx_UIReferences* hud_ = nullptr;
  bool paused_ = false;
};
