/*
 * Takes the local player from joining to leaving: a team is picked by hand or by automatic
 * balance, the manager spawns the player, and leaving stores the results before going out of the
 * room. CanSpawn, isPlaying and AlredyAuto gate the automatic choice, which OnUpdate() retries
 * each frame until it succeeds. In one-team modes the same update sorts the room's players by
 * kills, and the leader getters read that list. Start() sets manager_ and hud_ only when
 * connected, so their users check for null.
 */
#include "match/room_menu.h"

#include <algorithm>

#include "foundation/event_handler.h"
#include "match/account_store_link.h"
#include "match/cursor.h"
#include "match/find_interface.h"
#include "match/game_manager.h"
#include "match/game_data.h"
#include "match/game_finish.h"
#include "match/game_texts.h"
#include "match/player_links.h"
#include "match/player_properties.h"
#include "match/properties_keys.h"
#include "match/room_callbacks.h"
#include "match/round_time.h"
#include "match/ui_references.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/prefs.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "platform/net/network_view.h"
#include "services/strings_for_player_prefs.h"
#include "services/utility_helper.h"

namespace {
// Set to 1 once the player has bought the removal of advertisements.
constexpr const char* kNoAdsKey = "NOAD";
constexpr float kAdvertisementTime = 5.0f;
constexpr int kJoinNoticeTime = 30;
constexpr int kNoticeWeaponId = 777;
}  // namespace

void vx_RoomMenu::Start() {
  if (!isConnected()) return;
  manager_ = GetComponent<vx_GameManager>();
  hud_ = vx_UIReferences::Instance();
  if (vx_AccountStoreLink* store = FindInterface<vx_AccountStoreLink>()) store->RecordTime();
  Mode = GetGameMode();
  showMenu = true;
  if (AutoTeamSelection) {
    if (isOneTeamMode()) {
      CanSpawn = true;
    } else {
      // Until CanSpawn turns true AutoTeam() returns early, so in team modes the players per team
      // are counted no sooner than three seconds after Start().
      StartCoroutine(EnableSpawnAfter(3.0f));
    }
  }
  PlayerClass = PlayerProperties::GetSavePlayerClass();
  if (hud_) {
    hud_->ClassText = ToString(PlayerClass.get());
    hud_->PlayerHudVisible = false;
  }
}

engine::Routine vx_RoomMenu::EnableSpawnAfter(float seconds) {
  co_await engine::WaitForSeconds(seconds);
  CanSpawn = true;
}

void vx_RoomMenu::OnEnable() {
  vx_NetworkHelper::OnEnable();
  vx_EventHandler::OnLocalPlayerSpawn->Subscribe(this, [this] {
    if (hud_) hud_->PlayerHudVisible = true;
  });
  vx_EventHandler::OnLocalPlayerDeath->Subscribe(this, [this] {
    if (hud_) hud_->PlayerHudVisible = false;
  });
  // The leader list holds the room's player records: a player who left must not stay in it.
  vx_RoomCallbacks::PlayerLeftRoom->Subscribe(this, [this](const net::Player&) {
    // An empty list means no leader has been built, so there is nothing stale to replace.
    if (!FFAPlayerSort.empty()) RebuildLeader();
  });
  vx_RoomCallbacks::LeftRoom->Subscribe(this, [this] {
    engine::Debug::Log("OnLeftRoom (local)");
    // The list holds pointers to the left room's player records. Once it is empty GetPlayerStar()
    // falls back to the local player, while PlayerStar keeps the last leader's name.
    FFAPlayerSort.clear();
    if (vx_RoundTime* clock = GetComponent<vx_RoundTime>()) clock->SetEnabled(false);
    if (vx_UIReferences* hud = vx_UIReferences::Instance()) hud->FinalFade(true, true, 1);
  });
}

void vx_RoomMenu::OnDisable() {
  vx_NetworkHelper::OnDisable();
  vx_EventHandler::OnLocalPlayerSpawn->Unsubscribe(this);
  vx_EventHandler::OnLocalPlayerDeath->Unsubscribe(this);
  vx_RoomCallbacks::LeftRoom->Unsubscribe(this);
  vx_RoomCallbacks::PlayerLeftRoom->Unsubscribe(this);
}

void vx_RoomMenu::OnUpdate() {
  if (engine::Input::GetKeyDown(PauseKey)) {
    if (SpectatorMode) {
      // Spectating leaves paused_ and the pause menu as they are.
      vx_Cursor::Lock(false);
    } else if (isPlaying) {
      SetPaused(!paused_);
    }
  }
  if (hud_) hud_->ScoreboardVisible = engine::Input::GetKey(ScoreboardKey);
  if (RotateCamera && !isPlaying && !SpectatorMode)
    transform().Rotate({0, CameraRotationSpeed * engine::Time::deltaTime(), 0}, engine::Space::World);
  if (AutoTeamSelection && !AlredyAuto) AutoTeam();
  if (isOneTeamMode()) RebuildLeader();
}

void vx_RoomMenu::SetPaused(bool paused) {
  paused_ = paused;
  vx_Cursor::Lock(!paused);
  if (hud_) hud_->PauseMenuVisible = paused;
}

// ---------------------------------------------------------------- team choice

void vx_RoomMenu::JoinTeam(int id) {
  ReportMapDiscovery();
  Team team = Team::None;
  std::string display = "Team";
  // Id 0 and unknown ids keep the display word "Team", which shows only outside one-team modes. An
  // unknown id such as 7 still goes on to spawn, with Team::None.
  switch (id) {
    case 2: team = Team::Recon, display = PlayerProperties::GetTeamName(Team::Recon).value_or(""); break;
    case 1: team = Team::Delta, display = PlayerProperties::GetTeamName(Team::Delta).value_or(""); break;
    case 0: team = Team::All; break;
    default: break;
  }
  const std::string notice = isOneTeamMode() ? std::string(vx_GameTexts::JoinedInMatch)
                                             : FormatText("{0} {1}", {vx_GameTexts::JoinIn, display});
  vx_EventHandler::KillEvent(LocalName(), "", notice, ToString(team), kNoticeWeaponId, kJoinNoticeTime);
  showMenu = false;
  vx_Cursor::Lock(true);
  // From here AutoTeam() no longer picks a team, the room camera stops turning and the pause key
  // opens the menu.
  isPlaying = true;
  if (manager_) manager_->SpawnPlayer(team);
}

void vx_RoomMenu::AutoTeam() {
  // The HUD's automatic-team display stays on while the choice is held back, and is switched off
  // once a team has been joined.
  if (!CanSpawn || isPlaying || AlredyAuto) {
    if (hud_) hud_->AutoTeam(true);
    return;
  }
  // Set once and not cleared in this class, so the automatic choice happens a single time per
  // component.
  AlredyAuto = true;
  if (isOneTeamMode()) {
    JoinAs(Team::All, std::string(vx_GameTexts::JoinedInMatch));
  } else {
    const int delta = GetPlayerInDeltaCount();
    const int recon = GetPlayerInReconCount();
    // The smaller team gets the player and a tie goes to Delta: 3 Delta against 2 Recon gives
    // Recon, 2 against 2 gives Delta.
    const Team team = delta > recon ? Team::Recon : Team::Delta;
    JoinAs(team, std::string(vx_GameTexts::JoinIn) + PlayerProperties::GetTeamName(team).value_or(""));
  }
  if (hud_) hud_->AutoTeam(false);
  ReportMapDiscovery();
}

void vx_RoomMenu::JoinAs(Team team, const std::string& notice) {
  vx_Cursor::Lock(true);
  showMenu = false;
  if (manager_) manager_->SpawnPlayer(team);
  vx_EventHandler::KillEvent(LocalName(), "", notice, ToString(team), kNoticeWeaponId, kJoinNoticeTime);
  isPlaying = true;
}

void vx_RoomMenu::ReportMapDiscovery() {
  // The map name is read from the room's properties, so this has to run while the room is still
  // joined.
  const std::string& map = net::Client().roomProperties().Get(PropertiesKeys::CustomSceneName).AsString();
  StringsForPlayerPrefs::AchiveDiscoverer(map);
}

int vx_RoomMenu::GetPlayerInDeltaCount() { return static_cast<int>(GetPlayersInTeam(ToString(Team::Delta)).size()); }
int vx_RoomMenu::GetPlayerInReconCount() { return static_cast<int>(GetPlayersInTeam(ToString(Team::Recon)).size()); }

std::vector<const net::Player*> vx_RoomMenu::GetPlayerList() const { return net::Client().players(); }

void vx_RoomMenu::OnSpectator(bool active) {
  SpectatorMode = active;
  // A spawn held back during spectating is made up for when spectating ends. Clearing the flag
  // first keeps a second OnSpectator(false) from spawning again.
  if (!active && WaitForSpectator) {
    WaitForSpectator = false;
    if (manager_) manager_->SpawnPlayerIfAlreadyInstanced();
  }
}

void vx_RoomMenu::ChangeClass(::PlayerClass playerClass) {
  PlayerClass = playerClass;
  PlayerProperties::SavePlayerClass(playerClass);
  if (hud_) hud_->ClassText = ToString(playerClass);
}

// ---------------------------------------------------------------- free-for-all leader

int vx_RoomMenu::GetSortPlayerByKills(const net::Player& player1, const net::Player& player2) {
  const net::Value& kills1 = player1.customProperties.Get(PropertiesKeys::PlayerKills);
  const net::Value& kills2 = player2.customProperties.Get(PropertiesKeys::PlayerKills);
  if (kills1.isNull() || kills2.isNull()) return 0;
  // With 4 kills for player1 and 9 for player2 the result is 5, so player1 is placed after
  // player2.
  return kills2.AsInt() - kills1.AsInt();
}

void vx_RoomMenu::RebuildLeader() {
  FFAPlayerSort = net::Client().players();
  // The stable sort keeps players with equal kills in the client's list order, so a tie for the
  // lead goes to the one listed first.
  std::stable_sort(FFAPlayerSort.begin(), FFAPlayerSort.end(),
                   [](const net::Player* a, const net::Player* b) { return GetSortPlayerByKills(*a, *b) < 0; });
  // With no players the previous leader's name stays.
  if (!FFAPlayerSort.empty()) PlayerStar = FFAPlayerSort.front()->nickName;
}

const net::Player* vx_RoomMenu::GetPlayerStar() const {
  if (!FFAPlayerSort.empty()) return FFAPlayerSort.front();
  // This can be null, so callers check the result.
  return net::Client().localPlayer();
}

int vx_RoomMenu::GetStartPlayerScore() const {
  if (FFAPlayerSort.empty()) return 0;
  return PlayerProperties::GetPlayerScore(*FFAPlayerSort.front());
}

// ---------------------------------------------------------------- leaving

void vx_RoomMenu::LeftOfRoom() {
  if (vx_AccountStoreLink* store = FindInterface<vx_AccountStoreLink>()) {
    if (const net::Player* local = net::Client().localPlayer()) {
      // The totals come from the local player's property table, so they are handed to the store
      // before Leave() gives up the room.
      store->SaveData(PlayerProperties::GetPlayerScore(*local), PlayerProperties::GetKills(*local),
                      PlayerProperties::GetDeaths(*local));
    }
    store->StopAndSaveTime();
  }
  StartCoroutine(Leave());
}

engine::Routine vx_RoomMenu::Leave() {
  vx_AdvertisementLink* ads = FindInterface<vx_AdvertisementLink>();
  if (ads && engine::PlayerPrefs::GetInt(kNoAdsKey, 0) == 0) {
    ads->ShowInterstitial();
    // The routine gives the advertisement five seconds, counted in real time, before it goes on to
    // leave.
    co_await engine::WaitForSecondsRealtime(kAdvertisementTime);
  }
  // Checked after the wait because the connection may drop during those seconds. LeaveRoom() needs
  // a connection; without one the main menu is loaded directly.
  if (isConnected()) {
    net::Client().LeaveRoom();
  } else {
    vx_UtilityHelper::LoadLevel(vx_GameData::LoadedOrDefaults().MainMenuScene);
  }
}

void vx_RoomMenu::Suicide() {
  net::NetworkView* view = net::NetworkView::Find(vx_GameManager::m_view);
  // The view id may no longer match a live object, for instance between death and respawn, and
  // then nothing is counted.
  engine::GameObject* body = view ? &view->gameObject() : nullptr;
  if (!body) {
    engine::Debug::LogError("This view " + std::to_string(vx_GameManager::m_view.get()) + " is not found");
    return;
  }
  vx_SelfDamage* damage = GetInterface<vx_SelfDamage>(*body);
  if (damage) damage->Suicide();
  vx_Cursor::Lock(true);
  showMenu = false;
  // Only the body the manager holds as the local player's counts; any other body leaves
  // SuicideCount unchanged.
  if (manager_ && body == manager_->OurPlayer.get()) vx_GameManager::SuicideCount = vx_GameManager::SuicideCount.get() + 1;
  // The first and second counted suicides let the player go on; the third makes the count 3, which
  // is above 2, and takes him out of the match.
  if (vx_GameManager::SuicideCount.get() > 2) {
    isPlaying = false;
    if (damage) damage->GiveUp();
    // Undoes the lock set above, since the player is leaving and needs the cursor for menus.
    vx_Cursor::Lock(false);
    LeftOfRoom();
  }
}
