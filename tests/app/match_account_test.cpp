// vxfps match with a backend: the real vxfps-backend program on loopback over SQLite. An unknown
// account is registered (and must be activated by its mailed link first); a signed-in account's
// kills, deaths, score, coins and play time change by what the match printed; a wrong password
// stops the match before it starts.
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "accounts/backend_process.h"
#include "accounts/database.h"
#include "app/match_runner.h"
#include "backend/secrets.h"
#include "platform/engine/prefs.h"

namespace accounts_test {
namespace {

struct CommandRun {
  int exitCode;
  std::string out, errors;
};

class MatchWithBackend : public BackendClientTest {
 protected:
  void SetUp() override {
    BackendClientTest::SetUp();
    home_ = std::filesystem::temp_directory_path() / ("vxfps-match-" + backend::RandomToken(6));
    std::filesystem::create_directories(home_);
  }
  void TearDown() override {
    std::filesystem::remove_all(home_);
    BackendClientTest::TearDown();
  }

  // Runs a short match as the account `name`, `input` on standard input.
  CommandRun Match(const std::string& name, const std::string& input, const std::string& environment = "",
                   const std::string& more = "--time 60 --seed 5") {
    std::ofstream(home_ / "input") << input;
    const std::string command = "XDG_DATA_HOME=" + home_.string() + " VXFPS_BACKEND_SECRET=" + kSecret + " " +
                                environment + " " + VXFPS_BINARY_DIR + "/bin/vxfps match --humans 2 " + more + " " +
                                "--json --backend " + backendUrl_ + "/ --account " + name + " --nickname " + name +
                                "_plays --email " + name +
                                "@example.com < " + (home_ / "input").string() + " > " + (home_ / "output").string() +
                                " 2> " + (home_ / "errors").string();
    const int status = std::system(command.c_str());
    std::stringstream out, errors;
    out << std::ifstream(home_ / "output").rdbuf();
    errors << std::ifstream(home_ / "errors").rdbuf();
    return {WEXITSTATUS(status), out.str(), errors.str()};
  }

  // Registers `name` (password "secret1") and follows its activation link.
  void RegisterAndActivate(const std::string& name) {
    ASSERT_EQ(Match(name, "secret1\n").exitCode, 1);
    httplib::Client web(backendUrl_);
    ASSERT_TRUE(web.Get("/activate?key=" + After(LastMailTo(name + "@example.com"), "activate?key=")));
  }

  // Kills the local player made, by the kill feed: lines whose killer is `nickname` and whose
  // victim is someone else.
  // With `lastRoundOnly`, only those after the first round's end.
  static int FeedKills(const std::string& out, const std::string& nickname, bool lastRoundOnly = false) {
    std::istringstream lines(out);
    int kills = 0;
    bool counting = !lastRoundOnly;
    for (std::string line; std::getline(lines, line);) {
      const auto object = nlohmann::json::parse(line, nullptr, false);
      if (object.value("type", "") == "round_end") counting = true;
      if (counting && object.value("type", "") == "kill" && object.value("gun", 0) != 777 && object.value("killer", "") == nickname &&
          !object.value("killed", "").empty() && object.value("killed", "") != nickname)
        ++kills;
    }
    return kills;
  }

  static nlohmann::json Summary(const std::string& out) {
    std::istringstream lines(out);
    nlohmann::json summary;
    for (std::string line; std::getline(lines, line);)
      if (auto object = nlohmann::json::parse(line, nullptr, false); object.value("type", "") == "summary")
        summary = object;
    return summary;
  }

  std::filesystem::path home_;
};

TEST_P(MatchWithBackend, RegistersThenSavesTheMatchToTheAccount) {
  const CommandRun registered = Match("cleo", "secret1\n");
  EXPECT_EQ(registered.exitCode, 1);
  EXPECT_NE(registered.errors.find("registered \"cleo\"; activate it by the link mailed to cleo@example.com"),
            std::string::npos)
      << registered.errors;
  const std::string key = After(LastMailTo("cleo@example.com"), "activate?key=");
  ASSERT_FALSE(key.empty());
  httplib::Client web(backendUrl_);
  ASSERT_TRUE(web.Get("/activate?key=" + key));

  const auto before = storage_->FindByName("cleo");
  ASSERT_TRUE(before && before->active);
  const CommandRun played = Match("cleo", "", "VXFPS_ACCOUNT_PASSWORD=secret1");
  ASSERT_EQ(played.exitCode, 0) << played.errors;
  const nlohmann::json summary = Summary(played.out);
  ASSERT_TRUE(summary.contains("account")) << played.out;
  const nlohmann::json& account = summary["account"];
  const nlohmann::json& result = summary["result"];
  EXPECT_TRUE(account["saved"].get<bool>());
  EXPECT_EQ(account["before"]["kills"], before->kills);
  EXPECT_EQ(account["before"]["coins"], before->coins);

  const auto after = storage_->FindByName("cleo");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->kills - before->kills, result["kills"].get<int>());
  EXPECT_EQ(after->deaths - before->deaths, result["deaths"].get<int>());
  EXPECT_EQ(after->score - before->score, result["total"].get<int>());
  EXPECT_EQ(after->coins - before->coins, result["coins"].get<int>());
  EXPECT_GT(result["total"].get<int>(), 0);
  // Play time in whole seconds from the match start to the result screen; the screen shows it
  // in minutes rounded to the nearest.
  const int64_t seconds = after->playTime - before->playTime;
  EXPECT_NEAR(static_cast<double>(seconds), result["minutes"].get<int>() * 60.0, 30.0);
  EXPECT_GT(seconds, 0);
  EXPECT_EQ(account["after"]["kills"], after->kills);
  EXPECT_EQ(account["after"]["deaths"], after->deaths);
  EXPECT_EQ(account["after"]["score"], after->score);
  EXPECT_EQ(account["after"]["coins"], after->coins);
  EXPECT_EQ(account["after"]["play_time"], after->playTime);
}

TEST_P(MatchWithBackend, AWrongPasswordStopsBeforeTheMatch) {
  ASSERT_EQ(Match("dora", "secret1\n").exitCode, 1);
  httplib::Client web(backendUrl_);
  ASSERT_TRUE(web.Get("/activate?key=" + After(LastMailTo("dora@example.com"), "activate?key=")));
  const CommandRun refused = Match("dora", "", "VXFPS_ACCOUNT_PASSWORD=wrong-one");
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.errors.find("signing in as \"dora\" failed: Password is incorrect!"), std::string::npos)
      << refused.errors;
  EXPECT_EQ(refused.out.find("\"type\":\"room\""), std::string::npos) << "no match is played";
  const auto account = storage_->FindByName("dora");
  ASSERT_TRUE(account);
  EXPECT_EQ(account->playTime, 0);
}

// A backend that refuses the saves (the client has the wrong request secret): exit 3, the
// refusal named, nothing claimed as saved, and the results sent at the next sign-in.
TEST_P(MatchWithBackend, RefusedSavesAreReportedAndSentAtTheNextSignIn) {
  RegisterAndActivate("erin");
  const auto before = storage_->FindByName("erin");
  ASSERT_TRUE(before);
  const CommandRun refused = Match("erin", "", "VXFPS_ACCOUNT_PASSWORD=secret1 VXFPS_BACKEND_SECRET=not-the-secret");
  EXPECT_EQ(refused.exitCode, 3) << refused.errors;
  EXPECT_NE(refused.errors.find("the backend refused the statistics save"), std::string::npos) << refused.errors;
  EXPECT_NE(refused.errors.find("kept on this device for the next sign-in of erin"), std::string::npos) << refused.errors;
  const nlohmann::json summary = Summary(refused.out);
  ASSERT_TRUE(summary.contains("account")) << refused.out;
  EXPECT_FALSE(summary["account"]["saved"].get<bool>());
  EXPECT_EQ(summary["account"]["after"]["kills"], before->kills) << "only what the backend confirmed";
  const auto unchanged = storage_->FindByName("erin");
  EXPECT_EQ(unchanged->kills, before->kills);
  EXPECT_EQ(unchanged->playTime, before->playTime);

  const CommandRun next = Match("erin", "", "VXFPS_ACCOUNT_PASSWORD=secret1", "--time 60 --seed 6");
  ASSERT_EQ(next.exitCode, 0) << next.errors;
  const auto after = storage_->FindByName("erin");
  EXPECT_EQ(after->kills - before->kills,
            summary["result"]["kills"].get<int>() + Summary(next.out)["result"]["kills"].get<int>());
  EXPECT_EQ(after->coins - before->coins,
            summary["result"]["coins"].get<int>() + Summary(next.out)["result"]["coins"].get<int>());
  EXPECT_GT(after->playTime, 0);
}

// The backend dies during the match: the saves go unanswered, the match says so and keeps the
// results on the device.
TEST_P(MatchWithBackend, ADeadBackendIsReportedAndTheResultsKept) {
  RegisterAndActivate("finn");
  class KillsTheBackend : public MatchObserver {
   public:
    explicit KillsTheBackend(std::function<void()> kill) : kill_(std::move(kill)) {}
    void OnRoom(const RoomSummary&) override { kill_(); }
    void OnJoin(float, const std::string&) override {}
    void OnKill(const KillLine&) override {}
    void OnRoundEnd(const RoundEnd&) override {}
    void OnSummary(const MatchSummary&) override {}
    void OnProgress(float, const std::string&) override {}
    std::function<void()> kill_;
  } observer([this] { KillBackend(); });
  MatchOptions options;
  options.roundSeconds = 20;
  options.humans = 1;
  options.account.backend = backendUrl_ + "/";
  options.account.name = "finn";
  options.account.password = [] { return std::string("secret1"); };
  options.storageDir = home_ / "device";
  setenv("VXFPS_BACKEND_SECRET", kSecret, 1);
  std::string error;
  EXPECT_EQ(RunMatch(options, observer, error), kMatchNotSaved);
  unsetenv("VXFPS_BACKEND_SECRET");
  EXPECT_NE(error.find("the backend did not answer the statistics save"), std::string::npos) << error;
  EXPECT_NE(error.find("kept on this device for the next sign-in of finn"), std::string::npos) << error;

  engine::DeviceOptions device;
  device.storageDir = home_ / "device";
  engine::Device later(device);
  engine::DeviceScope scope(later);
  EXPECT_FALSE(engine::PlayerPrefs::GetString(vx_DataBase::UnsavedKey("finn")).empty());
}

// In the rounds style every round is saved, the last one too.
TEST_P(MatchWithBackend, RoundsSaveTheLastRoundToo) {
  RegisterAndActivate("gus");
  // The course of a match with an account depends on when the backend answers, so a seed's last
  // round need not have a kill of his: seeds are tried until one has.
  bool lastRoundHadKills = false;
  for (int seed = 5; seed < 10 && !lastRoundHadKills; ++seed) {
    const auto before = storage_->FindByName("gus");
    const CommandRun played = Match("gus", "", "VXFPS_ACCOUNT_PASSWORD=secret1",
                                    "--rounds --round-count 2 --time 30 --seed " + std::to_string(seed));
    ASSERT_EQ(played.exitCode, 0) << played.errors;
    const auto after = storage_->FindByName("gus");
    lastRoundHadKills = FeedKills(played.out, "gus_plays", true) > 0;
    EXPECT_EQ(after->kills - before->kills, FeedKills(played.out, "gus_plays")) << "seed " << seed;
  }
  EXPECT_TRUE(lastRoundHadKills) << "no seed's last round had kills of its own";
}

INSTANTIATE_TEST_SUITE_P(Storage, MatchWithBackend, testing::Values(StorageKind::Sqlite), StorageName);

}  // namespace
}  // namespace accounts_test
