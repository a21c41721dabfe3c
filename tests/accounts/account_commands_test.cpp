// The vxfps account subcommands from a terminal: with the embedded backend the queued mail is shown
// (the user is the mailbox) and its activation link can be followed; with a real backend's URL the
// mail is never shown.
#include <fstream>
#include <sstream>

#include "accounts/backend_process.h"
#include "backend/secrets.h"

namespace accounts_test {
namespace {

// Each test runs the real vxfps program through a shell, feeds it the typed answers as standard
// input and judges it by its exit code and printed text. The program's data stays in a home
// directory made for the test, so the commands of one test build on each other's accounts and
// remembered sign-in, while other tests start empty. The TempHome tests use the embedded backend;
// the CommandsWithBackend test names a running backend instead and reads the mail there, to show
// that the program didn't print it.
struct CommandRun {
  int exitCode;
  std::string out;
};

// Runs bin/vxfps with the arguments, `input` on its standard input and its data in `home`.
CommandRun RunVxfps(const std::filesystem::path& home, const std::string& arguments, const std::string& input,
             const std::string& environment = "") {
  // The temporary stream is destroyed at the end of this statement, which writes out and closes
  // the file before the shell opens it.
  std::ofstream(home / "input") << input;
  // The variables hold for this one command. Arguments and paths go to the shell unquoted, so a
  // caller has to quote a value with spaces himself.
  std::string command = "XDG_DATA_HOME=" + home.string() + " " + environment + " " + VXFPS_BINARY_DIR +
                        "/bin/vxfps " + arguments + " < " + (home / "input").string() + " > " +
                        (home / "output").string() + " 2> " + (home / "errors").string();
  // Blocks until the program has ended, so the output file is complete when it is read below.
  int status = std::system(command.c_str());
  std::stringstream out;
  out << std::ifstream(home / "output").rdbuf();
  // std::system returns a wait status, not the exit code: on Linux an exit with 1 arrives as 256,
  // and the macro turns it back into 1.
  return {WEXITSTATUS(status), out.str()};
}

class TempHome : public testing::Test {
 protected:
  void SetUp() override {
    // The random part keeps tests that run at the same time out of each other's homes.
    home_ = std::filesystem::temp_directory_path() / ("vxfps-home-" + backend::RandomToken(6));
    std::filesystem::create_directories(home_);
  }
  void TearDown() override { std::filesystem::remove_all(home_); }
  std::filesystem::path home_;
};

TEST_F(TempHome, TheEmbeddedBackendShowsItsMailAndActivatesByItsLink) {
  CommandRun registered = RunVxfps(home_, "register", "ann\nAnn\nann@example.com\nsecret1\nsecret1\n\n");
  // Stops the test here on failure, since the sign-in and the reset below need this account.
  ASSERT_EQ(registered.exitCode, 0) << registered.out;
  EXPECT_NE(registered.out.find("Register success!"), std::string::npos) << registered.out;
  EXPECT_NE(registered.out.find("--- e-mail to ann@example.com: Activate your account ---"), std::string::npos);
  EXPECT_NE(registered.out.find("/activate?key="), std::string::npos);
  EXPECT_NE(registered.out.find("Your account is active now"), std::string::npos) << registered.out;

  CommandRun signedIn = RunVxfps(home_, "signin --name ann", "secret1\n");
  EXPECT_EQ(signedIn.exitCode, 0) << signedIn.out;
  EXPECT_NE(signedIn.out.find("Sign In success!"), std::string::npos) << signedIn.out;
  EXPECT_EQ(signedIn.out.find("e-mail"), std::string::npos) << "mail of earlier commands is not shown again";

  CommandRun reset = RunVxfps(home_, "reset --name ann --email ann@example.com", "\n");
  EXPECT_EQ(reset.exitCode, 0) << reset.out;
  EXPECT_NE(reset.out.find("Your password reset key for ann is: HV-"), std::string::npos) << reset.out;
}

// A remembered sign-in is used by later commands, the match's account included, without a
// password; the match saves to the embedded backend.
TEST_F(TempHome, ARememberedSignInNeedsNoPasswordLater) {
  ASSERT_EQ(RunVxfps(home_, "register", "kai\nKai\nkai@example.com\nsecret1\nsecret1\n\n").exitCode, 0);
  CommandRun remembered = RunVxfps(home_, "signin --name kai --remember", "secret1\n");
  ASSERT_EQ(remembered.exitCode, 0) << remembered.out;

  // Neither a name nor a password is given, so success can come only from what the sign-in before
  // left in this home.
  CommandRun again = RunVxfps(home_, "signin", "");
  EXPECT_EQ(again.exitCode, 0) << again.out;
  EXPECT_NE(again.out.find("Sign In success!"), std::string::npos) << again.out;

  CommandRun match = RunVxfps(home_, "match --account kai --time 60 --json", "");
  EXPECT_EQ(match.exitCode, 0) << match.out;
  EXPECT_NE(match.out.find("\"account\":{"), std::string::npos) << match.out;
  EXPECT_NE(match.out.find("\"saved\":true"), std::string::npos) << match.out;

  CommandRun after = RunVxfps(home_, "signin", "");
  EXPECT_EQ(after.exitCode, 0) << after.out;
  // Cuts from the first "Kills " to the end, so other changes in the output don't count. Without
  // that text, substr gets npos and throws, which fails the test.
  const auto totals = [](const std::string& out) { return out.substr(out.find("Kills ")); };
  EXPECT_NE(totals(after.out), totals(again.out)) << "the match was saved to the account";
}

class CommandsWithBackend : public BackendClientTest {};

TEST_P(CommandsWithBackend, ARealBackendsMailIsNeverShown) {
  std::filesystem::path home = std::filesystem::temp_directory_path() / ("vxfps-home-" + backend::RandomToken(6));
  std::filesystem::create_directories(home);
  CommandRun registered = RunVxfps(home, "register --backend " + backendUrl_ + "/", "bea\nBea\nbea@example.com\nsecret1\nsecret1\n",
                            std::string("VXFPS_BACKEND_SECRET=") + kSecret);
  EXPECT_EQ(registered.exitCode, 0) << registered.out;
  EXPECT_NE(registered.out.find("Register success!"), std::string::npos) << registered.out;
  // Shows that a mail was really sent; otherwise the checks for its absence from the output would
  // prove nothing.
  std::string mail = LastMailTo("bea@example.com");
  std::string key = After(mail, "activate?key=");
  // An empty key would be found at position 0 of every output, so the next check would fail for a
  // misleading reason.
  ASSERT_FALSE(key.empty()) << mail;
  EXPECT_EQ(registered.out.find(key), std::string::npos);
  EXPECT_EQ(registered.out.find("e-mail to"), std::string::npos);
  std::filesystem::remove_all(home);
}

INSTANTIATE_TEST_SUITE_P(Storage, CommandsWithBackend, testing::Values(StorageKind::Sqlite), StorageName);

}  // namespace
}  // namespace accounts_test
