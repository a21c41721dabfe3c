// The lobby's controller on one device, its scene built but no room service reached: the
// create-room choices and the room they make, the nickname checks, the region list and the
// settings keys.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "accounts/database.h"
#include "accounts/login_pro_database.h"
#include "accounts/login_user_info.h"
#include "lobby/lobby.h"
#include "lobby/lobby_screen.h"
#include "match/game_data.h"
#include "match/player_properties.h"
#include "match/properties_keys.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/prefs.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui.h"

namespace {

// Each test gets a fresh device, so preferences and catalogue changes made by one test do not
// reach the next. The scope opens before the settings, the scene and the lobby are touched,
// because those lookups go to the current device.
class LobbyTest : public testing::Test {
 protected:
  void SetUp() override {
    engine::DeviceOptions options;
    options.name = "lobby";
    options.dataDir = VXFPS_DATA_DIR;
    device_ = std::make_unique<engine::Device>(options);
    device_->log().SetEchoLevel(engine::LogLevel::Off);
    scope_ = std::make_unique<engine::DeviceScope>(*device_);
    // Switched off before the scene loads, so the lobby finds it that way from the start. Instance
    // may give null, hence the check.
    if (vx_LoginProDataBase* settings = vx_LoginProDataBase::Instance()) settings->ForceLoginScene = false;
    // Registration has to come before LoadScene, which finds the builder by this name. The
    // BuildScope directs the objects made by BuildLobbyScreen into the scene being loaded.
    device_->scenes().RegisterScene("MainMenu", [](engine::Scene& scene) {
      engine::BuildScope build(scene);
      BuildLobbyScreen();
    });
    device_->scenes().LoadScene("MainMenu");
    // One frame lets the load finish and the lobby start before it is looked up.
    device_->Step(0.02f);
    lobby_ = engine::FindObjectOfType<vx_Lobby>(true);
    // A fatal failure in SetUp keeps the test body from running, so the tests can use lobby_
    // without checking it.
    ASSERT_TRUE(lobby_);
  }
  void TearDown() override {
    // The scope refers to the device, so it has to go first.
    scope_.reset();
    device_.reset();
  }

  const net::Value& Property(const net::RoomOptions& room, const char* key) { return room.customRoomProperties.Get(key); }

  std::unique_ptr<engine::Device> device_;
  std::unique_ptr<engine::DeviceScope> scope_;
  // Owned by the scene, not by the fixture; after another LoadScene the lobby must be looked up
  // again.
  vx_Lobby* lobby_ = nullptr;
};

TEST(StepChoice, WrapsAroundBothEnds) {
  struct Case {
    int index, count;
    bool plus;
    int expected;
  };
  // Stepping forward from 3 of 4 gives 0 and back from 0 gives 3. A count of 0 has to give 0,
  // where a bare modulo would divide by zero.
  for (const Case c : {Case{0, 4, true, 1}, Case{3, 4, true, 0}, Case{0, 4, false, 3}, Case{2, 4, false, 1},
                       Case{0, 1, true, 0}, Case{0, 0, true, 0}}) {
    EXPECT_EQ(StepChoice(c.index, c.count, c.plus), c.expected) << c.index << " of " << c.count;
  }
}

TEST_F(LobbyTest, AFreshCreateRoomWindowMakesTheDefaultRoomWithEveryListedKey) {
  // Nothing in the window has been touched, so the values below are the choices it opens with.
  const net::RoomOptions room = lobby_->CreateRoomOptions("");
  const vx_GameData& data = vx_GameData::LoadedOrDefaults();
  ASSERT_FALSE(data.AllScenes.empty());
  EXPECT_EQ(room.maxPlayers, 6);
  // The property is in seconds while the label is in minutes: 600 here is "10 Minutes" below.
  EXPECT_EQ(Property(room, PropertiesKeys::TimeRoom).AsInt(), 600);
  EXPECT_EQ(Property(room, PropertiesKeys::RoomMaxKills).AsInt(), 50);
  EXPECT_EQ(Property(room, PropertiesKeys::MaxPing).AsInt(), 100);
  // LevelName carries the scene to load and CustomSceneName the title for players; the two can
  // differ, as with "CityDay" and "City".
  EXPECT_EQ(Property(room, PropertiesKeys::LevelName).AsString(), data.AllScenes[0].RealSceneName);
  EXPECT_EQ(Property(room, PropertiesKeys::CustomSceneName).AsString(), data.AllScenes[0].ShowName);
  EXPECT_EQ(Property(room, PropertiesKeys::RoomGameMode).AsString(), "TDM");
  EXPECT_EQ(Property(room, PropertiesKeys::GamePerRounds).AsInt(), 1);  // one match
  EXPECT_FALSE(Property(room, PropertiesKeys::AutoTeam).AsBool());
  EXPECT_FALSE(Property(room, PropertiesKeys::RoomFrienlyFire).AsBool());
  EXPECT_TRUE(Property(room, PropertiesKeys::WithBots).AsBool());
  EXPECT_EQ(room.customRoomPropertiesForLobby.size(), 11u);
  // A key listed for the lobby without a value in the room's properties would leave a gap in the
  // room list.
  for (const std::string& key : room.customRoomPropertiesForLobby)
    EXPECT_TRUE(room.customRoomProperties.Has(key)) << key;
  EXPECT_TRUE(room.joinSecret.empty());
  EXPECT_EQ(lobby_->MaxPlayerText->text, "6 Players");
  EXPECT_EQ(lobby_->RoundTimeText->text, "10 Minutes");
  EXPECT_EQ(lobby_->MaxKillsText->text, "50 Kills");
  EXPECT_EQ(lobby_->MaxPingText->text, "100 ms");
}

TEST_F(LobbyTest, ThePasswordIsTheJoinSecretAndNoRoomProperty) {
  const net::RoomOptions room = lobby_->CreateRoomOptions("hunter2");
  EXPECT_EQ(room.joinSecret, "hunter2");
  // Looks through all properties instead of the password key alone, so a copy under another key
  // would be caught too.
  for (const auto& [key, value] : room.customRoomProperties) EXPECT_NE(value.AsString(), "hunter2") << key;
  EXPECT_EQ(Property(room, PropertiesKeys::RoomPassworld).AsString(), "");
}

TEST_F(LobbyTest, EveryChoiceOfTheWindowReachesTheRoom) {
  // Modes in catalogue order: TDM, FFA, CTF, DM.
  lobby_->ChangeGameMode(true);
  lobby_->ChangeGameMode(true);
  lobby_->ChangeMaxKills(true);
  lobby_->ChangeMaxKills(true);  // 150
  lobby_->ChangeMap(false);      // from the first map to the last
  lobby_->ChangeRoundTime(true);
  lobby_->ChangeMaxPlayer(false);
  lobby_->ChangeMaxPing(true);
  lobby_->ChangeAutoTeamSelection(true);
  lobby_->ChangeFriendlyFire(true);
  lobby_->ChangeGamePerRound(true);
  lobby_->WithBotsToggle->SetIsOn(false);
  const net::RoomOptions room = lobby_->CreateRoomOptions("");
  const vx_GameData& data = vx_GameData::LoadedOrDefaults();
  EXPECT_EQ(Property(room, PropertiesKeys::RoomGameMode).AsString(), "CTF");
  // The limit stepped to 150 comes out as 15 in this mode, and the label counts flags instead of
  // kills.
  EXPECT_EQ(Property(room, PropertiesKeys::RoomMaxKills).AsInt(), 15);
  EXPECT_EQ(lobby_->MaxKillsText->text, "15 Flags");
  EXPECT_EQ(Property(room, PropertiesKeys::LevelName).AsString(), data.AllScenes.back().RealSceneName);
  EXPECT_EQ(lobby_->MapNameText->text, data.AllScenes.back().ShowName);
  // A step forward from 600 gives 300, and a step back from 6 players gives 8: the direction
  // follows the position in the list of choices, not the size of the value.
  EXPECT_EQ(Property(room, PropertiesKeys::TimeRoom).AsInt(), 300);
  EXPECT_EQ(room.maxPlayers, 8);
  EXPECT_EQ(Property(room, PropertiesKeys::MaxPing).AsInt(), 200);
  EXPECT_TRUE(Property(room, PropertiesKeys::AutoTeam).AsBool());
  EXPECT_TRUE(Property(room, PropertiesKeys::RoomFrienlyFire).AsBool());
  EXPECT_EQ(Property(room, PropertiesKeys::GamePerRounds).AsInt(), 0);  // rounds
  EXPECT_FALSE(Property(room, PropertiesKeys::WithBots).AsBool());
  // One step forward from the last map wraps to the first.
  lobby_->ChangeMap(true);
  EXPECT_EQ(lobby_->MapNameText->text, data.AllScenes.front().ShowName);
}

TEST_F(LobbyTest, ANicknameWithABracketIsRefusedAndAPlainOneIsStored) {
  engine::InputField& field = *lobby_->NameInput;
  for (const char* refused : {"[VX]Bob", "{Bob}"}) {
    // Sets the text without running the field's handlers, so the explicit EnterName call is the
    // one check made.
    field.SetTextWithoutNotify(refused);
    lobby_->EnterName(field);
    EXPECT_EQ(field.text(), "") << refused;
    EXPECT_FALSE(engine::PlayerPrefs::HasKey(PropertiesKeys::PlayerName)) << refused;
  }
  // The trailing newline is dropped before the name is stored.
  field.SetTextWithoutNotify("Bob\n");
  lobby_->EnterName(field);
  EXPECT_EQ(engine::PlayerPrefs::GetString(PropertiesKeys::PlayerName), "Bob");
  EXPECT_EQ(lobby_->playerName, "Bob");
}

TEST_F(LobbyTest, AStaffNicknameAsksForThePasswordAndOnlyTheRightOneTakesIt) {
  vx_GameData& data = *vx_GameData::Instance();
  GameTeamInfo staff;
  staff.UserName = "Warden";
  staff.m_Role = Role::Admin;
  staff.Password = StaffPasswordDigest("open sesame");
  // Has to be in the catalogue before the name is entered, since EnterName compares the nickname
  // with this list.
  data.GameTeam.push_back(staff);
  lobby_->NameInput->SetTextWithoutNotify("Warden");
  lobby_->EnterName(*lobby_->NameInput);
  // A staff name is not taken yet at this point; it only opens the password window.
  EXPECT_TRUE(lobby_->MenusUI[vx_Lobby::kStaffPasswordWindow]->activeSelf());
  lobby_->StaffPasswordInput->SetTextWithoutNotify("guess");
  lobby_->EnterPassword(*lobby_->StaffPasswordInput);
  // A wrong guess empties the field and leaves the player's name as it was, so another try can
  // follow.
  EXPECT_EQ(lobby_->StaffPasswordInput->text(), "");
  EXPECT_NE(lobby_->playerName, "Warden");
  lobby_->StaffPasswordInput->SetTextWithoutNotify("open sesame");
  lobby_->EnterPassword(*lobby_->StaffPasswordInput);
  EXPECT_EQ(lobby_->playerName, "Warden");
  EXPECT_FALSE(engine::PlayerPrefs::HasKey(PropertiesKeys::PlayerName));  // a staff name is not stored
  // The prefix also holds colour markup, so the test searches for the tag inside it.
  EXPECT_NE(data.RolePrefix().find("[Admin]"), std::string::npos);
}

TEST_F(LobbyTest, TheRegionListIsAsiaThenUswAndTheChoiceIsStored) {
  EXPECT_EQ(RegionCodeOfEntry(0), "asia");
  EXPECT_EQ(RegionCodeOfEntry(1), "usw");
  // An entry past the two regions falls back to usw.
  EXPECT_EQ(RegionCodeOfEntry(5), "usw");
  EXPECT_EQ(lobby_->RegionDropdown->value(), 0);  // a Google Play build starts at asia
  // SetValue runs the dropdown's handler, unlike SetTextWithoutNotify on the name field.
  lobby_->RegionDropdown->SetValue(1);             // not connected yet: the next connection goes there
  EXPECT_EQ(lobby_->PendingRegion, 1);
  EXPECT_EQ(lobby_->SelectedRegion(), "usw");
  EXPECT_EQ(engine::PlayerPrefs::GetString(PropertiesKeys::PreferredRegion), "usw");
}

TEST_F(LobbyTest, TheClassChosenInTheLobbyIsStoredAndShownOnTheNextEntry) {
  lobby_->ClassDropdown->SetValue(3);
  EXPECT_EQ(PlayerProperties::GetSavePlayerClass(), PlayerClass::Engineer);
  // Loading the scene again builds a new lobby, which can know the class only from what was
  // stored.
  device_->scenes().LoadScene("MainMenu");
  device_->Step(0.02f);
  vx_Lobby* next = engine::FindObjectOfType<vx_Lobby>(true);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->ClassDropdown->value(), 3);
}

TEST_F(LobbyTest, TheCoinsShownFollowTheSignedInAccount) {
  vx_DataBase& store = engine::GameObject::Create("DataBase").AddComponent<vx_DataBase>();
  store.LocalUser = std::make_shared<LoginUserInfo>();
  store.LocalUser->Coins = 1234;
  // Writing Coins alone changes nothing on screen; the label is refreshed by this event, so it is
  // raised after each change.
  vx_DataBase::OnUpdateData->Raise(*store.LocalUser);
  EXPECT_EQ(lobby_->CoinsText->text, "1234");
  store.SetGuest(true);  // a guest has no coins to show
  vx_DataBase::OnUpdateData->Raise(*store.LocalUser);
  EXPECT_EQ(lobby_->CoinsText->text, "0");
}

TEST_F(LobbyTest, SettingsAreSavedUnderTheirKeysAndLoadedBack) {
  lobby_->VolumeSlider->SetValue(0.25f);
  lobby_->SensitivitySlider->SetValue(9.0f);
  lobby_->IMVToggle->SetIsOn(true);
  lobby_->PushToTalkToggle->SetIsOn(true);
  lobby_->QualityDropdown->SetValue(4);
  lobby_->Save();
  EXPECT_FLOAT_EQ(engine::PlayerPrefs::GetFloat(PropertiesKeys::Volume), 0.25f);
  EXPECT_FLOAT_EQ(engine::PlayerPrefs::GetFloat(PropertiesKeys::Sensitivity), 9.0f);
  EXPECT_EQ(engine::PlayerPrefs::GetInt(PropertiesKeys::InvertMouseVertical), 1);
  // This toggle was left alone, so 0 shows that the two mouse axes do not share a key.
  EXPECT_EQ(engine::PlayerPrefs::GetInt(PropertiesKeys::InvertMouseHorizontal), 0);
  EXPECT_EQ(engine::PlayerPrefs::GetInt(PropertiesKeys::PushToTalk), 1);
  EXPECT_EQ(engine::PlayerPrefs::GetInt(PropertiesKeys::Quality), 4);
  // Changed after Save and not saved, so the reset has to bring back 0.25 and the switched-on
  // toggle from the preferences.
  lobby_->VolumeSlider->SetValue(1.0f);
  lobby_->IMVToggle->SetIsOn(false);
  lobby_->ResetSettings();  // back to what was saved
  EXPECT_FLOAT_EQ(lobby_->VolumeSlider->value(), 0.25f);
  EXPECT_TRUE(lobby_->IMVToggle->isOn());
}

}  // namespace
