/*
 * Builds the lobby's whole widget tree in code and wires it to one vx_Lobby controller.
 * BuildLobbyScreen creates the root and the controller, then adds the windows in a fixed order,
 * and each widget the controller must read or change later is stored in one of its handles.
 * Control flows the other way through small lambdas: a click or a changed value calls a public
 * method of vx_Lobby, and no lobby rule is decided here. Window appends each window to MenusUI, so
 * creation order is the window index that ChangeWindow takes. BuildRoomEntry is separate, since
 * list entries are made per listed room.
 */
#include "lobby/lobby_screen.h"

#include <string>

#include "accounts/account_screens.h"
#include "economy/shop_screen.h"
#include "lobby/lobby.h"
#include "lobby/room_info.h"
#include "match/match_types.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui.h"
#include "platform/engine/ui_build.h"

namespace {

using engine::build::Action;
using engine::build::Child;
using engine::build::Input;
using engine::build::Label;
using engine::build::Switch;

// Sets only the range and attaches no listener, so dragging a slider does not by itself call the
// lobby.
engine::Slider* Slide(engine::GameObject& parent, const std::string& name, float min, float max) {
  auto& slider = Child(parent, name).AddComponent<engine::Slider>();
  slider.minValue = min;
  slider.maxValue = max;
  return &slider;
}

// The window's index is the size of MenusUI before the call: the first becomes 0, the fourth 3,
// which is kHostWindow. Adding, removing or moving a call shifts every later index, so the
// constants in vx_Lobby must change with it.
engine::GameObject& Window(engine::GameObject& root, vx_Lobby& lobby, const std::string& name) {
  engine::GameObject& window = Child(root, name, false);
  window.AddComponent<engine::Panel>();
  lobby.MenusUI.emplace_back(&window);
  return window;
}

// "< Players: 6 Players >": the choice's text between its two step buttons.
template <class F>
engine::Text* Stepper(engine::GameObject& parent, const std::string& name, vx_Lobby& lobby, F step) {
  engine::GameObject& row = Child(parent, name);
  // Both lambdas copy `step`, because the parameter is gone by the time a button is clicked. The
  // `lobby` reference inside it still names the controller itself, which has to outlive the row.
  Action(row, "Previous", "<", &lobby, [step] { step(false); });
  engine::Text* text = Label(row, "Value");
  Action(row, "Next", ">", &lobby, [step] { step(true); });
  return text;
}

// Every choice follows one pattern: the step buttons or the toggle change the lobby's state, and
// the returned text handle lets the lobby show the new value. The row itself holds no choice, so
// the state in vx_Lobby is the only copy.
void BuildCreateRoomWindow(engine::GameObject& window, vx_Lobby& lobby) {
  Label(window, "Title", "CREATE ROOM");
  lobby.RoomNameInput = Input(window, "RoomName");
  // The name reaches hostName when editing ends, not on each keystroke.
  lobby.RoomNameInput->onEndEdit.Subscribe(&lobby, [&lobby](const std::string& t) { lobby.ChangeRoomName(t); });
  lobby.MapNameText = Stepper(window, "Map", lobby, [&lobby](bool plus) { lobby.ChangeMap(plus); });
  lobby.MapPreview = &Child(window, "MapPreview").AddComponent<engine::Image>();
  lobby.GameModeText = Stepper(window, "GameMode", lobby, [&lobby](bool plus) { lobby.ChangeGameMode(plus); });
  lobby.RoundTimeText = Stepper(window, "RoundTime", lobby, [&lobby](bool plus) { lobby.ChangeRoundTime(plus); });
  lobby.MaxKillsText = Stepper(window, "KillLimit", lobby, [&lobby](bool plus) { lobby.ChangeMaxKills(plus); });
  lobby.MaxPlayerText = Stepper(window, "MaxPlayers", lobby, [&lobby](bool plus) { lobby.ChangeMaxPlayer(plus); });
  lobby.MaxPingText = Stepper(window, "MaxPing", lobby, [&lobby](bool plus) { lobby.ChangeMaxPing(plus); });
  lobby.GamePerRoundsToggle = Switch(window, "PlayRounds");
  lobby.GamePerRoundsToggle->onValueChanged.Subscribe(&lobby, [&lobby](bool b) { lobby.ChangeGamePerRound(b); });
  lobby.AutoTeamToggle = Switch(window, "AutoTeams");
  lobby.AutoTeamToggle->onValueChanged.Subscribe(&lobby, [&lobby](bool b) { lobby.ChangeAutoTeamSelection(b); });
  lobby.FriendlyFireToggle = Switch(window, "FriendlyFire");
  lobby.FriendlyFireToggle->onValueChanged.Subscribe(&lobby, [&lobby](bool b) { lobby.ChangeFriendlyFire(b); });
  // Unlike the three toggles above, this one and the password field push nothing to the lobby;
  // their values have to be read through the handles.
  lobby.WithBotsToggle = Switch(window, "WithBots", true);
  lobby.PasswordInput = Input(window, "RoomPassword", true);
  lobby.PasswordInput->placeholder = "Password (empty: an open room)";
  Action(window, "CreateButton", "Create", &lobby, [&lobby] { lobby.CreateRoom(); });
  Action(window, "BackButton", "Back", &lobby, [&lobby] { lobby.ChangeWindow(lobby.MainMenuWindow); });
}

// The widgets here are only stored in handles, with no change listeners. Leaving through Back
// therefore makes no call to Save, while the Save button stores first and then returns to the main
// menu.
void BuildSettingsWindow(engine::GameObject& window, vx_Lobby& lobby) {
  Label(window, "Title", "SETTINGS");
  lobby.QualityDropdown = &Child(window, "Quality").AddComponent<engine::Dropdown>();
  lobby.AnisoDropdown = &Child(window, "Anisotropic").AddComponent<engine::Dropdown>();
  // A dropdown reports the position of its entry, so these three give 0, 1 and 2. Reordering them
  // would change the meaning of values already stored on a device.
  lobby.AnisoDropdown->AddOptions({"OFF", "ON", "FORCED ON"});
  lobby.VolumeSlider = Slide(window, "Volume", 0, 1);
  // The upper end is read once, while building: with the default of 0.3 the slider runs from 0 to
  // 0.3. A later change of MaxBackgroundVolume does not move it.
  lobby.BackgroundVolumeSlider = Slide(window, "MusicVolume", 0, lobby.MaxBackgroundVolume);
  lobby.SensitivitySlider = Slide(window, "Sensitivity", 1, 30);
  lobby.AimSensitivitySlider = Slide(window, "AimSensitivity", 1, 30);
  lobby.WeaponFovSlider = Slide(window, "WeaponFov", 40, 90);
  // The field of view is kept as an integer in LobbySettings, so the slider must not stop between
  // two degrees.
  lobby.WeaponFovSlider->wholeNumbers = true;
  lobby.FrameRateToggle = Switch(window, "ShowFrameRate");
  lobby.IMVToggle = Switch(window, "InvertVertical");
  lobby.IMHToggle = Switch(window, "InvertHorizontal");
  lobby.MuteVoiceToggle = Switch(window, "MuteVoiceChat");
  lobby.PushToTalkToggle = Switch(window, "PushToTalk");
  Action(window, "SaveButton", "Save", &lobby, [&lobby] { lobby.Save(); lobby.ChangeWindow(lobby.MainMenuWindow); });
  Action(window, "ResetButton", "Reset", &lobby, [&lobby] { lobby.ResetSettings(); });
  Action(window, "ResetRegionButton", "Reset region", &lobby, [&lobby] { lobby.ResetRegion(); });
  Action(window, "BackButton", "Back", &lobby, [&lobby] { lobby.ChangeWindow(lobby.MainMenuWindow); });
}

// Made with Child rather than Window, so a notice takes no index in MenusUI and ChangeWindow
// cannot address it. Notices share one close call, CloseKickMessage, whichever of them is open.
engine::GameObject& Notice(engine::GameObject& root, vx_Lobby& lobby, const std::string& name, const std::string& text) {
  engine::GameObject& notice = Child(root, name, false);
  notice.AddComponent<engine::Panel>();
  Label(notice, "Text", text);
  Action(notice, "CloseButton", "Close", &lobby, [&lobby] { lobby.CloseKickMessage(); });
  return notice;
}

}  // namespace

// Creates the widgets and bindings but fills in no room data; the caller passes the listing to
// GetInfo, which sets the texts and decides which markers and buttons show.
vx_RoomInfo* BuildRoomEntry(engine::GameObject& panel, vx_Lobby& lobby) {
  engine::GameObject& object = Child(panel, "Room");
  vx_RoomInfo& entry = object.AddComponent<vx_RoomInfo>();
  entry.Lobby = &lobby;
  entry.RoomNameText = Label(object, "RoomName");
  entry.MapNameText = Label(object, "Map");
  entry.GameModeText = Label(object, "GameMode");
  entry.PlayersText = Label(object, "Players");
  entry.PingText = Label(object, "MaxPing");
  entry.MaxKillText = Label(object, "KillLimit");
  entry.PrivateUI = &Child(object, "Private", false);
  entry.PrivateUI->AddComponent<engine::Text>().text = "PRIVATE";
  entry.FullText = &Child(object, "Full", false);
  entry.FullText->AddComponent<engine::Text>().text = "FULL";
  // The click is bound to the entry, not to the lobby, because the entry holds the listing to
  // join. The handle keeps the button's game object, so that GetInfo can hide the whole button for
  // a full room.
  entry.JoinButton = &Action(object, "JoinButton", "Join", &entry, [&entry] { entry.JoinRoom(); }).gameObject();
  return &entry;
}

vx_LobbyScreen BuildLobbyScreen() {
  // Must stay first and live until the return. The controller is added to the root before its
  // handles and MenusUI are filled, so waking it earlier would let it run against empty handles.
  engine::BuildScope build(engine::ActiveScene());
  vx_LobbyScreen screen;
  engine::GameObject& root = engine::GameObject::Create("Lobby");
  root.AddComponent<engine::Canvas>();
  screen.root = &root;
  vx_Lobby& lobby = root.AddComponent<vx_Lobby>();
  screen.lobby = &lobby;

  // Window 0. From here on, the order of the Window calls has to follow the index constants of
  // vx_Lobby.
  engine::GameObject& name = Window(root, lobby, "NicknameWindow");
  lobby.NameInput = Input(name, "Nickname");
  Action(name, "ConfirmButton", "Confirm", &lobby, [&lobby] { lobby.EnterName(*lobby.NameInput); });

  engine::GameObject& header = Window(root, lobby, "Header");
  lobby.PlayerNameText = Label(header, "NickName");
  lobby.CoinsText = Label(header, "Coins", "0");
  lobby.LevelText = Label(header, "Level");
  lobby.LevelIcon = &Child(header, "LevelIcon").AddComponent<engine::Image>();
  lobby.RegionText = Label(header, "Region");
  lobby.RegionDropdown = &Child(header, "RegionList").AddComponent<engine::Dropdown>();
  // The order matches RegionCodeOfEntry and RegionEntryOfCode: entry 0 is "asia" and entry 1 is
  // "usw". A third entry would also be taken as "usw" until those two functions know it.
  lobby.RegionDropdown->AddOptions({"ASIA", "USW"});
  lobby.RegionDropdown->onValueChanged.Subscribe(&lobby, [&lobby](int id) { lobby.ChangeServerCloud(id); });
  lobby.ClassDropdown = &Child(header, "Class").AddComponent<engine::Dropdown>();
  lobby.ClassDropdown->AddOptions({"ASSAULT", "RECON", "SUPPORT", "ENGINEER"});
  // The entry's position is cast straight to PlayerClass, so the options above must stay in the
  // order of the enum's values.
  lobby.ClassDropdown->onValueChanged.Subscribe(&lobby, [&lobby](int id) { lobby.OnChangeClass(static_cast<PlayerClass>(id)); });
  lobby.MessageText = Label(header, "Message");

  // The third window, hence index 2, the starting value of MainMenuWindow. The Back and Close
  // buttons read that member when clicked, so a changed value takes effect without rebuilding the
  // screen.
  engine::GameObject& menu = Window(root, lobby, "MainMenu");
  Action(menu, "QuickMatchButton", "Quick match", &lobby, [&lobby] { lobby.AutoMatch(); });
  Action(menu, "CreateRoomButton", "Create room", &lobby, [&lobby] { lobby.ChangeWindow(vx_Lobby::kHostWindow); });
  Action(menu, "SettingsButton", "Settings", &lobby, [&lobby] { lobby.ChangeWindow(vx_Lobby::kSettingsWindow); });
  Action(menu, "ShopButton", "Shop", &lobby, [&lobby] { lobby.ChangeWindow(vx_Lobby::kShopWindow); });
  Action(menu, "ClassesButton", "Classes", &lobby, [&lobby] { lobby.LoadLocalLevel("ClassCustomizer"); });
  Action(menu, "CustomizerButton", "Weapon customizer", &lobby, [&lobby] { lobby.LoadLocalLevel("Customizer"); });
  Action(menu, "RankingButton", "Ranking", &lobby, [&lobby] { lobby.LoadLocalLevel("Ranking"); });
  Action(menu, "QuitButton", "Quit", &lobby, [&lobby] { lobby.ChangeWindow(vx_Lobby::kQuitWindow); });
  lobby.NoRoomsText = Label(menu, "NoRooms");
  // An empty container at this point; it is the `panel` under which room entries are placed.
  engine::GameObject& list = Child(menu, "RoomList");
  list.AddComponent<engine::Panel>();
  lobby.RoomListPanel = &list;
  engine::GameObject& friends = Child(menu, "FriendsPanel");
  friends.AddComponent<engine::Panel>();
  screen.friendsPanel = &friends;
  screen.friends = BuildFriendsPanel(&friends);

  // The window is created as the argument, so it has its index before its content is built.
  BuildCreateRoomWindow(Window(root, lobby, "CreateRoomWindow"), lobby);
  BuildSettingsWindow(Window(root, lobby, "SettingsWindow"), lobby);

  engine::GameObject& change = Window(root, lobby, "ChangeServerWindow");
  Label(change, "Text", "CHANGING SERVER...");

  engine::GameObject& quit = Window(root, lobby, "QuitWindow");
  Label(quit, "Question", "Quit the game?");
  Action(quit, "YesButton", "Yes", &lobby, [&lobby] { lobby.QuitGame(true); });
  Action(quit, "NoButton", "No", &lobby, [&lobby] { lobby.QuitGame(false); });

  engine::GameObject& password = Window(root, lobby, "RoomPasswordWindow");
  Label(password, "Title", "ROOM PASSWORD");
  lobby.RoomPasswordInput = Input(password, "Password", true);
  lobby.PasswordMessageText = Label(password, "Message");
  // The room being joined is not passed along: AskRoomPassword has to have set the lobby's
  // checkingRoom before this button is of use.
  Action(password, "JoinButton", "Join", &lobby, [&lobby] { lobby.OnEnterPassworld(*lobby.RoomPasswordInput); });
  Action(password, "CloseButton", "Close", &lobby, [&lobby] { lobby.ClosePassField(); });

  engine::GameObject& seeking = Window(root, lobby, "SeekingMatchWindow");
  Label(seeking, "Text", "SEARCHING FOR A MATCH...");

  engine::GameObject& staff = Window(root, lobby, "StaffPasswordWindow");
  Label(staff, "Title", "STAFF PASSWORD");
  lobby.StaffPasswordInput = Input(staff, "Password", true);
  Action(staff, "ConfirmButton", "Confirm", &lobby, [&lobby] { lobby.EnterPassword(*lobby.StaffPasswordInput); });

  engine::GameObject& ping = Window(root, lobby, "MaxPingWindow");
  Label(ping, "Text", "YOUR PING IS TOO HIGH FOR THIS ROOM.");
  Action(ping, "CloseButton", "Close", &lobby, [&lobby] { lobby.ChangeWindow(lobby.MainMenuWindow); });

  engine::GameObject& disconnect = Window(root, lobby, "DisconnectWindow");
  lobby.DisconnectText = Label(disconnect, "Text");
  // Retry shows the main menu window first and then asks for the service's lobby, which connects
  // again if needed.
  Action(disconnect, "RetryButton", "Retry", &lobby, [&lobby] {
    lobby.ChangeWindow(lobby.MainMenuWindow);
    lobby.GoToMainMenu();
  });

  engine::GameObject& level = Window(root, lobby, "NewLevelWindow");
  Label(level, "Title", "NEW LEVEL!");
  lobby.NewLevelText = Label(level, "LevelName");
  Action(level, "CloseButton", "Close", &lobby, [&lobby] { lobby.ChangeWindow(lobby.MainMenuWindow); });

  engine::GameObject& shop = Window(root, lobby, "ShopWindow");
  // The shop fills a window that already holds index 13, and it also gets the root besides its own
  // window. The Back button is added here because the way back belongs to the lobby.
  screen.shop = &BuildShopScreen(shop, root);
  Action(shop, "BackButton", "Back", &lobby, [&lobby] { lobby.ChangeWindow(lobby.MainMenuWindow); });

  lobby.KickMessage = &Notice(root, lobby, "KickNotice", "You were removed from the room.");
  lobby.PingKickMessage = &Notice(root, lobby, "PingKickNotice", "You were removed from the room: your ping was too high.");
  lobby.AFKKickMessage = &Notice(root, lobby, "IdleKickNotice", "You were removed from the room for inactivity.");

  // The loading screen and the fade are kept out of MenusUI like the notices, so switching windows
  // by index does not address them; the lobby reaches them through their own handles.
  engine::GameObject& loading = Child(root, "LoadingScreen", false);
  loading.AddComponent<engine::Panel>();
  lobby.LoadingText = Label(loading, "Text");
  lobby.LoadingScreen = &loading;
  lobby.FadeImage = &Child(root, "Fade", false);
  lobby.FadeImage->AddComponent<engine::Image>().color = engine::Color::black();
  return screen;
}
