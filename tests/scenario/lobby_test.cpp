// Devices in their lobbies over the embedded room service: a room made in one lobby is listed
// in another with every column, a private room shows its marker but its password nowhere, the
// service refuses a wrong password, a full room has no join button, a quick match with no room
// makes a public one, and the kick, idle and ping notices show on return to the lobby. The map
// scenes are empty stand-ins: joining a room loads one.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "lobby/room_info.h"
#include "match/network_game.h"
#include "match/properties_keys.h"
#include "platform/engine/prefs.h"
#include "lobby_devices.h"

namespace scenario {
namespace {

class LobbyScenario : public LobbyDevices {
 protected:
  LobbyScenario() = default;
  explicit LobbyScenario(room::EmbeddedOptions options) : LobbyDevices(std::move(options)) {}

  std::vector<vx_RoomInfo*> Entries(engine::Device& device) {
    return On(device, [&] {
      std::vector<vx_RoomInfo*> entries;
      for (const auto& entry : Lobby(device)->CacheRoomList)
        if (entry) entries.push_back(entry.get());
      return entries;
    });
  }
  // Everything the device's lobby screen shows, as text.
  std::string Screen(engine::Device& device) {
    return On(device, [&] { return engine::DumpCanvas(Lobby(device)->gameObject()); });
  }

  // Makes a room in the create-room window: the password typed, the choices stepped by `choose`.
  void CreateRoom(engine::Device& device, const std::string& name, const std::string& password,
                  const std::function<void(vx_Lobby&)>& choose = {}) {
    On(device, [&] {
      vx_Lobby& lobby = *Lobby(device);
      lobby.ChangeWindow(vx_Lobby::kHostWindow);
      lobby.RoomNameInput->SetText(name);
      lobby.PasswordInput->Type(password, false);
      if (choose) choose(lobby);
      lobby.CreateRoom();
    });
    EXPECT_TRUE(Until([&] { return Client(device).inRoom(); }));
  }

  // Waits for the listing to show `count` rooms on `device`.
  bool Listed(engine::Device& device, std::size_t count) {
    return Until([&] { return Entries(device).size() == count; });
  }
};

TEST_F(LobbyScenario, ARoomMadeElsewhereIsListedWithEveryColumnAndItsPasswordNowhere) {
  engine::Device& host = AddDevice("host");
  engine::Device& guest = AddDevice("guest");
  EXPECT_NE(Screen(guest).find("THERE ARE NOT ROOMS CREATED YET"), std::string::npos) << Screen(guest);
  CreateRoom(host, "Night shift", "hunter2", [](vx_Lobby& lobby) {
    lobby.ChangeMap(true);        // the second map
    lobby.ChangeGameMode(true);   // FFA
    lobby.ChangeMaxKills(true);   // 100
    lobby.ChangeMaxPing(true);    // 200 ms
    lobby.ChangeMaxPlayer(false); // 8
  });
  ASSERT_TRUE(Listed(guest, 1));
  const vx_RoomInfo& entry = *Entries(guest).front();
  const SceneInfo map = On(guest, [] { return vx_GameData::LoadedOrDefaults().AllScenes.at(1); });
  On(guest, [&] {
    EXPECT_EQ(entry.RoomNameText->text, "Night shift");
    EXPECT_EQ(entry.MapNameText->text, map.ShowName);
    EXPECT_EQ(entry.GameModeText->text, "FFA");
    EXPECT_EQ(entry.PlayersText->text, "1/8");
    EXPECT_EQ(entry.MaxKillText->text, "100 Kills");
    EXPECT_EQ(entry.PingText->text, "200 ms");
  });
  EXPECT_TRUE(Shows(guest, entry.PrivateUI));
  EXPECT_TRUE(Shows(guest, entry.JoinButton));
  EXPECT_FALSE(Shows(guest, entry.FullText));
  // The password is in no listed property, on no screen and in no log line.
  for (const auto& [key, value] : Client(guest).roomList().front().customProperties)
    EXPECT_EQ(value.AsString().find("hunter2"), std::string::npos) << key;
  EXPECT_EQ(Screen(guest).find("hunter2"), std::string::npos);
  for (auto* device : {&host, &guest})
    for (const auto& line : device->log().entries()) EXPECT_EQ(line.message.find("hunter2"), std::string::npos) << line.message;
  for (const auto& [key, value] : Client(host).roomProperties())
    EXPECT_EQ(value.AsString().find("hunter2"), std::string::npos) << key;
  // The guest got a guest nickname: "Guest " and four digits.
  EXPECT_TRUE(std::regex_match(Client(guest).nickName(), std::regex("Guest \\d{4}"))) << Client(guest).nickName();
}

TEST_F(LobbyScenario, TheServiceRefusesAWrongPasswordAndTakesTheRightOne) {
  engine::Device& host = AddDevice("host");
  engine::Device& guest = AddDevice("guest");
  CreateRoom(host, "Locked", "open sesame");
  ASSERT_TRUE(Listed(guest, 1));
  vx_Lobby& lobby = *Lobby(guest);
  On(guest, [&] {
    Entries(guest).front()->JoinRoom();
    EXPECT_TRUE(lobby.MenusUI[vx_Lobby::kRoomPasswordWindow]->activeSelf());
    lobby.RoomPasswordInput->Type("sesame", false);
    lobby.OnEnterPassworld(*lobby.RoomPasswordInput);
  });
  ASSERT_TRUE(Until([&] { return On(guest, [&] { return lobby.PasswordMessageText->text == vx_Lobby::kWrongRoomPassword; }); }));
  EXPECT_FALSE(Client(guest).inRoom());
  On(guest, [&] {
    lobby.RoomPasswordInput->Type("open sesame", false);
    lobby.OnEnterPassworld(*lobby.RoomPasswordInput);
  });
  EXPECT_TRUE(Until([&] { return Client(guest).inRoom(); }));
  EXPECT_EQ(Client(guest).roomName(), "Locked");
}

TEST_F(LobbyScenario, AFullRoomHasNoJoinButton) {
  engine::Device& host = AddDevice("host");
  engine::Device& second = AddDevice("second");
  engine::Device& third = AddDevice("third");
  CreateRoom(host, "Duo", "", [](vx_Lobby& lobby) { lobby.ChangeMaxPlayer(true); });  // 2 players
  ASSERT_TRUE(Listed(second, 1));
  On(second, [&] { Entries(second).front()->JoinRoom(); });
  ASSERT_TRUE(Until([&] { return Client(second).inRoom(); }));
  ASSERT_TRUE(Until([&] {
    return Entries(third).size() == 1 && On(third, [&] { return Entries(third).front()->PlayersText->text == "2/2"; });
  }));
  const vx_RoomInfo& entry = *Entries(third).front();
  EXPECT_FALSE(Shows(third, entry.JoinButton));
  EXPECT_TRUE(Shows(third, entry.FullText));
  EXPECT_FALSE(Shows(third, entry.PrivateUI));
}

TEST_F(LobbyScenario, AQuickMatchWithNoRoomMakesAPublicOneThatTheNextQuickMatchJoins) {
  engine::Device& first = AddDevice("first");
  engine::Device& second = AddDevice("second");
  On(first, [&] { Lobby(first)->AutoMatch(); });
  EXPECT_TRUE(Shows(first, Lobby(first)->MenusUI[vx_Lobby::kSeekingWindow]));
  ASSERT_TRUE(Until([&] { return Client(first).inRoom(); }, 400));
  const std::string nick = Client(first).nickName();
  EXPECT_TRUE(std::regex_match(Client(first).roomName(), std::regex("\\[PUBLIC\\] " + nick.substr(0, 2) + "\\d{1,4}")))
      << Client(first).roomName();
  const net::Table& room = Client(first).roomProperties();
  EXPECT_TRUE(room.Get(PropertiesKeys::WithBots).AsBool());
  EXPECT_EQ(room.Get(PropertiesKeys::GamePerRounds).AsInt(), 1);
  EXPECT_EQ(room.Get(PropertiesKeys::RoomGameMode).AsString(), "TDM");
  EXPECT_EQ(Client(first).roomMaxPlayers(), 6);
  ASSERT_TRUE(Listed(second, 1));
  On(second, [&] { Lobby(second)->AutoMatch(); });
  ASSERT_TRUE(Until([&] { return Client(second).inRoom(); }, 400));
  EXPECT_EQ(Client(second).roomName(), Client(first).roomName());
}

TEST_F(LobbyScenario, TheKickIdleAndPingNoticesShowOnReturnToTheLobby) {
  engine::Device& player = AddDevice("player");
  vx_Lobby* lobby = Lobby(player);
  EXPECT_FALSE(Shows(player, lobby->AFKKickMessage) || Shows(player, lobby->PingKickMessage) || Shows(player, lobby->KickMessage));
  CreateRoom(player, "Short stay", "");
  // The match removed the player for inactivity and for his ping, and the master kicked him.
  On(player, [&] {
    vx_NetworkGame::Instance().OnAFKKick();
    vx_NetworkGame::Instance().OnPingKick();
    engine::PlayerPrefs::SetInt(PropertiesKeys::KickKey, 1);
    Client(player).LeaveRoom();
    engine::Scenes().LoadScene("MainMenu");
  });
  EnterLobby(player);
  lobby = Lobby(player);
  EXPECT_TRUE(Shows(player, lobby->AFKKickMessage));
  EXPECT_TRUE(Shows(player, lobby->PingKickMessage));
  EXPECT_TRUE(Shows(player, lobby->KickMessage));
  On(player, [&] { EXPECT_EQ(engine::PlayerPrefs::GetInt(PropertiesKeys::KickKey), 0); });
  EXPECT_NE(Screen(player).find("inactivity"), std::string::npos);
  On(player, [&] { lobby->CloseKickMessage(); });
  EXPECT_FALSE(Shows(player, lobby->AFKKickMessage) || Shows(player, lobby->PingKickMessage) || Shows(player, lobby->KickMessage));
  // The next entry shows none of them again.
  On(player, [&] { engine::Scenes().LoadScene("MainMenu"); });
  EnterLobby(player);
  lobby = Lobby(player);
  EXPECT_FALSE(Shows(player, lobby->AFKKickMessage) || Shows(player, lobby->PingKickMessage) || Shows(player, lobby->KickMessage));
}

}  // namespace
}  // namespace scenario

namespace scenario {
namespace {

TEST_F(LobbyScenario, ChangingTheRegionReconnectsThereAndListsThatRegionsRooms) {
  engine::Device& asia = AddDevice("asia");
  engine::Device& mover = AddDevice("mover");
  EXPECT_EQ(Client(mover).region(), "asia");
  CreateRoom(asia, "Far east", "");
  ASSERT_TRUE(Listed(mover, 1));
  On(mover, [&] { Lobby(mover)->RegionDropdown->SetValue(1); });
  ASSERT_TRUE(Until([&] { return Client(mover).region() == "usw" && Client(mover).inLobby(); }));
  EnterLobby(mover);
  EXPECT_TRUE(Entries(mover).empty());  // the asia room is not listed in usw
  On(mover, [&] { EXPECT_EQ(engine::PlayerPrefs::GetString(PropertiesKeys::PreferredRegion), "usw"); });
  EXPECT_FALSE(Shows(mover, Lobby(mover)->MenusUI[vx_Lobby::kDisconnectWindow]));
}

}  // namespace
}  // namespace scenario

namespace scenario {
namespace {

// Every link takes 0.1 s each way: a ping of 200 ms or a little more.
class SlowLinkLobby : public LobbyScenario {
 protected:
  static room::EmbeddedOptions SlowLink() {
    room::EmbeddedOptions options;
    options.link.delay = 0.1;
    return options;
  }
  SlowLinkLobby() : LobbyScenario(SlowLink()) {}
};

TEST_F(SlowLinkLobby, ARoomWhosePingLimitThePlayersPingReachesRefusesTheJoin) {
  engine::Device& host = AddDevice("host");
  engine::Device& guest = AddDevice("guest");
  CreateRoom(host, "Tight", "", [](vx_Lobby& lobby) { lobby.ChangeMaxPing(true); });  // 200 ms
  ASSERT_TRUE(Listed(guest, 1));
  Seconds(3);  // the round trip is measured
  ASSERT_GE(Client(guest).GetPing(), 200);
  On(guest, [&] { Entries(guest).front()->JoinRoom(); });
  EXPECT_TRUE(Shows(guest, Lobby(guest)->MenusUI[vx_Lobby::kMaxPingWindow]));
  Seconds(1);
  EXPECT_FALSE(Client(guest).inRoom());
  // A room with room for that ping takes him.
  engine::Device& other = AddDevice("other");
  CreateRoom(other, "Roomy", "", [](vx_Lobby& lobby) { lobby.ChangeMaxPing(false); });  // 1000 ms
  ASSERT_TRUE(Listed(guest, 2));
  On(guest, [&] {
    for (vx_RoomInfo* entry : Entries(guest))
      if (entry->cacheInfo.name == "Roomy") entry->JoinRoom();
  });
  EXPECT_TRUE(Until([&] { return Client(guest).inRoom(); }));
}

}  // namespace
}  // namespace scenario
