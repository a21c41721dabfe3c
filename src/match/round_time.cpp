/*
 * Counts the round down in each fixed step as RoundDuration minus the shared time passed since
 * m_Reference, and carries the match over into what follows. The master client takes the reference
 * and publishes it as a room property; the others copy it in GetTime, in Refresh or from the
 * property subscription. Nothing ticks until GetTime has set initialized_. Once the time is up,
 * FinishRound latches isFinish_ and starts the repeating Countdown, whose last step, FinishGame,
 * either shows the results or opens the next round through GetTime(true).
 */
#include "match/round_time.h"

#include <cmath>
#include <cstdio>

#include "foundation/event_handler.h"
#include "match/account_store_link.h"
#include "match/bot_roster.h"
#include "match/crosshair.h"
#include "match/cursor.h"
#include "match/find_interface.h"
#include "match/game_data.h"
#include "match/game_manager.h"
#include "match/game_texts.h"
#include "match/player_properties.h"
#include "match/properties_keys.h"
#include "match/result_screen.h"
#include "match/room_callbacks.h"
#include "match/room_menu.h"
#include "match/room_settings.h"
#include "match/ui_references.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/net/network_view.h"
#include "services/utility_helper.h"

namespace {
constexpr float kRoomCloseBefore = 30.0f;
// Until this many seconds after loading, an expired clock is taken for a leftover reference and
// renewed instead of ending the round.
constexpr float kSceneSettleTime = 7.0f;
constexpr int kEndCountdown = 10;

const engine::CachedFind<vx_RoundTime> cachedInstance{true};

// "{0:00}:{1:00}": whole minutes (modulo 60) and seconds of the remaining time, rounded up.
std::string ClockText(float remaining) {
  // Rounding up keeps the display from reading 00:00 while time is left: 89.2 becomes 90 and shows
  // 01:30, and 0.3 shows 00:01.
  const int s = static_cast<int>(std::ceil(remaining));
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", (s / 60) % 60, s % 60);
  return text;
}
}  // namespace

vx_RoundTime* vx_RoundTime::Instance() { return cachedInstance.get(); }

float vx_RoundTime::ServerTime() const { return static_cast<float>(net::Client().ServerTime()); }

void vx_RoundTime::Awake() {
  if (!isConnected()) {
    vx_UtilityHelper::LoadLevel(vx_GameData::LoadedOrDefaults().MainMenuScene);
    return;
  }
  loadTime_ = engine::Time::time();
  Pause = false;
  if (net::NetworkView* view = net::NetworkView::Get(*this)) view->RegisterRpc(kRpcStartTime, *this, &vx_RoundTime::RpcStartTime);
}

void vx_RoundTime::OnEnable() {
  vx_NetworkHelper::OnEnable();
  // The master client is the only writer of "RoomTime": a new value is always a new reference,
  // also when it arrives after this client has taken its own (a new round, a restart).
  vx_RoomCallbacks::RoomPropertiesUpdate->Subscribe(this, [this](const net::Table& changed) {
    // Before initialization a change can be ignored, because GetTime reads the property itself.
    // The master skips its own update, having set m_Reference before publishing it.
    if (initialized_ && changed.Has(StartTimeKey) && !net::Client().isMasterClient())
      m_Reference = changed.Get(StartTimeKey).AsFloat();
  });
}

void vx_RoundTime::OnDisable() {
  vx_NetworkHelper::OnDisable();
  vx_RoomCallbacks::RoomPropertiesUpdate->Unsubscribe(this);
}

// Only the master starts by itself. Another client stays uninitialized until StartTime or another
// call of GetTime.
void vx_RoundTime::Start() {
  if (isConnected() && net::Client().isMasterClient()) Init();
}

bool vx_RoundTime::GetTimeServed() const { return engine::Time::time() - loadTime_ > kSceneSettleTime; }

// While the manager is waiting for players only the text is shown; initialized_ stays false, so
// OnFixedUpdate does nothing.
void vx_RoundTime::Init() {
  const vx_GameManager* manager = GetComponent<vx_GameManager>();
  if (manager && manager->GameMatchState == MatchState::Waiting) {
    ShowWaitingText();
  } else {
    GetTime(true);
  }
}

void vx_RoundTime::ShowWaitingText() {
  const vx_GameManager* manager = GetComponent<vx_GameManager>();
  vx_UIReferences* hud = vx_UIReferences::Instance();
  if (!manager || !hud) return;
  const int players = static_cast<int>(net::Client().players().size());
  hud->SetWaitingPlayersText(
      FormatText(vx_GameTexts::WaitingPlayers, {std::to_string(players), std::to_string(manager->WaitingPlayersAmount)}), true);
}

// ResetReference matters on the master alone: true starts a new round now, false keeps its current
// reference. Other clients take the published value either way.
void vx_RoundTime::GetTime(bool ResetReference) {
  net::RoomClient& room = net::Client();
  const net::Table& props = room.roomProperties();
  if (props.Has(PropertiesKeys::TimeRoom)) RoundDuration = props.Get(PropertiesKeys::TimeRoom).AsInt();
  if (room.isMasterClient()) {
    if (ResetReference) {
      m_Reference = ServerTime();
      room.SetRoomProperties({{StartTimeKey, net::Value(m_Reference)}});
    }
  } else if (props.Has(StartTimeKey)) {
    m_Reference = props.Get(StartTimeKey).AsFloat();
  }
  if (!initialized_)
    if (vx_GameManager* manager = GetComponent<vx_GameManager>()) manager->SetGameState(MatchState::Playing);
  initialized_ = true;
}

void vx_RoundTime::RestartTime() {
  net::RoomClient& room = net::Client();
  RoundDuration = room.roomProperties().Get(PropertiesKeys::TimeRoom).AsInt(RoundDuration);
  // Each client takes the present instant at once; on the others the master's published value then
  // replaces it through the subscription.
  m_Reference = ServerTime();
  if (room.isMasterClient()) room.SetRoomProperties({{StartTimeKey, net::Value(m_Reference)}});
}

void vx_RoundTime::OnFixedUpdate() {
  if (!initialized_ || Pause) return;
  // With a duration of 300, a reference of 1000 and a server time of 1270, 270 seconds have passed
  // and 30 remain, which is when the master closes the room.
  const float remaining = static_cast<float>(RoundDuration) - (ServerTime() - m_Reference);
  if (remaining > 0.0001f) {
    CurrentTime = remaining;
    net::RoomClient& room = net::Client();
    if (remaining <= kRoomCloseBefore && !roomClose && room.isMasterClient()) {
      roomClose = true;
      room.SetRoomOpen(false);
      room.SetRoomVisible(false);
      engine::Debug::Log("Close room to prevent player join");
    }
  } else if (!net::Client().isMasterClient() && !isFinish_ && m_Reference == finishedReference_) {
    // A new round whose reference has not arrived yet: wait for it rather than finishing the
    // new round at once on the old reference.
    Refresh();
  } else if (GetTimeServed()) {
    // Zero stops OnUpdate from writing the clock text again.
    CurrentTime = 0;
    FinishRound();
  } else {
    Refresh();
  }
}

// Renews only the reference, leaving duration and game state alone. The master restarts the round
// from now; the others read the property again, on each fixed step until a newer value arrives.
void vx_RoundTime::Refresh() {
  net::RoomClient& room = net::Client();
  if (!room.inRoom()) return;
  if (room.isMasterClient()) {
    m_Reference = ServerTime();
    room.SetRoomProperties({{StartTimeKey, net::Value(m_Reference)}});
  } else if (room.roomProperties().Has(StartTimeKey)) {
    m_Reference = room.roomProperties().Get(StartTimeKey).AsFloat();
  }
}

// Writes the text about once a second, not every frame. A CurrentTime of zero means no running
// round, and the last text stays.
void vx_RoundTime::OnUpdate() {
  if (CurrentTime == 0) return;
  t_ += engine::Time::deltaTime();
  if (t_ < 1.0f) return;
  t_ = 0;
  if (vx_UIReferences* hud = vx_UIReferences::Instance()) hud->SetTimeText(ClockText(CurrentTime));
}

// ---------------------------------------------------------------- end of a round

void vx_RoundTime::FinishRound() {
  if (!isConnected()) return;
  vx_EventHandler::OnRoundEndEvent();
  // OnFixedUpdate returns here on each step while the time is up, so this latch keeps the
  // countdown from being started twice.
  if (isFinish_) return;
  isFinish_ = true;
  // Lets OnFixedUpdate tell an old reference from a new round's. The initial NaN equals nothing,
  // so the first round can always end.
  finishedReference_ = m_Reference;
  vx_RoomMenu* menu = GetComponent<vx_RoomMenu>();
  vx_GameManager* manager = GetComponent<vx_GameManager>();
  if (menu) menu->isFinish = true;
  if (manager) manager->GameFinish = true;
  // Collected at the end of the round but shown only after the countdown, so later changes do not
  // enter the results.
  if (m_RoundStyle == RoundStyle::OneMacht)
    if (vx_MatchResultScreen* results = FindInterface<vx_MatchResultScreen>()) results->CollectData();
  vx_UIReferences* hud = vx_UIReferences::Instance();
  if (hud) hud->SetCountDown(m_countdown);
  // The first tick comes after one second, so a countdown of 10 reaches FinishGame after ten
  // seconds.
  InvokeRepeating("Countdown", [this] { Countdown(); }, 1.0f, 1.0f);
  vx_RoomSettings* settings = GetComponent<vx_RoomSettings>();
  if (hud) hud->SetFinalText(m_RoundStyle, settings ? settings->GetWinnerName() : std::string());
  if (vx_Crosshair* crosshair = vx_Crosshair::Instance()) crosshair->Show(false);
  if (manager) manager->SetGameState(MatchState::Finishing);
}

void vx_RoundTime::Countdown() {
  --m_countdown;
  if (vx_UIReferences* hud = vx_UIReferences::Instance()) hud->SetCountDown(m_countdown);
  if (m_countdown > 0) return;
  FinishGame();
  CancelInvoke("Countdown");
  // FinishGame returns early for a single match without restoring the counter, so it is restored
  // here for both styles.
  m_countdown = kEndCountdown;
}

void vx_RoundTime::FinishGame() {
  vx_UIReferences* hud = vx_UIReferences::Instance();
  vx_Cursor::Lock(false);
  if (hud) {
    hud->PauseMenuVisible = false;
    hud->HideMobileCanvas(true);
  }
  // A single match ends here with isFinish_ still true, so RoundIsOver keeps reporting the end.
  if (m_RoundStyle == RoundStyle::OneMacht) {
    if (vx_MatchResultScreen* results = FindInterface<vx_MatchResultScreen>()) results->Show();
    return;
  }
  net::RoomClient& room = net::Client();
  if (vx_AccountStoreLink* store = FindInterface<vx_AccountStoreLink>()) {
    // The player's figures must be read before ResetRoom below resets the scores.
    if (const net::Player* local = room.localPlayer())
      store->SaveData(PlayerProperties::GetPlayerScore(*local), PlayerProperties::GetKills(*local),
                      PlayerProperties::GetDeaths(*local));
    store->StopAndSaveTime();
  }
  // The master publishes the new reference. Another client may still read the old one here; it
  // then equals finishedReference_, and OnFixedUpdate waits for the new value.
  GetTime(true);
  if (vx_RoomSettings* settings = GetComponent<vx_RoomSettings>()) settings->ResetRoom();
  if (vx_BotRoster* bots = FindInterface<vx_BotRoster>()) bots->ResetScores();
  isFinish_ = false;
  if (vx_GameManager* manager = GetComponent<vx_GameManager>()) {
    manager->GameFinish = false;
    manager->DestroyPlayer(true);
  }
  if (vx_RoomMenu* menu = GetComponent<vx_RoomMenu>()) {
    menu->isFinish = false;
    menu->isPlaying = false;
  }
  vx_Cursor::Lock(false);
  if (hud) {
    hud->ResetRound();
    hud->OnKillCam(false, "");
  }
  m_countdown = kEndCountdown;
  // Undoes the closing done near the end of the round, so that newcomers can join the next one.
  if (room.isMasterClient()) {
    room.SetRoomOpen(true);
    room.SetRoomVisible(true);
  }
}

// ---------------------------------------------------------------- starting

// Every client takes the reference, also one whose player is still choosing a team: without it
// his round would never end. Only the spawn waits for his choice (joining spawns him).
void vx_RoundTime::RpcStartTime(int wait) {
  if (vx_UIReferences* hud = vx_UIReferences::Instance()) hud->SetWaitingPlayersText("Starting Match...", true);
  Invoke("StartTime", [this] { StartTime(); }, static_cast<float>(wait));
}

void vx_RoundTime::StartTime() {
  // With false the master's reference stands. On a client that has not started yet, this call sets
  // initialized_ and so starts its clock.
  GetTime(false);
  Pause = false;
  if (vx_UIReferences* hud = vx_UIReferences::Instance()) hud->SetWaitingPlayersText("", false);
  vx_GameManager* manager = GetComponent<vx_GameManager>();
  const net::Player* local = net::Client().localPlayer();
  if (!manager || !local || manager->LocalPlayerTeam() == Team::None) return;
  manager->SpawnPlayer(PlayerProperties::GetPlayerTeam(*local));
}

// Unlike FinishGame, this neither saves to the account store nor resets room or bot scores, and it
// spawns the local player directly instead of reopening the team menu.
void vx_RoundTime::StartNewRoundAndKeepData() {
  GetTime(true);
  isFinish_ = false;
  if (vx_RoomMenu* menu = GetComponent<vx_RoomMenu>()) {
    menu->isFinish = false;
    menu->isPlaying = false;
  }
  vx_Cursor::Lock(false);
  vx_GameManager* manager = GetComponent<vx_GameManager>();
  const net::Player* local = net::Client().localPlayer();
  if (manager && local) manager->SpawnPlayer(PlayerProperties::GetPlayerTeam(*local));
}
