/*
 * Takes the player from an opening fade to a room on the network service, and from there into the
 * match scene. Start runs StartFade, which waits for the game data, fills the controls, settles
 * the nickname and then connects; after that the service's callbacks carry the flow on, through
 * its lobby and room list to OnJoinedRoom, which loads the level. Requests only start work: a
 * join, creation or region change is finished in a later callback, with PendingRegion,
 * serverchangeRequested and pendingJoin_ holding what is still owed. The room choices are plain
 * indices into option lists, shared by the stepper buttons, the texts and the room options.
 * Callbacks are registered in OnEnable and removed in OnDisable.
 */
#include "lobby/lobby.h"

#include <algorithm>
#include <cstdio>

#include "accounts/database.h"
#include "accounts/login_pro_database.h"
#include "lobby/lobby_screen.h"
#include "lobby/room_info.h"
#include "match/game_texts.h"
#include "match/level_manager.h"
#include "match/network_game.h"
#include "match/player_properties.h"
#include "match/properties_keys.h"
#include "platform/engine/analytics.h"
#include "platform/engine/application.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/prefs.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui.h"
#include "platform/net/network_view.h"
#include "services/utility_helper.h"

namespace {

// A handle that is empty, or whose widget has been destroyed, is skipped, so callers can set any
// text without testing for the widget first.
void SetText(const engine::Handle<engine::Text>& text, std::string value) {
  if (text) text->text = std::move(value);
}

// One-value form of FormatText: "Create {0}" filled with "Desert" gives "Create Desert".
std::string Fill(const std::string& pattern, const std::string& value) {
  return FormatText(pattern, {value});
}

// "Guest 0042": the number with four digits, leading zeros kept.
std::string GuestName(int number) {
  // Room for seven characters and the terminator. The callers' range up to 9999 needs four digits,
  // and snprintf would cut a longer number rather than write past the end.
  char digits[8];
  std::snprintf(digits, sizeof digits, "%04d", number);
  return std::string("Guest ") + digits;
}

// The properties shown to players who are still outside a room. Both ways of creating a room
// publish this list, and OnEnterPassworld reads MaxPing from a listed room, so a key needed before
// joining has to be here as well as in the room's own properties.
const char* const kRoomListKeys[] = {
    PropertiesKeys::TimeRoom,     PropertiesKeys::RoomGameMode,    PropertiesKeys::LevelName,
    PropertiesKeys::GamePerRounds, PropertiesKeys::AutoTeam,       PropertiesKeys::CustomSceneName,
    PropertiesKeys::RoomMaxKills, PropertiesKeys::RoomFrienlyFire, PropertiesKeys::MaxPing,
    PropertiesKeys::RoomPassworld, PropertiesKeys::WithBots,
};

std::vector<std::string> ListedKeys() { return {std::begin(kRoomListKeys), std::end(kRoomListKeys)}; }

}  // namespace

// Moves one step and wraps at both ends: with 4 entries, 3 goes up to 0 and 0 goes down to 3. An
// empty list gives 0, an index that Pick, SelectedMode and SelectedMap accept even then. An index
// already far past the end falls back to 0 in either direction.
int StepChoice(int index, int count, bool plus) {
  if (count <= 0) return 0;
  index += plus ? 1 : -1;
  if (index >= count) return 0;
  if (index < 0) return count - 1;
  return index;
}

// ---------------------------------------------------------------- creation

void vx_Lobby::Awake() {
  // Without an account store, the settings can demand a login first. The lobby then disables
  // itself and leaves the rest of its setup undone, because the scene is about to be replaced.
  if (!vx_DataBase::Instance()) {
    const vx_LoginProDataBase* settings = vx_LoginProDataBase::Instance();
    if (settings && settings->ForceLoginScene) {
      vx_UtilityHelper::LoadLevel("Login");
      SetEnabled(false);
      return;
    }
  }
  // OnJoinedRoom stops the queue before a match loads. It has to run again here, or a lobby
  // entered after a match would receive no service messages.
  net::Client().SetMessageQueueRunning(true);
  hostName = Fill(RoomNamePrefix, std::to_string(engine::Random::Range(10, 999)));
  vx_NetworkGame::Instance();
  HideAllWindows();
  // Game data still loaded from earlier lets the controls be filled before the first frame.
  // Otherwise StartFade loads it; StartFade repeats these three steps in both cases, so they have
  // to stand being run twice.
  if (vx_GameData::Instance()) {
    FillGameModes();
    LoadSettings();
    SetUpTexts();
  }
  if (StatisticsPanel) StatisticsPanel->SetActive(ShowServiceStatistics);
}

void vx_Lobby::Start() {
  // Awake may have disabled the lobby on its way to the login scene; the start-up routine, which
  // ends by connecting, must not run then.
  if (!enabled()) return;
  if (RoomNameInput) RoomNameInput->SetTextWithoutNotify(hostName);
  StartCoroutine(StartFade());
}

// The lobby itself is the key for both registrations, and OnDisable uses the same key to remove
// them. The lambda captures this, so a subscription that outlived the lobby would call into a dead
// object.
void vx_Lobby::OnEnable() {
  net::Client().AddCallbackTarget(this);
  vx_DataBase::OnUpdateData->Subscribe(this, [this](const LoginUserInfo& user) { OnUpdateData(user); });
}

void vx_Lobby::OnDisable() {
  net::Client().RemoveCallbackTarget(this);
  vx_DataBase::OnUpdateData->Unsubscribe(this);
}

// Repeats the removal for a lobby being destroyed, so no callback target or subscription is left
// pointing at it.
void vx_Lobby::OnDestroy() { OnDisable(); }

// Rebuilds the list from the enabled modes, which invalidates any pointer SelectedMode returned
// before.
void vx_Lobby::FillGameModes() {
  GameModes.clear();
  for (const GameModesEnabled& mode : vx_GameData::LoadedOrDefaults().m_GameModesAvailables)
    if (mode.isEnabled) GameModes.push_back(mode);
  // The list may now be shorter than the index: 5 with three modes becomes 2. The inner max keeps
  // the upper bound at 0 for an empty list, since std::clamp needs a lower bound that isn't above
  // the upper one.
  CurrentGameMode = std::clamp(CurrentGameMode, 0, std::max(0, static_cast<int>(GameModes.size()) - 1));
}

// The start-up sequence, spread over frames. Once the data is there it takes about 3.5 seconds:
// 0.5 and 1.0 behind the fade image, then 2.0 of loading screen, and only then is the nickname
// settled and the connection begun.
engine::Routine vx_Lobby::StartFade() {
  if (FadeImage) FadeImage->SetActive(true);
  SetText(LoadingText, std::string(vx_GameTexts::LoadingLocalContent));
  if (LoadingScreen) LoadingScreen->SetActive(true);
  // The load runs as its own routine, and this one sleeps until isDataCached turns true.
  // Everything below reads the loaded data.
  if (!vx_GameData::Instance()) {
    StartCoroutine(vx_GameData::AsyncLoadData());
    co_await engine::WaitUntil([] { return vx_GameData::isDataCached.get(); });
  }
  co_await engine::NextFrame();
  engine::Application::SetTargetFrameRate(vx_GameData::LoadedOrDefaults().Lock60FPS ? 60 : 0);
  // The order matters: SetUpTexts shows the current mode and the quality and filtering values, so
  // the mode list and the settings must be filled before it.
  FillGameModes();
  LoadSettings();
  SetUpTexts();
  co_await engine::WaitForSeconds(0.5f);
  co_await engine::WaitForSeconds(1.0f);  // the black screen fades out
  if (FadeImage) FadeImage->SetActive(false);
  co_await ShowLoadingScreen(true, 2.0f);
  GetPlayerName();
}

// With autoHide false the screen stays up until a later call takes it down. ConnectToService opens
// it that way, and OnJoinedLobby ends it with a half-second call that hides it.
engine::Routine vx_Lobby::ShowLoadingScreen(bool autoHide, float showTime) {
  if (LoadingScreen) LoadingScreen->SetActive(true);
  if (!autoHide) co_return;
  co_await engine::WaitForSeconds(showTime);
  if (LoadingScreen) LoadingScreen->SetActive(false);
}

// ---------------------------------------------------------------- nickname

void vx_Lobby::GetPlayerName() {
  net::RoomClient& client = net::Client();
  // A nickname the client already holds wins, so it survives a return to the lobby. Next comes the
  // signed-in account's name, and last a random guest name.
  if (client.nickName().empty()) {
    const vx_DataBase* store = vx_DataBase::Instance();
    if (store && store->LocalUser && !store->isGuest()) {
      playerName = store->LocalUser->NickName;
    } else {
      playerName = GuestName(engine::Random::Range(0, 9999));
    }
    client.SetNickName(playerName);
  } else {
    playerName = client.nickName();
  }
  // False forces the text to be written, even when the amount equals the one last shown.
  RefreshCoins(false);
  GoToMainMenu();
}

// Offers a name in the name window: the remembered one if the game data allows it and one is
// stored, otherwise the prefix with a random number. The name is already in force while the window
// is open; EnterName replaces it.
void vx_Lobby::GeneratePlayerName() {
  const std::string fallback = Fill(PlayerNamePrefix, std::to_string(engine::Random::Range(1, 9999)));
  std::string name = fallback;
  if (vx_GameData::LoadedOrDefaults().RememberPlayerName && engine::PlayerPrefs::HasKey(PropertiesKeys::PlayerName))
    name = engine::PlayerPrefs::GetString(PropertiesKeys::PlayerName, fallback);
  if (NameInput) NameInput->SetTextWithoutNotify(name);
  net::Client().SetNickName(name);
  playerName = name;
  ChangeWindow(kNameWindow);
}

// Takes the typed name. An empty one is ignored and leaves the window open; an accepted one is
// stored for GeneratePlayerName to offer again, sent to the service, and followed by connecting.
void vx_Lobby::EnterName(engine::InputField& field) {
  const std::string typed = field.text();
  if (typed.empty()) return;
  CachePlayerName = typed;
  vx_GameData* data = vx_GameData::Instance();
  // 0 accepts the name, 1 asks for a password first, and 2 refuses it and empties the field.
  // Without game data the result is 0. The name is cached above because EnterPassword needs it
  // after the field is gone.
  const int check = data ? data->CheckPlayerName(typed) : 0;
  if (check == 1) {
    ChangeWindow(kStaffPasswordWindow);
    return;
  }
  if (check == 2) {
    field.SetTextWithoutNotify("");
    return;
  }
  std::string name = typed;
  std::erase(name, '\n');
  engine::PlayerPrefs::SetString(PropertiesKeys::PlayerName, name);
  playerName = name;
  net::Client().SetNickName(name);
  ShowWindow(kNameWindow, false);
  ConnectToService();
}

// Second half of EnterName for names that need a password, so it relies on CachePlayerName being
// set there. The field is emptied whether the password fits or not. Unlike EnterName, this path
// doesn't store the name in the preferences.
void vx_Lobby::EnterPassword(engine::InputField& field) {
  vx_GameData* data = vx_GameData::Instance();
  if (!data || !data->CheckPasswordUse(CachePlayerName, field.text())) {
    field.SetTextWithoutNotify("");
    return;
  }
  field.SetTextWithoutNotify("");
  playerName = CachePlayerName;
  net::Client().SetNickName(playerName);
  ShowWindow(kStaffPasswordWindow, false);
  ShowWindow(kNameWindow, false);
  ConnectToService();
}

// ---------------------------------------------------------------- connection and regions

std::string vx_Lobby::GameVersion() const { return vx_GameData::LoadedOrDefaults().GameVersion(); }

// The dropdown decides when there is one. Without it the pending entry is used, and entry 0 when
// none is pending, since a negative PendingRegion means no choice was made.
std::string vx_Lobby::SelectedRegion() const {
  return RegionCodeOfEntry(RegionDropdown ? RegionDropdown->value() : PendingRegion < 0 ? 0 : PendingRegion);
}

// Does nothing when already connected, so callers can use it freely as "make sure we are
// connecting". The player name goes along with the request and must be set before.
void vx_Lobby::ConnectToService() {
  net::RoomClient& client = net::Client();
  if (client.isConnected()) return;
  // A region picked before the first connection takes priority over the dropdown.
  client.ConnectToRegion(PendingRegion < 0 ? SelectedRegion() : RegionCodeOfEntry(PendingRegion), GameVersion(),
                         playerName);
  // Every connection counts as the first one made: a region chosen after it reconnects there.
  FirstConnectionMade = true;
  SetText(LoadingText, std::string(vx_GameTexts::ConnectingToGameServer));
  // No hide time is given, because nobody knows how long connecting takes; OnJoinedLobby ends the
  // screen.
  StartCoroutine(ShowLoadingScreen(false, 0));
}

// Connects to the given entry and remembers its code, which SetUpTexts reads back to preselect the
// region.
void vx_Lobby::ConnectToRegion(int entry) {
  const std::string code = RegionCodeOfEntry(entry);
  net::Client().ConnectToRegion(code, GameVersion(), playerName);
  engine::Debug::Log(std::to_string(PendingRegion) + " Pending Reg");
  engine::PlayerPrefs::SetString(PropertiesKeys::PreferredRegion, code);
  SetText(RegionText, code);
}

// Changes region in one of three ways. When connected, it must disconnect first, and
// OnDisconnected makes the new connection. Before the first connection, it only records the choice
// for ConnectToService. In the remaining cases it connects right away.
void vx_Lobby::ChangeServerCloud(int id) {
  net::RoomClient& client = net::Client();
  if (client.isConnected() && FirstConnectionMade) {
    PendingRegion = id;
    serverchangeRequested = true;
    ShowWindow(kChangeServerWindow, true);
    SetText(LoadingText, std::string(vx_GameTexts::ConnectingToGameServer));
    StartCoroutine(ShowLoadingScreen(false, 0));
    ShowWindow(kHeaderWindow, false);
    // The disconnect follows 0.2 seconds later, with the windows already switched. PendingRegion
    // and serverchangeRequested must be set before it, since OnDisconnected reads them to tell a
    // region change from a plain disconnect.
    Invoke("Disconnect", [] { net::Client().Disconnect(); }, 0.2f);
  } else if (!client.isConnected() && !FirstConnectionMade) {
    PendingRegion = id;
    serverchangeRequested = true;
    engine::PlayerPrefs::SetString(PropertiesKeys::PreferredRegion, RegionCodeOfEntry(id));
  } else {
    // Connecting directly leaves nothing for OnDisconnected to finish, so an older request is
    // dropped.
    serverchangeRequested = false;
    ConnectToRegion(id);
  }
  if (RegionDropdown) RegionDropdown->SetValueWithoutNotify(id);
}

// Carries on from wherever the connection stands: in the service's lobby the menu opens at once,
// and without a connection one is started.
void vx_Lobby::GoToMainMenu() {
  net::RoomClient& client = net::Client();
  if (client.isConnected() && client.inLobby()) {
    ShowWindow(MainMenuWindow, true);
    ShowWindow(kHeaderWindow, true);
  } else if (client.isConnected()) {
    // In states between these, a step is already under way and its callback goes on; OnJoinedLobby
    // opens the menu.
    if (client.state() == net::ClientState::ConnectedToMaster) client.JoinLobby();
  } else {
    ConnectToService();
  }
}

void vx_Lobby::OnConnectedToMaster() {
  if (!net::Client().inLobby()) net::Client().JoinLobby();
}

void vx_Lobby::OnJoinedLobby() {
  engine::Debug::Log("Player joined to the lobby: " + net::Client().userId());
  // Replays a join that JoinListedRoom had to put off. The request is taken out and cleared before
  // it is sent, so it is made once and not again on the next entry to the lobby.
  if (pendingJoin_) {
    const auto [name, password] = std::move(*pendingJoin_);
    pendingJoin_.reset();
    net::Client().JoinRoom(name, password);
  }
  if (FadeImage) FadeImage->SetActive(false);
  ShowWindow(kChangeServerWindow, false);
  ShowWindow(MainMenuWindow, true);
  ShowWindow(kHeaderWindow, true);
  StartCoroutine(ShowLoadingScreen(true, 0.5f));
}

// Handles both lost connections and those the lobby ended itself. A put-off join belonged to the
// old connection and is dropped in either case.
void vx_Lobby::OnDisconnected(net::DisconnectCause cause) {
  pendingJoin_.reset();
  // A disconnect the client asked for, as in a region change, is expected and shows no error
  // window.
  if (cause != net::DisconnectCause::DisconnectByClientLogic) {
    if (FadeImage) FadeImage->SetActive(false);
    ShowWindow(kDisconnectWindow, true);
    SetText(DisconnectText, Fill(std::string(vx_GameTexts::DisconnectCause), net::DisconnectCauseName(cause)));
    engine::Debug::LogWarning(std::string("Failed to connect to server, cause: ") + net::DisconnectCauseName(cause));
  }
  // Tested before the region logic, so that quitting can't start a new connection.
  if (AppQuit) {
    engine::Debug::Log("Disconnect from Server!");
    return;
  }
  if (PendingRegion < 0) {
    engine::Debug::Log("Disconnect from cloud!");
  } else if (serverchangeRequested) {
    engine::Debug::Log("Changing server!");
    // Cleared before connecting, so one request leads to one reconnect.
    serverchangeRequested = false;
    ConnectToRegion(PendingRegion);
  } else {
    engine::Debug::Log("Disconnect from Server.");
  }
}

// ---------------------------------------------------------------- room list and joining

void vx_Lobby::OnRoomListUpdate(const std::vector<net::RoomInfo>& rooms) {
  engine::Debug::Log("We received a new room list, total rooms: " + std::to_string(rooms.size()));
  // The list is rebuilt from nothing on each update. An entry may have been destroyed in the
  // meantime, which is why its handle is tested.
  for (const engine::Handle<vx_RoomInfo>& entry : CacheRoomList)
    if (entry) engine::Destroy(&entry->gameObject());
  CacheRoomList.clear();
  if (checkingRoom)
    for (const net::RoomInfo& room : rooms)
      if (room.name == checkingRoom->name) checkingRoom = room;
  SetText(NoRoomsText, rooms.empty() ? std::string(vx_GameTexts::NoRoomsCreated) : std::string());
  // Without a panel no entries are built, but the chosen room and the empty-list text have been
  // brought up to date by now.
  if (!RoomListPanel) return;
  for (const net::RoomInfo& room : rooms) {
    vx_RoomInfo* entry = BuildRoomEntry(*RoomListPanel, *this);
    entry->GetInfo(room);
    CacheRoomList.emplace_back(entry);
  }
}

void vx_Lobby::ShowMaxPingMessage() { ShowWindow(kMaxPingWindow, true); }

// The client may turn the request down on the spot. If it is just entering the lobby, the request
// waits for OnJoinedLobby, and a newer one replaces it; in other states the player is told. Once
// accepted, the result comes through OnJoinedRoom or OnJoinRoomFailed.
void vx_Lobby::JoinListedRoom(const std::string& name, const std::string& password) {
  net::RoomClient& client = net::Client();
  if (client.JoinRoom(name, password)) return;
  if (client.state() == net::ClientState::JoiningLobby) {
    pendingJoin_.emplace(name, password);
    return;
  }
  SetMessage("Cannot join the room now: not connected to the room service");
}

void vx_Lobby::AskRoomPassword(vx_RoomInfo& room) {
  // Kept as a copy, because the list entry is destroyed at the next room update. OnRoomListUpdate
  // then refreshes the copy by name; a room that has left the list keeps its last known values.
  checkingRoom = room.cacheInfo;
  SetText(PasswordMessageText, "");
  if (RoomPasswordInput) RoomPasswordInput->SetTextWithoutNotify("");
  ShowWindow(kRoomPasswordWindow, true);
}

void vx_Lobby::OnEnterPassworld(engine::InputField& field) {
  if (!checkingRoom) {
    engine::Debug::LogError("Checking room is not assigned more!");
    return;
  }
  // Read before the field is emptied on the next line, since clearing it would lose the password.
  const std::string typed = field.text();
  field.SetTextWithoutNotify("");
  const net::RoomInfo& room = *checkingRoom;
  // A limit of 0 skips the test for a full room.
  if (room.maxPlayers > 0 && room.playerCount >= room.maxPlayers) {
    SetText(PasswordMessageText, kWrongRoomPassword);
    return;
  }
  if (net::Client().GetPing() >= room.customProperties.Get(PropertiesKeys::MaxPing).AsInt()) return;
  // The password goes to the room service as the join secret; the service refuses a wrong one.
  engine::Analytics::CustomEvent("Join_password_room");
  JoinListedRoom(room.name, typed);
}

void vx_Lobby::ClosePassField() {
  // Without a chosen room, a password entered later is turned away by OnEnterPassworld.
  checkingRoom.reset();
  ShowWindow(kRoomPasswordWindow, false);
}

void vx_Lobby::BackToServiceLobby() {
  // A refused join or creation leaves the service's lobby: back in it, the list stays current.
  net::RoomClient& client = net::Client();
  if (client.state() == net::ClientState::ConnectedToMaster) client.JoinLobby();
}

void vx_Lobby::OnJoinRoomFailed(net::ErrorCode code, const std::string& message) {
  BackToServiceLobby();
  if (code == net::ErrorCode::WrongSecret) {
    // Shown in two places: in the password window and in the lobby's general message line.
    SetText(PasswordMessageText, kWrongRoomPassword);
    SetMessage(kWrongRoomPassword);
    return;
  }
  SetMessage("Could not join the room: " + message);
}

void vx_Lobby::OnCreateRoomFailed(net::ErrorCode, const std::string& message) {
  BackToServiceLobby();
  SetMessage("Could not create the room: " + message);
}

// ---------------------------------------------------------------- creating rooms

const GameModesEnabled* vx_Lobby::SelectedMode() const {
  // Null when no mode is enabled; callers then fall back to TDM or leave their text alone. The
  // pointer leads into GameModes and lasts until FillGameModes runs again.
  if (CurrentGameMode < 0 || CurrentGameMode >= static_cast<int>(GameModes.size())) return nullptr;
  return &GameModes[CurrentGameMode];
}

const SceneInfo* vx_Lobby::SelectedMap() const {
  const std::vector<SceneInfo>& scenes = vx_GameData::LoadedOrDefaults().AllScenes;
  if (CurrentScene < 0 || CurrentScene >= static_cast<int>(scenes.size())) return nullptr;
  return &scenes[CurrentScene];
}

// The score limit for the chosen mode. In CTF it counts flags, so the kill figure is divided,
// dropping any remainder. The menu text and the created room both use this result and therefore
// agree.
int vx_Lobby::GetKills() const {
  const int kills = RoomKills.empty() ? 0 : RoomKills[std::clamp(CurrentMaxKills, 0, static_cast<int>(RoomKills.size()) - 1)];
  const GameModesEnabled* mode = SelectedMode();
  return mode && mode->m_GameMode == GameMode::CTF ? kills / KillsToFlagDivisor : kills;
}

namespace {

// Forgiving lookup: with three values, index 7 gives the third and -1 the first. An empty list
// gives 0.
int Pick(const std::vector<int>& list, int index) {
  return list.empty() ? 0 : list[std::clamp(index, 0, static_cast<int>(list.size()) - 1)];
}

}  // namespace

// Turns the current choices into the service's room description. With no mode the room is TDM, and
// with no map the two scene names are empty. MoveToGameScene later reads LevelName from these
// properties to load the scene.
net::RoomOptions vx_Lobby::CreateRoomOptions(const std::string& password) const {
  const GameModesEnabled* mode = SelectedMode();
  const SceneInfo* map = SelectedMap();
  net::RoomOptions options;
  options.maxPlayers = Pick(maxPlayers, players);
  options.isOpen = options.isVisible = true;
  options.cleanupCacheOnLeave = true;
  options.publishUserId = true;
  options.customRoomPropertiesForLobby = ListedKeys();
  options.customRoomProperties = {
      {PropertiesKeys::TimeRoom, net::Value(Pick(RoomTime, r_Time))},
      {PropertiesKeys::RoomGameMode, net::Value(mode ? mode->ModeName : std::string(ToString(GameMode::TDM)))},
      {PropertiesKeys::LevelName, net::Value(map ? map->RealSceneName : std::string())},
      {PropertiesKeys::GamePerRounds,
       net::Value(static_cast<std::int32_t>(GamePerRounds ? RoundStyle::Rounds : RoundStyle::OneMacht))},
      {PropertiesKeys::AutoTeam, net::Value(AutoTeamSelection)},
      {PropertiesKeys::CustomSceneName, net::Value(map ? map->ShowName : std::string())},
      {PropertiesKeys::RoomMaxKills, net::Value(GetKills())},
      {PropertiesKeys::RoomFrienlyFire, net::Value(FriendlyFire)},
      {PropertiesKeys::MaxPing, net::Value(Pick(MaxPing, CurrentMaxPing))},
      // The password is the service's join secret, which no listing shows; the key stays empty.
      {PropertiesKeys::RoomPassworld, net::Value("")},
      {PropertiesKeys::WithBots, net::Value(WithBotsToggle ? WithBotsToggle->isOn() : true)},
  };
  options.joinSecret = password;
  return options;
}

// Without a connection this only starts one; the room isn't created afterwards by itself, so the
// player has to ask again.
void vx_Lobby::CreateRoom() {
  net::RoomClient& client = net::Client();
  if (!client.isConnected()) {
    ConnectToService();
    return;
  }
  client.SetNickName(playerName);
  const std::string password = PasswordInput ? PasswordInput->text() : std::string();
  // An empty field keeps the name generated in Awake or the last one used.
  if (RoomNameInput && !RoomNameInput->text().empty()) hostName = RoomNameInput->text();
  // False means the request was not taken. True means it was sent: the room itself is reported
  // later by OnJoinedRoom or OnCreateRoomFailed, so the events below count requests, not finished
  // rooms.
  if (!client.CreateRoom(hostName, CreateRoomOptions(password))) {
    SetMessage("Cannot create the room now: please try again in a moment");
    return;
  }
  const SceneInfo* map = SelectedMap();
  engine::Analytics::CustomEvent(Fill("Create {0}", map ? map->RealSceneName : std::string()));
  engine::Analytics::CustomEvent("Create_room");
}

void vx_Lobby::AutoMatch() {
  if (!net::Client().isConnected()) {
    ConnectToService();
    return;
  }
  // The search waits three seconds before asking the service; further presses in that time must
  // not start a second search.
  if (isSeekingMatch) return;
  isSeekingMatch = true;
  StartCoroutine(AutoMatchIE());
}

engine::Routine vx_Lobby::AutoMatchIE() {
  ShowWindow(kSeekingWindow, true);
  co_await engine::WaitForSeconds(3.0f);
  engine::Analytics::CustomEvent("automatch");
  // Only sends the request. A match arrives in OnJoinedRoom, while finding none leads to
  // OnJoinRandomFailed, which opens a public room instead.
  net::Client().JoinRandomRoom();
  isSeekingMatch = false;
  ShowWindow(kSeekingWindow, false);
}

void vx_Lobby::OnJoinRandomFailed(net::ErrorCode, const std::string&) {
  engine::Debug::Log("No games to join found on matchmaking, creating one.");
  CreatePublicRoom();
}

void vx_Lobby::CreatePublicRoom() {
  const vx_GameData& data = vx_GameData::LoadedOrDefaults();
  const std::string nick = net::Client().nickName();
  // Two characters of the nickname and a random number: "Guest 0042" with 731 gives "[PUBLIC]
  // Gu731". A shorter nickname simply contributes less.
  const std::string name = "[PUBLIC] " + nick.substr(0, 2) + std::to_string(engine::Random::Range(0, 9999));
  // Map, round time and kill limit are drawn at random, not taken from the menu. Range leaves out
  // its upper bound here, so the size of the list can be passed as it stands.
  const SceneInfo* map = data.AllScenes.empty() ? nullptr
                                                : &data.AllScenes[engine::Random::Range(0, static_cast<int>(data.AllScenes.size()))];
  // The first enabled mode, whatever is selected in the menu. GetKills works from the selected
  // mode, so the division for CTF is repeated below for this one.
  const GameModesEnabled* mode = GameModes.empty() ? nullptr : &GameModes.front();
  int kills = RoomKills.empty() ? 0 : RoomKills[engine::Random::Range(0, static_cast<int>(RoomKills.size()))];
  if (mode && mode->m_GameMode == GameMode::CTF) kills /= KillsToFlagDivisor;
  net::RoomOptions options;
  options.maxPlayers = Pick(maxPlayers, 0);
  options.isOpen = options.isVisible = true;
  options.cleanupCacheOnLeave = true;
  options.customRoomPropertiesForLobby = ListedKeys();
  options.customRoomProperties = {
      {PropertiesKeys::TimeRoom,
       net::Value(RoomTime.empty() ? 0 : RoomTime[engine::Random::Range(0, static_cast<int>(RoomTime.size()))])},
      {PropertiesKeys::RoomGameMode, net::Value(mode ? mode->ModeName : std::string(ToString(GameMode::TDM)))},
      {PropertiesKeys::LevelName, net::Value(map ? map->RealSceneName : std::string())},
      {PropertiesKeys::GamePerRounds, net::Value(static_cast<std::int32_t>(RoundStyle::OneMacht))},
      {PropertiesKeys::AutoTeam, net::Value(false)},
      {PropertiesKeys::CustomSceneName, net::Value(map ? map->ShowName : std::string())},
      {PropertiesKeys::RoomMaxKills, net::Value(kills)},
      {PropertiesKeys::RoomFrienlyFire, net::Value(false)},
      {PropertiesKeys::MaxPing, net::Value(Pick(MaxPing, CurrentMaxPing))},
      {PropertiesKeys::RoomPassworld, net::Value("")},
      {PropertiesKeys::WithBots, net::Value(true)},
  };
  net::Client().CreateRoom(name, options);
}

// ---------------------------------------------------------------- moving to the match

void vx_Lobby::OnJoinedRoom() {
  engine::Debug::Log("We have joined a room.");
  // What the room replays belongs to the match scene: held until it has loaded.
  net::Client().SetMessageQueueRunning(false);
  StartCoroutine(MoveToGameScene());
}

engine::Routine vx_Lobby::MoveToGameScene() {
  // The level name comes from the room's properties, which can be read only once the client is in
  // the room. Everyone in the room reads the same property and so loads the same scene.
  co_await engine::WaitUntil([] { return net::Client().inRoom(); });
  net::RoomClient& client = net::Client();
  client.SetMessageQueueRunning(false);
  vx_UtilityHelper::LoadLevel(client.roomProperties().Get(PropertiesKeys::LevelName).AsString());
}

// ---------------------------------------------------------------- choices

void vx_Lobby::ChangeMaxPlayer(bool plus) {
  // This and the steppers below move only an index; the value is looked up when the texts are
  // drawn and again when a room is created.
  players = StepChoice(players, static_cast<int>(maxPlayers.size()), plus);
  RefreshChoiceTexts();
}
void vx_Lobby::ChangeRoundTime(bool plus) {
  r_Time = StepChoice(r_Time, static_cast<int>(RoomTime.size()), plus);
  RefreshChoiceTexts();
}
void vx_Lobby::ChangeMaxKills(bool plus) {
  CurrentMaxKills = StepChoice(CurrentMaxKills, static_cast<int>(RoomKills.size()), plus);
  RefreshChoiceTexts();
}
void vx_Lobby::ChangeMaxPing(bool fowr) {
  CurrentMaxPing = StepChoice(CurrentMaxPing, static_cast<int>(MaxPing.size()), fowr);
  RefreshChoiceTexts();
}
void vx_Lobby::ChangeGameMode(bool plus) {
  // Changes the score line too, since GetKills depends on the mode.
  CurrentGameMode = StepChoice(CurrentGameMode, static_cast<int>(GameModes.size()), plus);
  RefreshChoiceTexts();
}
void vx_Lobby::ChangeMap(bool plus) {
  CurrentScene = StepChoice(CurrentScene, static_cast<int>(vx_GameData::LoadedOrDefaults().AllScenes.size()), plus);
  RefreshChoiceTexts();
}

void vx_Lobby::RefreshChoiceTexts() {
  SetText(MaxPlayerText, FormatText("{0} {1}", {std::to_string(Pick(maxPlayers, players)), vx_GameTexts::Players}));
  // Round times are in seconds: 300 shows as "5 Minutes", and 90 as "1 Minutes" because the
  // division drops the rest.
  SetText(RoundTimeText, std::to_string(Pick(RoomTime, r_Time) / 60) + " Minutes");
  const GameModesEnabled* mode = SelectedMode();
  if (mode) SetText(GameModeText, PlayerProperties::GetName(mode->m_GameMode));
  const bool flags = mode && mode->m_GameMode == GameMode::CTF;
  SetText(MaxKillsText, FormatText("{0} {1}", {std::to_string(GetKills()), flags ? "Flags" : vx_GameTexts::Kills}));
  // With no valid map, the previous name and preview stay on screen.
  if (const SceneInfo* map = SelectedMap()) {
    SetText(MapNameText, map->ShowName);
    if (MapPreview) MapPreview->sprite = map->Preview;
  }
  const int ping = Pick(MaxPing, CurrentMaxPing);
  SetText(MaxPingText, ping == 0 ? std::string(vx_GameTexts::NoLimit) : std::to_string(ping) + " ms");
}

// ---------------------------------------------------------------- windows

void vx_Lobby::HideAllWindows() {
  for (const engine::Handle<engine::GameObject>& window : MenusUI)
    if (window) window->SetActive(false);
}

void vx_Lobby::ShowWindow(int id, bool shown) {
  // Window ids are positions in MenusUI. A scene that lacks a window has a short list or an empty
  // slot there, and the call is ignored.
  if (id < 0 || id >= static_cast<int>(MenusUI.size()) || !MenusUI[id]) return;
  MenusUI[id]->SetActive(shown);
}

// Opens one window and closes the others. The header is left as it is, because it stays visible
// across menu pages.
void vx_Lobby::ChangeWindow(int id) {
  for (int i = 0; i < static_cast<int>(MenusUI.size()); ++i)
    if (i != kHeaderWindow) ShowWindow(i, i == id);
}

void vx_Lobby::ChangeWindow(int id, int id2) {
  ChangeWindow(id);
  // Has to come second, since the call above would close it again.
  ShowWindow(id2, true);
}

bool vx_Lobby::InMainMenu() const {
  return MainMenuWindow < static_cast<int>(MenusUI.size()) && MenusUI[MainMenuWindow] &&
         MenusUI[MainMenuWindow]->activeSelf();
}

void vx_Lobby::SetMessage(const std::string& text) { SetText(MessageText, text); }

void vx_Lobby::QuitGame(bool b) {
  // False is the "no" answer of the quit window and only closes it.
  if (!b) {
    ShowWindow(kQuitWindow, false);
    return;
  }
  engine::Application::Quit();
}

void vx_Lobby::OnApplicationQuit() {
  // Set before disconnecting, because OnDisconnected checks it and must not reconnect while the
  // program ends.
  AppQuit = true;
  // The flag is static; left true, it would let the wait in StartFade pass before new data had
  // loaded.
  vx_GameData::isDataCached = false;
  net::RoomClient& client = net::Client();
  if (client.offlineMode()) client.SetOfflineMode(false);
  client.Disconnect();
}

// Polls the nickname at each physics step, so a change made anywhere shows up without an event.
void vx_Lobby::FixedUpdate() {
  if (net::Client().isConnected() && vx_GameData::Instance()) SetText(PlayerNameText, net::Client().nickName());
}

// ---------------------------------------------------------------- settings, notices, coins

void vx_Lobby::LoadSettings() {
  // The controls are filled without notifying, so that loading values doesn't set off their change
  // handlers as if the player had moved them.
  Settings.Load();
  if (VolumeSlider) VolumeSlider->SetValueWithoutNotify(Settings.volume);
  if (BackgroundVolumeSlider) {
    // The maximum goes first, so that the value is placed within its proper range.
    BackgroundVolumeSlider->maxValue = MaxBackgroundVolume;
    BackgroundVolumeSlider->SetValueWithoutNotify(Settings.backgroundVolume);
  }
  if (SensitivitySlider) SensitivitySlider->SetValueWithoutNotify(Settings.sensitivity);
  if (AimSensitivitySlider) AimSensitivitySlider->SetValueWithoutNotify(Settings.aimSensitivity);
  if (WeaponFovSlider) WeaponFovSlider->SetValueWithoutNotify(static_cast<float>(Settings.weaponFov));
  if (FrameRateToggle) FrameRateToggle->SetIsOnWithoutNotify(Settings.frameRate);
  if (IMVToggle) IMVToggle->SetIsOnWithoutNotify(Settings.invertVertical);
  if (IMHToggle) IMHToggle->SetIsOnWithoutNotify(Settings.invertHorizontal);
  if (MuteVoiceToggle) MuteVoiceToggle->SetIsOnWithoutNotify(Settings.muteVoiceChat);
  if (PushToTalkToggle) PushToTalkToggle->SetIsOnWithoutNotify(Settings.pushToTalk);
  // Notices come with each load of the settings, including the repeated one at start-up and
  // ResetSettings.
  ShowNotices();
}

void vx_Lobby::ShowNotices() {
  // The kick mark in the preferences is good for one notice: it is reset as soon as it is seen,
  // even if there is no panel to show it.
  if (engine::PlayerPrefs::GetInt(PropertiesKeys::KickKey) == 1) {
    if (KickMessage) KickMessage->SetActive(true);
    engine::PlayerPrefs::SetInt(PropertiesKeys::KickKey, 0);
  }
  vx_NetworkGame& game = vx_NetworkGame::Instance();
  if (game.hasPingKick && PingKickMessage) PingKickMessage->SetActive(true);
  if (game.hasAFKKick()) {
    if (AFKKickMessage) AFKKickMessage->SetActive(true);
    // Only the idle flag is cleared here; the ping flag stays until the notices are closed.
    const bool ping = game.hasPingKick;
    game.ClearKickFlags();
    game.hasPingKick = ping;
  }
  if (vx_LevelManager* levels = vx_LevelManager::Instance()) {
    if (levels->isNewLevel()) {
      if (vx_DataBase* store = vx_DataBase::Instance()) store->SaveNewCoins(200);
      if (const LevelInfo* level = levels->GetLevel()) {
        SetText(NewLevelText, level->Name);
        if (LevelIcon) LevelIcon->sprite = level->Icon;
      }
      ShowWindow(kNewLevelWindow, true);
      levels->Refresh();
    }
    levels->GetInfo();
  }
  // Copies a signed-in account's coins into the game data; for guests the value there stays
  // untouched.
  const vx_DataBase* store = vx_DataBase::Instance();
  if (store && store->LocalUser && !store->isGuest())
    if (vx_GameData* data = vx_GameData::Instance()) data->VirtualCoins.UserCoins = store->LocalUser->Coins;
}

void vx_Lobby::CloseKickMessage() {
  for (const auto* notice : {&KickMessage, &PingKickMessage, &AFKKickMessage})
    if (*notice) (*notice)->SetActive(false);
  // Until this runs, ShowNotices brings up the ping notice again on each load.
  vx_NetworkGame::Instance().hasPingKick = false;
}

void vx_Lobby::SetUpTexts() {
  if (QualityDropdown) {
    // This method runs several times; without clearing, the six entries would become twelve. An
    // entry's position is the stored quality number, from 0 for "VERY LOW" to 5 for "ULTRA", so
    // their order must stay.
    QualityDropdown->ClearOptions();
    QualityDropdown->AddOptions({"VERY LOW", "LOW", "MEDIUM", "HIGH", "VERY HIGH", "ULTRA"});
    QualityDropdown->SetValueWithoutNotify(Settings.quality);
  }
  if (AnisoDropdown) AnisoDropdown->SetValueWithoutNotify(Settings.aniso);
  if (ClassDropdown) ClassDropdown->SetValueWithoutNotify(static_cast<int>(PlayerProperties::GetSavePlayerClass()));
  if (RegionDropdown) {
    // With no stored region, or after ResetRegion, the default depends on the market: asia for
    // GooglePlay, usw otherwise. The default is only shown here, not written to the preferences.
    std::string stored = engine::PlayerPrefs::GetString(PropertiesKeys::PreferredRegion, "");
    if (stored.empty())
      stored = ToString(vx_GameData::LoadedOrDefaults().market == Market::GooglePlay ? SeverRegionCode::asia
                                                                                    : SeverRegionCode::usw);
    RegionDropdown->SetValueWithoutNotify(RegionEntryOfCode(stored));
    SetText(RegionText, stored);
  }
  if (const vx_LevelManager* levels = vx_LevelManager::Instance()) {
    if (const LevelInfo* level = levels->GetLevel()) {
      SetText(LevelText, level->Name);
      if (LevelIcon) LevelIcon->sprite = level->Icon;
    }
  }
  RefreshChoiceTexts();
  loaded_ = true;
}

// Reads the controls back into the settings and stores them. A control missing from the scene
// leaves its setting at the loaded value.
void vx_Lobby::Save() {
  if (VolumeSlider) Settings.volume = VolumeSlider->value();
  if (BackgroundVolumeSlider) Settings.backgroundVolume = BackgroundVolumeSlider->value();
  if (SensitivitySlider) Settings.sensitivity = SensitivitySlider->value();
  if (AimSensitivitySlider) Settings.aimSensitivity = AimSensitivitySlider->value();
  // The slider gives a fraction and the setting is whole: 70.9 becomes 70.
  if (WeaponFovSlider) Settings.weaponFov = static_cast<int>(WeaponFovSlider->value());
  if (QualityDropdown) Settings.quality = QualityDropdown->value();
  if (AnisoDropdown) Settings.aniso = AnisoDropdown->value();
  if (FrameRateToggle) Settings.frameRate = FrameRateToggle->isOn();
  if (IMVToggle) Settings.invertVertical = IMVToggle->isOn();
  if (IMHToggle) Settings.invertHorizontal = IMHToggle->isOn();
  if (MuteVoiceToggle) Settings.muteVoiceChat = MuteVoiceToggle->isOn();
  if (PushToTalkToggle) Settings.pushToTalk = PushToTalkToggle->isOn();
  Settings.Save();
}

// Goes back to what Settings.Load gives and refills the controls, dropping changes that were not
// saved.
void vx_Lobby::ResetSettings() {
  LoadSettings();
  SetUpTexts();
}

// An empty code counts as no choice; the next SetUpTexts picks the market's default.
void vx_Lobby::ResetRegion() { engine::PlayerPrefs::SetString(PropertiesKeys::PreferredRegion, ""); }

void vx_Lobby::RefreshCoins(bool animate) {
  const vx_DataBase* store = vx_DataBase::Instance();
  const int coins = store && store->LocalUser && !store->isGuest() ? store->LocalUser->Coins : 0;
  // With animate set, an unchanged amount is left alone. Guests and players without an account
  // have 0.
  if (animate && coins == shownCoins_) return;
  shownCoins_ = coins;
  SetText(CoinsText, std::to_string(coins));
}

// The account passed in is ignored; RefreshCoins reads the store itself.
void vx_Lobby::OnUpdateData(const LoginUserInfo&) { RefreshCoins(true); }

void vx_Lobby::OnChangeClass(PlayerClass playerClass) {
  PlayerProperties::SavePlayerClass(playerClass);
  // The class's number doubles as its position in the dropdown, so the two must keep the same
  // order.
  if (ClassDropdown) ClassDropdown->SetValueWithoutNotify(static_cast<int>(playerClass));
}

void vx_Lobby::LoadLocalLevel(const std::string& level) {
  net::Client().Disconnect();
  vx_UtilityHelper::LoadLevel(level);
}

void vx_Lobby::GetCoins() {
  vx_DataBase* store = vx_DataBase::Instance();
  // Gives 50 coins to a signed-in account; guests get nothing.
  if (store && store->LocalUser && !store->isGuest()) store->SaveNewCoins(50);
}
