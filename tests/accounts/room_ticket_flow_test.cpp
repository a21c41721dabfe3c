// Signing in fetches the room service's ticket; connecting then presents it, and the real
// vxfps-room knows the player by the account's nickname. Without a ticket key the backend
// gives none and the player connects as a guest.
#include <fstream>

#include "accounts/backend_process.h"
#include "accounts/sign_in_screen.h"
#include "platform/net/network_client.h"
#include "platform/net/network_view.h"
#include "room/room_process.h"

namespace accounts_test {
namespace {

class RoomTicketFlow : public BackendClientTest {
 protected:
  void SetUp() override {
    keyFile_ = std::filesystem::temp_directory_path() / ("vxfps-room-ticket-" + std::to_string(getpid()));
    std::ofstream(keyFile_) << roomtest::kProcessTicketKey << "\n";
    if (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()).find("Guest") == std::string::npos) {
      extraArguments_ = {"--room-ticket-key-file", keyFile_.string()};
    }
    BackendClientTest::SetUp();
  }
  void TearDown() override {
    BackendClientTest::TearDown();
    std::filesystem::remove(keyFile_);
  }
  // Registers and signs in through the screen, then connects to the room program.
  std::string SignInAndConnect(roomtest::RoomProcess& rooms) {
    vx_LoginProDataBase::Instance()->RequiredEmailVerification = false;
    vx_SignInScreen screen = BuildSignInScreen();
    EXPECT_TRUE(StepUntil([&] { return screen.ban->isChecked(); }));
    screen.login->ChangePanel(1);
    StepSeconds(0.5f);
    screen.signUp->UserNameInput->SetText("cee");
    screen.signUp->NickNameInput->SetText("CeeNick");
    screen.signUp->EmailInput->SetText("cee@example.org");
    screen.signUp->PasswordInput->SetText("secret1");
    screen.signUp->RePasswordInput->SetText("secret1");
    screen.signUp->SignUp();
    EXPECT_TRUE(StepUntil([&] { return !screen.login->isRequesting; }));
    StepSeconds(1.5f);
    screen.signIn->UserNameInput->SetText("cee");
    screen.signIn->PasswordInput->SetText("secret1");
    screen.signIn->SignIn();
    EXPECT_TRUE(StepUntil([&] { return !screen.login->isRequesting; }));
    EXPECT_EQ(screen.login->LogText->text, "Sign In success!");
    device_->System<net::NetworkClient>().UseServer("127.0.0.1", rooms.port());
    net::Client().ConnectToRegion("eu", "1.0", "claimed-by-the-client");
    EXPECT_TRUE(StepUntil([&] { return net::Client().state() == net::ClientState::ConnectedToMaster; }));
    return net::Client().userId();
  }
  std::filesystem::path keyFile_;
};

TEST_P(RoomTicketFlow, TheSignedInPlayerIsKnownByHisNickname) {
  roomtest::RoomProcess rooms;
  EXPECT_EQ(SignInAndConnect(rooms), "CeeNick");
}

TEST_P(RoomTicketFlow, WithoutATicketKeyThePlayerIsAGuest) {
  roomtest::RoomProcess rooms;
  EXPECT_EQ(SignInAndConnect(rooms).rfind("guest-", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Storage, RoomTicketFlow, testing::Values(StorageKind::Sqlite), StorageName);

}  // namespace
}  // namespace accounts_test
