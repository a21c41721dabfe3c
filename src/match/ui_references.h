// The in-match HUD as a headless model: what a player would see on the match screen, kept as
// plain state that the match components set and tests and the command line read. Every text
// is the exact text the match shows. The state is drawn once per frame, after all updates,
// onto the engine's UI widgets under the HUD's "HUDCanvas" (texts, panels, the team menu's
// buttons, the touch controls' canvas group), which a person or an autopilot operates.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "match/match_types.h"
#include "match/network_helper.h"
#include "platform/engine/routine.h"

namespace engine {
class Text;
class Button;
class Image;
class CanvasGroup;
}  // namespace engine

class vx_RoomMenu;

class vx_UIReferences : public vx_NetworkHelper {
 public:
  static vx_UIReferences* Instance();

  void Awake() override;
  // Draws the state onto the widgets.
  void OnLateUpdate() override;

  // ---- match flow
  void SetWaitingPlayersText(const std::string& text, bool show);
  // A full-screen fade in (to black) or out; with goToLobby, once faded and the account store
  // has no request running, the main-menu scene is loaded.
  void FinalFade(bool fadein, bool goToLobby, float delay);
  // Fades the touch controls out and makes them inert, or back.
  void HideMobileCanvas(bool hide);
  // The panel shown while an automatic team is being given.
  void AutoTeam(bool show);
  // The team menu.
  void ShowMenu(bool show);
  void SetCountDown(int count);
  // The final panel: "Return to Lobby in" or "Next Round in", and "<WINNER> WON THIS ROUND!".
  void SetFinalText(RoundStyle style, const std::string& winner);
  // Hides the final panel and sets up the match-start menus again.
  void ResetRound();
  // The kill-camera panel: who made the kill and with which weapon id (-1 when none is known).
  void OnKillCam(bool active, const std::string& killer, int gunID = -1);

  // ---- team menu: the buttons call JoinTeam with 1 (Delta), 2 (Recon) or 0 (free-for-all).
  void JoinTeam(int id);
  // Whether the in-match menu offers a team change now.
  bool CanChangeTeam();

  // ---- score panels and time
  void ShowTeamScores(bool show);
  void ShowFreeForAllPanel(bool show);
  void ShowMaxKills(bool show);
  void SetTeamScores(int team1, int team2);
  void SetMaxKills(int maxKills);
  void SetPlayerStar(const std::string& nickname);
  void SetTimeText(const std::string& text);

  // ---- warnings
  void SetAFKWarning(const std::string& text, bool show);
  void SetPingWarning(bool show);

  // What is on screen.
  std::string WaitingText;
  bool WaitingVisible = false;
  float FadeAlpha = 0;
  bool MobileCanvasHidden = false;
  bool AutoTeamVisible = false;
  bool MenuVisible = true;
  bool PlayerHudVisible = false;
  bool MiniMapVisible = false;
  bool PauseMenuVisible = false;
  bool ScoreboardVisible = false;
  std::string CountDownText;
  bool FinalPanelVisible = false;
  std::string FinalTitleText;
  std::string FinalWinnerText;
  bool KillCamActive = false;
  std::string KillCamKiller;
  int KillCamGunID = -1;
  bool TeamScoresVisible = false;
  bool FreeForAllVisible = false;
  bool MaxKillsVisible = true;
  std::string Team1ScoreText = "0";
  std::string Team2ScoreText = "0";
  std::string MaxKillsText;
  std::string PlayerStarText;
  std::string TimeText;
  std::string ClassText;
  std::string AFKText;
  bool AFKVisible = false;
  bool PingWarningVisible = false;
  bool TeamButtonsInteractable = true;
  int JoinCount = 0;
  // Times the main-menu scene was asked for by a fade.
  int LobbyLoads = 0;

  // The HUD's canvas (null before Awake).
  engine::GameObject* Canvas() const { return canvas_.get(); }
  // The team menu's buttons: "Delta" (1), "Recon" (2), "Play" (free-for-all, 0).
  engine::Button* TeamButton(int id) const;

  // The widgets the state is drawn on.
  struct Widgets;

 private:
  engine::Routine Fade(bool fadein, bool goToLobby, float delay);
  void BuildCanvas();

  engine::Handle<engine::GameObject> canvas_;
  std::shared_ptr<Widgets> widgets_;
};
