#include "match/ui_references.h"

#include <algorithm>
#include <cctype>

#include "match/account_store_link.h"
#include "match/find_interface.h"
#include "match/game_data.h"
#include "match/game_manager.h"
#include "match/game_texts.h"
#include "match/room_menu.h"
#include "platform/engine/scene.h"

namespace {
engine::DeviceLocal<engine::Handle<vx_UIReferences>> cachedInstance;

std::string UpperCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}
}  // namespace

vx_UIReferences* vx_UIReferences::Instance() {
  if (!cachedInstance.get()) cachedInstance = engine::Handle<vx_UIReferences>(engine::FindObjectOfType<vx_UIReferences>(true));
  return cachedInstance.get().get();
}

void vx_UIReferences::SetWaitingPlayersText(const std::string& text, bool show) {
  WaitingText = text;
  WaitingVisible = show;
}

void vx_UIReferences::FinalFade(bool fadein, bool goToLobby, float delay) {
  StartCoroutine(Fade(fadein, goToLobby, delay));
}

engine::Routine vx_UIReferences::Fade(bool fadein, bool goToLobby, float delay) {
  if (delay > 0) co_await engine::WaitForSeconds(delay);
  FadeAlpha = fadein ? 1.0f : 0.0f;
  if (!goToLobby) co_return;
  co_await engine::WaitUntil([] {
    const vx_AccountStoreLink* store = FindInterface<vx_AccountStoreLink>();
    return !store || !store->isBusy();
  });
  ++LobbyLoads;
  engine::Scenes().LoadScene(vx_GameData::Instance()->MainMenuScene);
}

void vx_UIReferences::HideMobileCanvas(bool hide) { MobileCanvasHidden = hide; }
void vx_UIReferences::AutoTeam(bool show) { AutoTeamVisible = show; }
void vx_UIReferences::ShowMenu(bool show) { MenuVisible = show; }
void vx_UIReferences::SetCountDown(int count) { CountDownText = std::to_string(count); }

void vx_UIReferences::SetFinalText(RoundStyle style, const std::string& winner) {
  FinalPanelVisible = true;
  FinalTitleText = std::string(style == RoundStyle::OneMacht ? vx_GameTexts::FinalOneMatch : vx_GameTexts::FinalRounds);
  FinalWinnerText = UpperCase(FormatText("{0} {1}", {winner, vx_GameTexts::FinalWinner}));
}

void vx_UIReferences::ResetRound() {
  FinalPanelVisible = false;
  CountDownText.clear();
  MenuVisible = true;
  TeamButtonsInteractable = true;
}

void vx_UIReferences::OnKillCam(bool active, const std::string& killer) {
  KillCamActive = active;
  KillCamKiller = killer;
}

void vx_UIReferences::JoinTeam(int id) {
  vx_RoomMenu* menu = GetComponent<vx_RoomMenu>();
  if (!menu) menu = engine::FindObjectOfType<vx_RoomMenu>();
  if (!menu) return;
  menu->JoinTeam(id);
  ShowMenu(false);
  if (vx_GameManager::Joined) ++JoinCount;
}

bool vx_UIReferences::CanChangeTeam() {
  const vx_GameData* data = vx_GameData::Instance();
  return data && data->CanChangeTeam && !isOneTeamMode() && JoinCount <= data->MaxChangeTeamTimes;
}

void vx_UIReferences::ShowTeamScores(bool show) { TeamScoresVisible = show; }
void vx_UIReferences::ShowFreeForAllPanel(bool show) { FreeForAllVisible = show; }
void vx_UIReferences::ShowMaxKills(bool show) { MaxKillsVisible = show; }

void vx_UIReferences::SetTeamScores(int team1, int team2) {
  Team1ScoreText = std::to_string(team1);
  Team2ScoreText = std::to_string(team2);
}

void vx_UIReferences::SetMaxKills(int maxKills) { MaxKillsText = FormatText("{0} KILLS", {std::to_string(maxKills)}); }

void vx_UIReferences::SetPlayerStar(const std::string& nickname) {
  PlayerStarText = FormatText(vx_GameTexts::PlayerStart, {nickname});
}

void vx_UIReferences::SetTimeText(const std::string& text) { TimeText = text; }

void vx_UIReferences::SetAFKWarning(const std::string& text, bool show) {
  AFKText = text;
  AFKVisible = show;
}

void vx_UIReferences::SetPingWarning(bool show) { PingWarningVisible = show; }
