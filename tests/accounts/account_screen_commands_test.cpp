// `vxfps ranking`, `ticket`, `friends` and `admin` against the real vxfps-backend, and
// `vxfps-backend tickets` listing what the ticket command sent.
#include <fstream>
#include <sstream>

#include "accounts/backend_process.h"
#include "accounts/sign_in_screen.h"
#include "backend/secrets.h"
#include "room/room_process.h"

namespace accounts_test {
namespace {

// Runs the ranking, ticket, friends and admin commands as separate processes against one running
// backend, and checks the exit code and the text on either output. SetUp first registers three
// accounts through a sign-in screen in the test's own process and makes two of them staff directly
// in storage. The commands of a test then build on each other, so their order matters: a ticket,
// friend or ban left by one is what the next one meets. Where printed text isn't proof enough,
// storage_ is read to see what the backend holds.
struct CommandRun {
  int exitCode;
  std::string out, errors;
};

// Two clients share the backend here: the screen inside the test process, used for registering,
// and the vxfps processes, whose local data is kept in home_.
class ScreenCommands : public BackendClientTest {
 protected:
  void SetUp() override {
    BackendClientTest::SetUp();
    // A skip or fatal failure in the base leaves only the base's function, so without this check
    // the set-up would go on without a usable backend.
    if (IsSkipped() || HasFatalFailure()) return;
    home_ = std::filesystem::temp_directory_path() / ("vxfps-home-" + backend::RandomToken(6));
    std::filesystem::create_directories(home_);
    // New accounts are then active at once, and no activation mail has to be followed before the
    // commands sign in.
    vx_LoginProDataBase::Instance()->RequiredEmailVerification = false;
    vx_SignInScreen screen = BuildSignInScreen();
    ASSERT_TRUE(StepUntil([&] { return screen.ban->isChecked(); }));
    for (const char* name : {"pat", "boss", "mona"}) {
      screen.signUp->UserNameInput->SetText(name);
      screen.signUp->NickNameInput->SetText(std::string(name) + "Nick");
      screen.signUp->EmailInput->SetText(std::string(name) + "@example.org");
      screen.signUp->PasswordInput->SetText("secret1");
      screen.signUp->RePasswordInput->SetText("secret1");
      screen.signUp->SignUp();
      // The three accounts go through the same form, so a request must end before the fields are
      // filled for the next.
      ASSERT_TRUE(StepUntil([&] { return !screen.login->isRequesting; }));
      ASSERT_EQ(screen.login->LogText->text, "Register success!");
    }
    // Written to storage because no staff account exists yet to grant a status: 1 makes boss an
    // Admin, 2 makes mona a Moderator.
    storage_->SetStatus(storage_->FindByName("boss")->id, 1);
    storage_->SetStatus(storage_->FindByName("mona")->id, 2);
    // 4 kills, 1 death and a score of 300 put boss ahead of the two accounts that have no score,
    // which fixes the first ranking row.
    storage_->SetStatistics(storage_->FindByName("boss")->id, 4, 1, 300);
  }
  void TearDown() override {
    // home_ is still empty when SetUp returned early, and then there is nothing to remove.
    if (!home_.empty()) std::filesystem::remove_all(home_);
    BackendClientTest::TearDown();
  }
  // vxfps with the arguments and --backend, `input` on standard input (the password prompt).
  CommandRun Vxfps(const std::string& arguments, const std::string& input = "secret1\n") {
    std::ofstream(home_ / "input") << input;
    // The shell splits the arguments, so single quotes inside them keep a title such as 'Lost
    // coins' in one piece. --backend follows them, which lets callers write only the subcommand
    // and its options.
    std::string command = "XDG_DATA_HOME=" + home_.string() + " VXFPS_BACKEND_SECRET=" + kSecret + " " +
                          VXFPS_BINARY_DIR + "/bin/vxfps " + arguments + " --backend " + backendUrl_ + "/ < " +
                          (home_ / "input").string() + " > " + (home_ / "output").string() + " 2> " +
                          (home_ / "errors").string();
    int status = std::system(command.c_str());
    std::stringstream out, errors;
    out << std::ifstream(home_ / "output").rdbuf();
    errors << std::ifstream(home_ / "errors").rdbuf();
    return {WEXITSTATUS(status), out.str(), errors.str()};
  }
  std::filesystem::path home_;
};

// Binding the result to a reference runs the command once, although the result is used several
// times. As a macro it reports a failure at the caller's line, and the loop that runs once makes
// it a single statement.
#define EXPECT_RUN(run, code, text)                                                        \
  do {                                                                                     \
    const CommandRun& r = (run);                                                                  \
    EXPECT_EQ(r.exitCode, code) << r.out << r.errors;                                      \
    EXPECT_NE((r.out + r.errors).find(text), std::string::npos) << r.out << r.errors;      \
  } while (0)

TEST_P(ScreenCommands, RankingTicketFriendsAndAdminFromATerminal) {
  EXPECT_RUN(Vxfps("ranking --top 2", ""), 0, "1     bossNick [Admin]");
  // Run again because the macro keeps no result. Three accounts exist, so --top 2 has to leave out
  // a row that would otherwise be there.
  CommandRun ranking = Vxfps("ranking --top 2", "");
  EXPECT_NE(ranking.out.find("2     "), std::string::npos) << ranking.out;
  EXPECT_EQ(ranking.out.find("3     "), std::string::npos) << ranking.out;

  // "Hi" has 2 characters, one below the minimum, so no ticket is opened and the next command can
  // send the first one.
  EXPECT_RUN(Vxfps("ticket --name pat --title Hi --message short"), 1, "a title of at least 3 characters");
  EXPECT_RUN(Vxfps("ticket --name pat --title 'Lost coins' --message 'My coins are gone after the match'"), 0,
             "Summited!");
  // Without a title and message the command shows the ticket that is already open.
  EXPECT_RUN(Vxfps("ticket --name pat"), 0, "Reply: AWAITING FOR REPLY...");
  EXPECT_RUN(Vxfps("ticket --name pat --close"), 1, "once staff have answered it");
  std::string listed;
  // The refused close must have left the ticket open, so the backend program's own list still
  // counts 1.
  EXPECT_EQ(RunProgram({"tickets"}, listed), 0) << listed;
  EXPECT_NE(listed.find("patNick  [awaiting reply]  Lost coins"), std::string::npos) << listed;
  EXPECT_NE(listed.find("1 ticket open"), std::string::npos) << listed;

  EXPECT_RUN(Vxfps("friends add bossNick --name pat"), 0, "bossNick");
  EXPECT_EQ(storage_->FindByName("pat")->friends, "bossNick");
  EXPECT_RUN(Vxfps("friends add bossNick --name pat"), 1, "Already has added this friend.");
  EXPECT_RUN(Vxfps("friends add patNick --name pat"), 1, "You can't add yourself.");
  EXPECT_RUN(Vxfps("friends remove nobody --name pat"), 1, "nobody is not on your friends list");
  EXPECT_RUN(Vxfps("friends remove bossNick --name pat"), 0, "No friends on the list.");
  // Exit code 2 marks a command line that lacks a needed value, here the nickname and further down
  // the ban's reason; the refused requests in this test give 1.
  EXPECT_RUN(Vxfps("friends add", ""), 2, "needs the friend's nickname");

  EXPECT_RUN(Vxfps("admin stats --name pat"), 1, "pat is not a staff account");
  EXPECT_RUN(Vxfps("admin stats --name boss"), 0, "Registered players: 3");
  EXPECT_RUN(Vxfps("admin status pat --name mona --set Admin"), 1, "A moderator can't grant or take the Admin status.");
  // The same moderator may grant Moderator, so the refusal before concerned the Admin status and
  // not status changes as such.
  EXPECT_RUN(Vxfps("admin status pat --name mona --set Moderator"), 0, "Status: Moderator");
  EXPECT_RUN(Vxfps("admin status pat --name boss --set NormalUser"), 0, "Status: NormalUser");
  EXPECT_RUN(Vxfps("admin ban pat --name boss"), 2, "a ban needs a reason");
  EXPECT_RUN(Vxfps("admin ban pat --name boss --reason cheating"), 0, "User banned.");
  // 3 is the banned status; the unban below must bring it back to 0, a normal user.
  EXPECT_EQ(storage_->FindByName("pat")->status, 3);
  EXPECT_RUN(Vxfps("ticket --name pat"), 1, "banned");
  EXPECT_RUN(Vxfps("admin unban pat --name boss"), 0, "User UnBanned.");
  EXPECT_EQ(storage_->FindByName("pat")->status, 0);
  EXPECT_RUN(Vxfps("admin --help", ""), 0, "staff sign-in");
}

TEST_P(ScreenCommands, AGuestsFriendsWithTheirStateOnARoomService) {
  roomtest::RoomProcess rooms;
  const std::string room = " --room 127.0.0.1:" + std::to_string(rooms.port());
  // The guest's list belongs to the nickname: Zed is added for Gus, and Hal, using the same home,
  // still has no friends.
  EXPECT_RUN(Vxfps("friends add Zed --guest --nick Gus" + room, ""), 0, "Zed  [OFFLINE]");
  EXPECT_RUN(Vxfps("friends list --guest --nick Hal" + room, ""), 0, "No friends on the list.");
  EXPECT_RUN(Vxfps("friends list --guest --nick Gus --room 127.0.0.1:x", ""), 1, "--room must be HOST:PORT");
}

INSTANTIATE_TEST_SUITE_P(Storage, ScreenCommands, testing::Values(StorageKind::Sqlite, StorageKind::Postgres),
                         StorageName);

}  // namespace
}  // namespace accounts_test
