// `vxfps shop` and `vxfps loadout` from a terminal against the real backend: listing, a refused
// and an accepted purchase, and a loadout that takes the bought weapon and refuses a locked one.
#include <fstream>
#include <sstream>

#include "accounts/backend_process.h"
#include "backend/secrets.h"

#include <httplib.h>

namespace accounts_test {
namespace {

struct CommandRun {
  int exitCode;
  std::string out, errors;
};

// Each command is a separate process, so what carries over from one to the next lives in the
// backend or under home_. A fresh random directory keeps one test's saved sign-in away from
// another's.
class EconomyCommands : public BackendClientTest {
 protected:
  void SetUp() override {
    BackendClientTest::SetUp();
    if (IsSkipped() || HasFailure()) return;
    home_ = std::filesystem::temp_directory_path() / ("vxfps-home-" + backend::RandomToken(6));
    std::filesystem::create_directories(home_);
  }
  void TearDown() override {
    std::filesystem::remove_all(home_);
    BackendClientTest::TearDown();
  }
  CommandRun Vxfps(const std::string& arguments, const std::string& input = "") {
    // The temporary stream closes at the end of this statement, so the input is on disk before the
    // command starts. With the default empty input, a prompt meets end of file instead of waiting
    // on the terminal.
    std::ofstream(home_ / "input") << input;
    // The line goes through a shell, so the variables in front apply to this one command, and
    // arguments with spaces need their own quotes.
    std::string command = "XDG_DATA_HOME=" + home_.string() + " VXFPS_BACKEND_SECRET=" + kSecret + " " +
                          VXFPS_BINARY_DIR + "/bin/vxfps " + arguments + " --backend " + backendUrl_ + "/ < " +
                          (home_ / "input").string() + " > " + (home_ / "output").string() + " 2> " +
                          (home_ / "errors").string();
    // system returns a wait status, from which WEXITSTATUS extracts the exit code.
    int status = std::system(command.c_str());
    std::stringstream out, errors;
    // Copying an empty file sets the stream's fail bit, but str() still gives the expected empty
    // string.
    out << std::ifstream(home_ / "output").rdbuf();
    errors << std::ifstream(home_ / "errors").rdbuf();
    return {WEXITSTATUS(status), out.str(), errors.str()};
  }
  std::filesystem::path home_;
};

TEST_P(EconomyCommands, ListBuyAndPutTheWeaponInAClass) {
  // The five input lines are the name, nickname, email and the password twice.
  ASSERT_EQ(Vxfps("register", "uma\nUma\numa@example.com\nsecret1\nsecret1\n").exitCode, 0);
  std::string link = After(LastMailTo("uma@example.com"), "http");
  httplib::Client web("127.0.0.1", backendPort());
  // The client already holds host and port, so the link is cut down to its path. The assertion
  // shows that a reply arrived, whatever its status; the sign-in below is what proves the
  // activation.
  ASSERT_TRUE(web.Get(link.substr(link.find("/activate")).c_str()));
  CommandRun signedIn = Vxfps("signin --name uma --remember", "secret1\n");
  ASSERT_EQ(signedIn.exitCode, 0) << signedIn.out << signedIn.errors;

  CommandRun list = Vxfps("shop list");
  ASSERT_EQ(list.exitCode, 0) << list.errors;
  EXPECT_NE(list.out.find("Coins: 1000"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("  13  SMOKE GRENADE  [All]  $400  REQUIRE LEVEL: 2"), std::string::npos) << list.out;

  // 1000 coins would cover the price of 400, so it is the level that refuses this purchase.
  CommandRun locked = Vxfps("shop buy 13");
  EXPECT_EQ(locked.exitCode, 1);
  EXPECT_NE(locked.errors.find("SMOKE GRENADE is locked: REQUIRE LEVEL: 2"), std::string::npos) << locked.errors;

  // Raises the score directly in storage in place of playing a match, which lifts the level lock
  // on item 13 for the commands that follow.
  storage_->SetStatistics(storage_->FindByName("uma")->id, 10, 2, 1400);  // level 3
  CommandRun tooDear = Vxfps("shop buy 'Barrett M82'");
  EXPECT_EQ(tooDear.exitCode, 1);
  CommandRun poor = Vxfps("shop buy ak-47");
  EXPECT_EQ(poor.exitCode, 1);
  EXPECT_NE(poor.errors.find("not enough coins: AK-47 costs 1500, you have 1000"), std::string::npos) << poor.errors;

  // Item names match regardless of case, and 1000 - 400 leaves 600 coins.
  CommandRun bought = Vxfps("shop buy 'smoke grenade'");
  ASSERT_EQ(bought.exitCode, 0) << bought.errors;
  EXPECT_NE(bought.out.find("Purchase successfully: SMOKE GRENADE, coins left 600"), std::string::npos) << bought.out;
  EXPECT_NE(Vxfps("shop list").out.find("  13  SMOKE GRENADE  [All]  OWNED"), std::string::npos);

  CommandRun set = Vxfps("loadout set --class Recon --grenade 13");
  EXPECT_EQ(set.exitCode, 0) << set.errors;
  EXPECT_NE(set.out.find("Next spawn: Recon"), std::string::npos) << set.out;
  EXPECT_NE(set.out.find("grenade Smoke Grenade (13)"), std::string::npos) << set.out;
  CommandRun refused = Vxfps("loadout set --primary 8");
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.errors.find("BARRETT M82 is locked"), std::string::npos) << refused.errors;
  // Recon still lists the AWP, so the refused Barrett M82 did not get into it.
  CommandRun show = Vxfps("loadout show");
  EXPECT_EQ(show.exitCode, 0);
  EXPECT_NE(show.out.find("Recon: primary AWP (7)"), std::string::npos) << show.out;
  EXPECT_EQ(Vxfps("loadout set --class Medic").exitCode, 1);
  // Exit code 2 marks a malformed command line, while refusals such as the unknown class above
  // give 1.
  EXPECT_EQ(Vxfps("loadout").exitCode, 2) << "a subcommand is needed";
}

INSTANTIATE_TEST_SUITE_P(Storage, EconomyCommands, testing::Values(StorageKind::Sqlite), StorageName);

}  // namespace
}  // namespace accounts_test
