/*
 * Builds the HUD's widget tree in code and copies the public state fields onto it. The setters
 * write fields and touch no widget; OnLateUpdate carries the values over, so the last write before
 * it wins. A new element therefore needs a field, a widget made in BuildCanvas and a line in
 * OnLateUpdate. Input runs the other way: a click on a team button enters JoinTeam, which passes
 * the choice to the room menu. Fade is the one step spread over time, and it can end by loading
 * the main menu.
 */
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
#include "platform/engine/transform.h"
#include "platform/engine/ui.h"
#include "services/utility_helper.h"

namespace {
const engine::CachedFind<vx_UIReferences> cachedInstance{true};

std::string UpperCase(std::string text) {
  // Converts byte by byte. The unsigned char parameter matters: a negative char passed to
  // std::toupper is undefined behaviour.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}
}  // namespace

vx_UIReferences* vx_UIReferences::Instance() { return cachedInstance.get(); }

// ---------------------------------------------------------------- widgets

struct vx_UIReferences::Widgets {
  // A widget and the object that shows or hides it.
  template <class T>
  struct Shown {
    // These pointers own nothing: the objects belong to the canvas's tree, so OnLateUpdate checks
    // canvas_ before using them.
    engine::GameObject* object = nullptr;
    T* widget = nullptr;
  };
  Shown<engine::Text> waiting, time, team1Score, team2Score, maxKills, playerStar, finalTitle, finalWinner, countDown,
      killCam, afk, ping, classText;
  engine::GameObject *teamScores = nullptr, *freeForAll = nullptr, *teamMenu = nullptr, *autoTeam = nullptr,
                     *finalPanel = nullptr, *playerHud = nullptr, *miniMap = nullptr, *pauseMenu = nullptr,
                     *scoreboard = nullptr;
  // Indexed by the id that JoinTeam takes: 0 Play, 1 Delta, 2 Recon.
  engine::Button* teamButtons[3] = {nullptr, nullptr, nullptr};
  engine::CanvasGroup* mobileControls = nullptr;
  engine::Image* fade = nullptr;
};

namespace {
constexpr const char* kPingWarning = "YOUR CONNECTION IS TOO SLOW: YOU WILL LEAVE THE ROOM IF IT DOES NOT RECOVER";

engine::GameObject& Child(engine::GameObject& parent, const std::string& name) {
  engine::GameObject& child = engine::GameObject::Create(name);
  child.transform().SetParent(&parent.transform(), false);
  return child;
}

template <class T>
vx_UIReferences::Widgets::Shown<T> Add(engine::GameObject& parent, const std::string& name) {
  engine::GameObject& object = Child(parent, name);
  return {&object, &object.AddComponent<T>()};
}

engine::GameObject& AddPanel(engine::GameObject& parent, const std::string& name) {
  engine::GameObject& object = Child(parent, name);
  object.AddComponent<engine::Panel>();
  return object;
}

void Show(engine::GameObject* object, bool visible) {
  // This runs every frame for each element, so SetActive is called only when the visibility really
  // changes.
  if (object && object->activeSelf() != visible) object->SetActive(visible);
}

void Draw(const vx_UIReferences::Widgets::Shown<engine::Text>& text, const std::string& value, bool visible = true) {
  if (!text.widget) return;
  // The text is written even when hidden, so it is already right when the object appears.
  text.widget->text = value;
  Show(text.object, visible);
}
}  // namespace

void vx_UIReferences::Awake() { BuildCanvas(); }

void vx_UIReferences::BuildCanvas() {
  engine::GameObject& canvas = Child(gameObject(), "HUDCanvas");
  canvas.AddComponent<engine::Canvas>();
  canvas_ = engine::Handle<engine::GameObject>(&canvas);
  // Filled locally and stored in widgets_ only when complete. OnLateUpdate relies on this: it uses
  // the buttons, the canvas group and the fade image without null checks.
  auto w = std::make_shared<Widgets>();
  w->waiting = Add<engine::Text>(canvas, "WaitingPlayers");
  w->time = Add<engine::Text>(canvas, "Time");
  w->teamScores = &AddPanel(canvas, "TeamScores");
  // Texts placed inside a panel have no visibility flag of their own; OnLateUpdate toggles just
  // the panel around them.
  w->team1Score = Add<engine::Text>(*w->teamScores, "Team1Score");
  w->team2Score = Add<engine::Text>(*w->teamScores, "Team2Score");
  w->freeForAll = &AddPanel(canvas, "FreeForAll");
  w->playerStar = Add<engine::Text>(*w->freeForAll, "PlayerStar");
  w->maxKills = Add<engine::Text>(canvas, "MaxKills");
  w->teamMenu = &AddPanel(canvas, "TeamMenu");
  const char* buttons[] = {"Play", "Delta", "Recon"};
  for (int id = 0; id < 3; ++id) {
    engine::Button& button = Child(*w->teamMenu, buttons[id]).AddComponent<engine::Button>();
    // The id is captured by value, so each button keeps its own number after the loop has moved
    // on.
    button.onClick.Subscribe(this, [this, id] { JoinTeam(id); });
    w->teamButtons[id] = &button;
  }
  w->autoTeam = &AddPanel(canvas, "AutoTeam");
  w->finalPanel = &AddPanel(canvas, "FinalPanel");
  w->finalTitle = Add<engine::Text>(*w->finalPanel, "Title");
  w->finalWinner = Add<engine::Text>(*w->finalPanel, "Winner");
  w->countDown = Add<engine::Text>(*w->finalPanel, "CountDown");
  w->killCam = Add<engine::Text>(canvas, "KillCam");
  w->afk = Add<engine::Text>(canvas, "AFKWarning");
  w->ping = Add<engine::Text>(canvas, "PingWarning");
  w->playerHud = &AddPanel(canvas, "PlayerHud");
  w->classText = Add<engine::Text>(*w->playerHud, "Class");
  w->miniMap = &AddPanel(canvas, "MiniMap");
  w->pauseMenu = &AddPanel(canvas, "PauseMenu");
  w->scoreboard = &AddPanel(canvas, "Scoreboard");
  w->mobileControls = &AddPanel(canvas, "MobileControls").AddComponent<engine::CanvasGroup>();
  w->fade = &Child(canvas, "Fade").AddComponent<engine::Image>();
  widgets_ = std::move(w);
  // Draws the initial state at once, so the new widgets do not show their defaults until the first
  // late update.
  OnLateUpdate();
}

// Gives null before Awake and for an id outside 0 to 2.
engine::Button* vx_UIReferences::TeamButton(int id) const {
  return widgets_ && id >= 0 && id < 3 ? widgets_->teamButtons[id] : nullptr;
}

void vx_UIReferences::OnLateUpdate() {
  if (!widgets_ || !canvas_) return;
  Widgets& w = *widgets_;
  Draw(w.waiting, WaitingText, WaitingVisible);
  Draw(w.time, TimeText);
  Show(w.teamScores, TeamScoresVisible);
  Draw(w.team1Score, Team1ScoreText);
  Draw(w.team2Score, Team2ScoreText);
  Show(w.freeForAll, FreeForAllVisible);
  Draw(w.playerStar, PlayerStarText);
  Draw(w.maxKills, MaxKillsText, MaxKillsVisible);
  Show(w.teamMenu, MenuVisible);
  for (engine::Button* button : w.teamButtons) button->interactable = TeamButtonsInteractable;
  Show(w.autoTeam, AutoTeamVisible);
  Show(w.finalPanel, FinalPanelVisible);
  Draw(w.finalTitle, FinalTitleText);
  Draw(w.finalWinner, FinalWinnerText);
  Draw(w.countDown, CountDownText);
  Draw(w.killCam, KillCamKiller, KillCamActive);
  Draw(w.afk, AFKText, AFKVisible);
  Draw(w.ping, kPingWarning, PingWarningVisible);
  Show(w.playerHud, PlayerHudVisible);
  Draw(w.classText, ClassText);
  Show(w.miniMap, MiniMapVisible);
  Show(w.pauseMenu, PauseMenuVisible);
  Show(w.scoreboard, ScoreboardVisible);
  // Alpha and interactable change together, since controls that are merely transparent could still
  // take input.
  w.mobileControls->alpha = MobileCanvasHidden ? 0.0f : 1.0f;
  w.mobileControls->interactable = !MobileCanvasHidden;
  // Only the alpha is written; the image keeps its colour.
  w.fade->color.a = FadeAlpha;
}

// ---------------------------------------------------------------- match flow

void vx_UIReferences::SetWaitingPlayersText(const std::string& text, bool show) {
  WaitingText = text;
  WaitingVisible = show;
}

// Each call starts its own coroutine and leaves earlier ones running, so the one whose delay ends
// last decides FadeAlpha.
void vx_UIReferences::FinalFade(bool fadein, bool goToLobby, float delay) {
  StartCoroutine(Fade(fadein, goToLobby, delay));
}

// The alpha jumps to its end value after the delay. With (true, true, 2) it waits two seconds,
// turns the screen opaque, waits for the account store and then loads the menu.
engine::Routine vx_UIReferences::Fade(bool fadein, bool goToLobby, float delay) {
  if (delay > 0) co_await engine::WaitForSeconds(delay);
  FadeAlpha = fadein ? 1.0f : 0.0f;
  if (!goToLobby) co_return;
  // Leaving the scene while a save is running could lose it, so this waits without a time limit.
  // The store is looked up on each check, and a scene without one passes at once.
  co_await engine::WaitUntil([] {
    const vx_AccountStoreLink* store = FindInterface<vx_AccountStoreLink>();
    return !store || !store->isBusy();
  });
  ++LobbyLoads;
  vx_UtilityHelper::LoadLevel(vx_GameData::LoadedOrDefaults().MainMenuScene);
}

void vx_UIReferences::HideMobileCanvas(bool hide) { MobileCanvasHidden = hide; }
void vx_UIReferences::AutoTeam(bool show) { AutoTeamVisible = show; }
void vx_UIReferences::ShowMenu(bool show) { MenuVisible = show; }
void vx_UIReferences::SetCountDown(int count) { CountDownText = std::to_string(count); }

void vx_UIReferences::SetFinalText(RoundStyle style, const std::string& winner) {
  FinalPanelVisible = true;
  FinalTitleText = std::string(style == RoundStyle::OneMacht ? vx_GameTexts::FinalOneMatch : vx_GameTexts::FinalRounds);
  // A winner "Delta" gives "DELTA WON THIS ROUND!". The round clock passes an empty name when
  // there are no room settings, and the line then starts with the space.
  FinalWinnerText = UpperCase(FormatText("{0} {1}", {winner, vx_GameTexts::FinalWinner}));
}

// The title and winner texts keep their old values, hidden with the panel until SetFinalText
// replaces them.
void vx_UIReferences::ResetRound() {
  FinalPanelVisible = false;
  CountDownText.clear();
  MenuVisible = true;
  TeamButtonsInteractable = true;
}

// Closing with (false, "") also clears the killer and, through the default argument, sets the
// weapon id back to -1. The id is kept as state and not drawn.
void vx_UIReferences::OnKillCam(bool active, const std::string& killer, int gunID) {
  KillCamActive = active;
  KillCamKiller = killer;
  KillCamGunID = gunID;
}

void vx_UIReferences::JoinTeam(int id) {
  vx_RoomMenu* menu = GetComponent<vx_RoomMenu>();
  // The room menu may sit on another object, so the whole scene is searched next. Without one the
  // click has no effect and the team menu stays open.
  if (!menu) menu = engine::FindObjectOfType<vx_RoomMenu>();
  if (!menu) return;
  menu->JoinTeam(id);
  ShowMenu(false);
  // Only a join that leaves the player in the match counts towards the limit in CanChangeTeam.
  if (vx_GameManager::Joined) ++JoinCount;
}

bool vx_UIReferences::CanChangeTeam() {
  const vx_GameData& data = vx_GameData::LoadedOrDefaults();
  // The first join counts too, hence the <=. With MaxChangeTeamTimes at 2, the first join makes
  // JoinCount 1 and two changes make it 3, which ends the offer.
  return data.CanChangeTeam && !isOneTeamMode() && JoinCount <= data.MaxChangeTeamTimes;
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
