// Two devices in one process with the real vxfps-backend and vxfps-room: a friend online in a
// room appears with the join button on the other device and the join lands in that room; a
// player banned by staff in the middle of a match is removed at the next ban poll and can't
// sign in again.
#include <fstream>
#include <thread>

#include "accounts/backend_process.h"

#include "accounts/account_screens.h"
#include "accounts/database.h"
#include "accounts/sign_in_screen.h"
#include "app/scenes/client_scenes.h"
#include "match/game_data.h"
#include "match/game_manager.h"
#include "platform/engine/scene.h"
#include "platform/net/network_client.h"
#include "platform/net/network_view.h"
#include "room/room_process.h"

namespace accounts_test {
namespace {

using Status = LoginUserInfo::Status;

class AccountScenarios : public BackendClientTest {
 protected:
  void SetUp() override {
    keyFile_ = std::filesystem::temp_directory_path() / ("vxfps-scenario-key-" + std::to_string(getpid()));
    std::ofstream(keyFile_) << roomtest::kProcessTicketKey << "\n";
    extraArguments_ = {"--room-ticket-key-file", keyFile_.string()};
    BackendClientTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    other_ = AddDevice("other");
  }
  void TearDown() override {
    if (other_) {
      engine::DeviceScope scope(*other_);
      other_.reset();
    }
    BackendClientTest::TearDown();
    std::filesystem::remove(keyFile_);
  }
  std::unique_ptr<engine::Device> AddDevice(const std::string& name) {
    engine::DeviceOptions options;
    options.name = name;
    options.storageDir = std::filesystem::temp_directory_path() / ("vxfps-scenario-" + name + std::to_string(getpid()));
    auto device = std::make_unique<engine::Device>(options);
    engine::DeviceScope scope(*device);
    vx_GameData::Instance();
    vx_LoginProDataBase::UseSecret(kSecret);
    vx_LoginProDataBase::Instance()->PhpHostPath = backendUrl_ + "/";
    return device;
  }
  // Steps both devices on the wall clock until the condition holds (false after 30 s).
  bool Both(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      device_->Step(0.05f);
      {
        engine::DeviceScope scope(*other_);
        other_->Step(0.05f);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  template <class F>
  decltype(auto) On(engine::Device& device, F&& f) {
    engine::DeviceScope scope(device);
    return f();
  }
  // Registers (active at once) and signs in on the device through its sign-in screen.
  vx_SignInScreen SignIn(engine::Device& device, const std::string& name, Status status = Status::NormalUser) {
    vx_SignInScreen screen = On(device, [] {
      vx_LoginProDataBase::Instance()->RequiredEmailVerification = false;
      vx_LoginProDataBase::Instance()->CheckBanEach = 1;
      return BuildSignInScreen();
    });
    EXPECT_TRUE(Both([&] { return screen.ban->isChecked(); }));
    On(device, [&] {
      screen.signUp->UserNameInput->SetText(name);
      screen.signUp->NickNameInput->SetText(name + "Nick");
      screen.signUp->EmailInput->SetText(name + "@example.org");
      screen.signUp->PasswordInput->SetText("secret1");
      screen.signUp->RePasswordInput->SetText("secret1");
      screen.signUp->SignUp();
    });
    EXPECT_TRUE(Both([&] { return !screen.login->isRequesting; }));
    if (status != Status::NormalUser) storage_->SetStatus(storage_->FindByName(name)->id, static_cast<int>(status));
    On(device, [&] {
      screen.signIn->UserNameInput->SetText(name);
      screen.signIn->PasswordInput->SetText("secret1");
      screen.signIn->SignIn();
    });
    EXPECT_TRUE(Both([&] { return !screen.login->isRequesting; }));
    EXPECT_EQ(screen.login->LogText->text, "Sign In success!") << name;
    return screen;
  }
  static net::RoomClient& Client(engine::Device& device) { return device.System<net::NetworkClient>().client(); }
  void Connect(engine::Device& device, const roomtest::RoomProcess& rooms) {
    On(device, [&] {
      device.System<net::NetworkClient>().UseServer("127.0.0.1", rooms.port());
      Client(device).SetNickName(vx_DataBase::Instance()->LocalUser->NickName);
      Client(device).ConnectToRegion("eu", "1.0", "");
    });
    ASSERT_TRUE(Both([&] { return Client(device).state() == net::ClientState::ConnectedToMaster; }));
  }

  std::filesystem::path keyFile_;
  std::unique_ptr<engine::Device> other_;
};

TEST_P(AccountScenarios, AFriendInARoomShowsTheJoinButtonAndTheJoinLandsThere) {
  roomtest::RoomProcess rooms;
  SignIn(*device_, "ann");
  Connect(*device_, rooms);
  SignIn(*other_, "ben");
  Connect(*other_, rooms);
  vx_FriendsPanel panel = On(*other_, [] { return BuildFriendsPanel(); });
  On(*other_, [] { Client(engine::Device::Current()).JoinLobby(); });
  ASSERT_TRUE(Both([&] { return Client(*other_).inLobby(); }));
  EXPECT_TRUE(panel.ui->Panel->activeSelf());

  On(*other_, [&] {
    panel.nameInput->SetText("annNick");
    EXPECT_TRUE(panel.addButton->Click());
  });
  auto entry = [&]() -> vx_FriendInfo* {
    for (auto& info : panel.ui->cacheFriendsInfo)
      if (info && info->NameText->text == "annNick") return info.get();
    return nullptr;
  };
  // Online but in no room: no join button.
  ASSERT_TRUE(Both([&] { return entry() && entry()->StatusText->text == "[ONLINE]"; }))
      << "friends " << panel.list->Line() << ", answers " << panel.list->FriendList.size() << ", entries "
      << panel.ui->cacheFriendsInfo.size() << ", ann is '" << Client(*device_).userId() << "'";
  EXPECT_FALSE(entry()->JoinButton->activeSelf());
  // The save to the backend and the room service's answer race; the save lands soon after.
  EXPECT_TRUE(Both([&] { return storage_->FindByName("ben")->friends == "annNick"; })) << "kept with the account";

  On(*device_, [&] { Client(*device_).CreateRoom("ann-room", net::RoomOptions{}); });
  ASSERT_TRUE(Both([&] { return entry() && entry()->JoinButton->activeSelf(); }));
  EXPECT_EQ(panel.ui->FriendsCountText->text, "1/1");
  On(*other_, [&] { EXPECT_TRUE(entry()->JoinButton->GetComponent<engine::Button>()->Click()); });
  ASSERT_TRUE(Both([&] { return Client(*other_).inRoom(); }));
  EXPECT_EQ(Client(*other_).roomName(), "ann-room");
  // The join reaches the friend's device over the network a moment later.
  EXPECT_TRUE(Both([&] { return Client(*device_).players().size() == 2u; }));
}

TEST_P(AccountScenarios, APlayerBannedMidMatchIsRemovedAtTheNextPollAndCantSignInAgain) {
  roomtest::RoomProcess rooms;
  ASSERT_TRUE(RegisterClientScenes(device_->scenes()));
  SignIn(*device_, "pat");
  Connect(*device_, rooms);
  const std::string map = vx_GameData::Instance()->AllScenes.at(0).RealSceneName;
  Client(*device_).CreateRoom("match", net::RoomOptions{});
  ASSERT_TRUE(Both([&] { return Client(*device_).inRoom(); }));
  device_->scenes().LoadScene(map);
  ASSERT_TRUE(Both([&] { return engine::ActiveScene().name() == map; }));

  // Staff ban the player from another device's administration window.
  SignIn(*other_, "boss", Status::Admin);
  vx_AdminScreen admin = On(*other_, [] { return BuildAdminScreen(); });
  On(*other_, [&] {
    admin.bans->SearchInput->SetText("pat");
    admin.bans->Search();
  });
  ASSERT_TRUE(Both([&] { return !admin.bans->isRequesting && admin.bans->CurrentUser; }));
  On(*other_, [&] {
    admin.bans->ReasonText->SetText("wall hack");
    admin.bans->Ban();
  });
  ASSERT_TRUE(Both([&] { return !admin.bans->isRequesting; }));
  ASSERT_EQ(admin.bans->LogText->text, "User banned.");

  // The next poll (every second) takes the player out of the room and the match scene.
  ASSERT_TRUE(Both([&] { return !Client(*device_).inRoom(); }));
  ASSERT_TRUE(Both([&] { return engine::ActiveScene().name() != map; }));

  // Signing in again, on a device of its own: refused, with the ban's reason.
  std::unique_ptr<engine::Device> third = AddDevice("third");
  engine::DeviceScope scope(*third);
  vx_SignInScreen again = BuildSignInScreen();
  auto step = [&](const std::function<bool()>& condition) {
    for (int i = 0; i < 600 && !condition(); ++i) {
      third->Step(0.05f);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
  };
  ASSERT_TRUE(step([&] { return again.ban->isChecked(); }));
  again.signIn->UserNameInput->SetText("pat");
  again.signIn->PasswordInput->SetText("secret1");
  again.signIn->SignIn();
  ASSERT_TRUE(step([&] { return again.ban->BannedUI->activeSelf(); }));
  EXPECT_NE(again.ban->BannedText->text.find("wall hack"), std::string::npos) << again.ban->BannedText->text;
  ASSERT_TRUE(step([&] { return again.login->LogText->text == "This account is banned from the game."; }))
      << again.login->LogText->text;
  EXPECT_FALSE(vx_DataBase::Instance() && vx_DataBase::Instance()->isLogged()) << "no account taken over";
}

INSTANTIATE_TEST_SUITE_P(Storage, AccountScenarios, testing::Values(StorageKind::Sqlite), StorageName);

}  // namespace
}  // namespace accounts_test
