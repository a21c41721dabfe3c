// The lobby scene's controller: the nickname (account, guest or typed, with the staff password
// window), the region, the connection to the room service, the room list, joining (with the
// room's password as the service's join secret), quick match, room creation with its choices,
// the settings window, the coins and level display, and the notices of why the last match
// ended (kicked, idle, ping). The windows are `MenusUI` entries, shown and hidden by index.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lobby/lobby_settings.h"
#include "lobby/lobby_types.h"
#include "match/game_data.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/net/room_client.h"

namespace engine {
class Dropdown;
class GameObject;
class Image;
class InputField;
class Slider;
class Text;
class Toggle;
}  // namespace engine
class vx_RoomInfo;
class LoginUserInfo;

class vx_Lobby : public engine::Behaviour, private net::RoomCallbacks {
 public:
  // Window indices of MenusUI (0, 1, 9 and MainMenuWindow as the design fixes them; the rest
  // are this scene's).
  static constexpr int kNameWindow = 0, kHeaderWindow = 1, kHostWindow = 3, kSettingsWindow = 4,
                       kChangeServerWindow = 5, kQuitWindow = 6, kRoomPasswordWindow = 7, kSeekingWindow = 8,
                       kStaffPasswordWindow = 9, kMaxPingWindow = 10, kDisconnectWindow = 11, kNewLevelWindow = 12,
                       kShopWindow = 13;
  static constexpr const char* kWrongRoomPassword = "Wrong room password";

  // ---- scene values
  std::string playerName;
  std::string hostName;
  int MainMenuWindow = 2;
  std::string RoomNamePrefix = "HarrowRoom {0}";
  std::string PlayerNamePrefix = "Guest {0}";
  SeverRegionCode DefaultServer = SeverRegionCode::usw;
  bool ShowServiceStatistics = false;
  std::vector<int> maxPlayers = {6, 2, 4, 8};
  int players = 0;
  std::vector<int> RoomTime = {600, 300, 900, 1200};
  int r_Time = 0;
  std::vector<int> RoomKills = {50, 100, 150, 200};
  int CurrentMaxKills = 0;
  std::vector<int> MaxPing = {100, 200, 500, 1000};
  int CurrentMaxPing = 0;
  std::vector<GameModesEnabled> GameModes;
  int CurrentGameMode = 0;
  int CurrentScene = 0;
  bool GamePerRounds = false, AutoTeamSelection = false, FriendlyFire = false;
  float MaxBackgroundVolume = 0.3f;
  std::vector<engine::Handle<engine::GameObject>> MenusUI;

  // ---- widgets (set by the scene builder)
  engine::Handle<engine::InputField> NameInput, StaffPasswordInput, RoomNameInput, PasswordInput, RoomPasswordInput;
  engine::Handle<engine::Toggle> WithBotsToggle, GamePerRoundsToggle, AutoTeamToggle, FriendlyFireToggle;
  engine::Handle<engine::Text> PlayerNameText, CoinsText, LevelText, MaxPlayerText, RoundTimeText, MaxKillsText,
      MaxPingText, GameModeText, MapNameText, LoadingText, MessageText, PasswordMessageText, DisconnectText,
      NewLevelText, NoRoomsText, RegionText;
  engine::Handle<engine::Image> MapPreview, LevelIcon;
  engine::Handle<engine::Dropdown> RegionDropdown, QualityDropdown, AnisoDropdown, ClassDropdown;
  engine::Handle<engine::Slider> VolumeSlider, BackgroundVolumeSlider, SensitivitySlider, AimSensitivitySlider,
      WeaponFovSlider;
  engine::Handle<engine::Toggle> FrameRateToggle, IMVToggle, IMHToggle, MuteVoiceToggle, PushToTalkToggle;
  engine::Handle<engine::GameObject> RoomListPanel, LoadingScreen, FadeImage, KickMessage, PingKickMessage,
      AFKKickMessage, StatisticsPanel;

  // ---- run time
  std::vector<engine::Handle<vx_RoomInfo>> CacheRoomList;
  // The listed room whose password is asked for: its listing, kept current by each new list
  // (the entry on screen is rebuilt with every list).
  std::optional<net::RoomInfo> checkingRoom;
  int PendingRegion = -1;
  bool FirstConnectionMade = false, serverchangeRequested = false, isSeekingMatch = false, AppQuit = false;
  std::string CachePlayerName;
  LobbySettings Settings;

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void FixedUpdate() override;
  void OnApplicationQuit() override;

  // ---- entry points of the lobby's widgets
  void EnterName(engine::InputField& field);
  void EnterPassword(engine::InputField& field);
  void GeneratePlayerName();
  void AutoMatch();
  void CreateRoom();
  void OnEnterPassworld(engine::InputField& field);
  void ClosePassField();
  void ChangeMaxPlayer(bool plus);
  void ChangeRoundTime(bool plus);
  void ChangeMaxKills(bool plus);
  void ChangeMaxPing(bool fowr);
  void ChangeGameMode(bool plus);
  void ChangeMap(bool plus);
  void ChangeAutoTeamSelection(bool b) { AutoTeamSelection = b; }
  void ChangeFriendlyFire(bool b) { FriendlyFire = b; }
  void ChangeGamePerRound(bool b) { GamePerRounds = b; }
  void ChangeRoomName(const std::string& t) { hostName = t; }
  void ChangeServerCloud(int id);
  void ChangeWindow(int id);
  void ChangeWindow(int id, int id2);
  void QuitGame(bool b);
  void CloseKickMessage();
  void Save();
  void ResetSettings();
  void ResetRegion();
  void GetCoins();
  // Selects the player class and stores it.
  void OnChangeClass(PlayerClass playerClass);
  // Leaves the room service and loads another menu scene (customizer, class customizer, ranking).
  void LoadLocalLevel(const std::string& level);
  // Shows the main menu once in the service's lobby; joins the lobby or connects first.
  void GoToMainMenu();

  // ---- used by the room entries
  void ShowMaxPingMessage();
  void JoinListedRoom(const std::string& name, const std::string& password);
  void AskRoomPassword(vx_RoomInfo& room);

  // ---- reading
  // RoomKills[CurrentMaxKills], in flag captures (divided by 10) for CTF.
  int GetKills() const;
  // The room CreateRoom makes from the current choices, with `password` as its join secret.
  net::RoomOptions CreateRoomOptions(const std::string& password) const;
  const GameModesEnabled* SelectedMode() const;
  const SceneInfo* SelectedMap() const;
  // The region list's current entry as a region code.
  std::string SelectedRegion() const;
  bool InMainMenu() const;

  static constexpr int KillsToFlagDivisor = 10;

 private:
  void OnConnectedToMaster() override;
  void OnJoinedLobby() override;
  void OnRoomListUpdate(const std::vector<net::RoomInfo>& rooms) override;
  void OnJoinedRoom() override;
  void OnJoinRandomFailed(net::ErrorCode code, const std::string& message) override;
  void OnJoinRoomFailed(net::ErrorCode code, const std::string& message) override;
  void OnCreateRoomFailed(net::ErrorCode code, const std::string& message) override;
  void OnDisconnected(net::DisconnectCause cause) override;

  engine::Routine StartFade();
  engine::Routine ShowLoadingScreen(bool autoHide, float showTime);
  engine::Routine AutoMatchIE();
  engine::Routine MoveToGameScene();
  void GetPlayerName();
  void ConnectToService();
  void ConnectToRegion(int entry);
  void CreatePublicRoom();
  void BackToServiceLobby();
  void FillGameModes();
  void LoadSettings();
  void SetUpTexts();
  void ShowNotices();
  void RefreshChoiceTexts();
  void RefreshCoins(bool animate);
  void OnUpdateData(const LoginUserInfo& user);
  void HideAllWindows();
  void ShowWindow(int id, bool shown);
  void SetMessage(const std::string& text);
  std::string GameVersion() const;

  bool loaded_ = false;  // modes, settings and texts are set up
  // A join asked for while the service's lobby was being joined again: made once it is.
  std::optional<std::pair<std::string, std::string>> pendingJoin_;
  int shownCoins_ = -1;
};

// Steps an index over a list of `count` entries by one with wrap-around.
int StepChoice(int index, int count, bool plus);
