// Two `vxfps client` processes with accounts against the real vxfps-room and vxfps-backend
// programs on loopback: they meet in one room, play a match against each other, and each
// account's statistics and coins on the backend change by what its result screen showed.
#include <httplib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "accounts/backend_process.h"
#include "app/room_server_process.h"
#include "backend/secrets.h"

namespace accounts_test {
namespace {

struct ClientRun {
  int status = -1;
  std::vector<nlohmann::json> events;
  std::string errors;

  const nlohmann::json* Last(const std::string& kind) const {
    const nlohmann::json* found = nullptr;
    for (const nlohmann::json& e : events)
      if (e.value("event", "") == kind) found = &e;
    return found;
  }
};

class ClientsWithAccounts : public BackendClientTest {
 protected:
  void SetUp() override {
    BackendClientTest::SetUp();
    home_ = std::filesystem::temp_directory_path() / ("vxfps-clients-" + backend::RandomToken(6));
    std::filesystem::create_directories(home_);
  }
  void TearDown() override {
    std::filesystem::remove_all(home_);
    BackendClientTest::TearDown();
  }

  // `vxfps client` as `name` in its own data folder, started now; Finish waits for it.
  FILE* Launch(const std::string& name, const std::string& more) {
    const std::string command = "XDG_DATA_HOME=" + (home_ / name).string() + " VXFPS_BACKEND_SECRET=" + kSecret +
                                " VXFPS_ACCOUNT_PASSWORD=secret1 " + VXFPS_BINARY_DIR + "/bin/vxfps client --json " +
                                "--backend " + backendUrl_ + "/ --account " + name + " --nickname " + name +
                                "_plays --email " + name + "@example.com " + more + " 2> " +
                                (home_ / (name + ".errors")).string();
    return popen(command.c_str(), "r");
  }

  ClientRun Finish(FILE* pipe, const std::string& name) {
    ClientRun run;
    char line[8192];
    while (pipe && std::fgets(line, sizeof line, pipe))
      if (auto event = nlohmann::json::parse(line, nullptr, false); !event.is_discarded()) run.events.push_back(event);
    const int status = pipe ? pclose(pipe) : -1;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::stringstream errors;
    errors << std::ifstream(home_ / (name + ".errors")).rdbuf();
    run.errors = errors.str();
    return run;
  }

  // Registers `name` (password "secret1") through the client's sign-in scene and follows the
  // activation link mailed to it.
  void RegisterAndActivate(const std::string& name) {
    const ClientRun registered = Finish(Launch(name, "--matches 0"), name);
    ASSERT_EQ(registered.status, 1);
    ASSERT_NE(registered.errors.find("registered \"" + name + "\"; activate it"), std::string::npos) << registered.errors;
    httplib::Client web(backendUrl_);
    ASSERT_TRUE(web.Get("/activate?key=" + After(LastMailTo(name + "@example.com"), "activate?key=")));
  }

  std::filesystem::path home_;
};

TEST_P(ClientsWithAccounts, TwoClientsPlayEachOtherAndTheirAccountsGainWhatTheirResultScreensShowed) {
  RoomServer server;
  ASSERT_FALSE(server.address().empty());
  RegisterAndActivate("ada");
  RegisterAndActivate("bob");
  const auto adaBefore = storage_->FindByName("ada"), bobBefore = storage_->FindByName("bob");
  ASSERT_TRUE(adaBefore && bobBefore);

  const std::string match = "--server " + server.address() + " --room Duel --no-bots --time 10 --seed 3";
  FILE* ada = Launch("ada", match);
  FILE* bob = Launch("bob", match);
  const ClientRun adaRun = Finish(ada, "ada"), bobRun = Finish(bob, "bob");

  for (const auto& [name, run, before] : {std::tuple{"ada", &adaRun, &*adaBefore}, std::tuple{"bob", &bobRun, &*bobBefore}}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(run->status, 0) << run->errors;
    const nlohmann::json* room = run->Last("room");
    ASSERT_TRUE(room);
    EXPECT_EQ((*room)["room"], "Duel 1");
    const nlohmann::json* result = run->Last("result");
    const nlohmann::json* account = run->Last("account");
    ASSERT_TRUE(result && account);
    EXPECT_TRUE((*account)["saved"].get<bool>());
    const auto after = storage_->FindByName(name);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->kills - before->kills, (*result)["kills"].get<int>());
    EXPECT_EQ(after->deaths - before->deaths, (*result)["deaths"].get<int>());
    EXPECT_EQ(after->score - before->score, (*result)["total"].get<int>());
    EXPECT_EQ(after->coins - before->coins, (*result)["coins"].get<int>());
    EXPECT_GT(after->playTime, before->playTime);
    EXPECT_EQ((*account)["after"]["score"], after->score);
  }
  // One room, made by one of them and joined by the other; with no bots, every kill of one is a
  // death of the other (who may also have died by his own hand).
  EXPECT_NE((*adaRun.Last("room"))["created"], (*bobRun.Last("room"))["created"]);
  EXPECT_LE((*adaRun.Last("result"))["kills"].get<int>(), (*bobRun.Last("result"))["deaths"].get<int>());
  EXPECT_LE((*bobRun.Last("result"))["kills"].get<int>(), (*adaRun.Last("result"))["deaths"].get<int>());
}

TEST_P(ClientsWithAccounts, AfterAMatchTheAutopilotBuysAWeaponPutsItInAClassAndPlaysOn) {
  RegisterAndActivate("cyd");
  storage_->SetStatistics(storage_->FindByName("cyd")->id, 0, 0, 800);  // level 2: the smoke grenade's
  const ClientRun run = Finish(Launch("cyd", "--matches 2 --shop-after 1 --time 10 --seed 5 --room Shop"), "cyd");
  ASSERT_EQ(run.status, 0) << run.errors;
  const nlohmann::json* shop = run.Last("shop");
  const nlohmann::json* loadout = run.Last("loadout");
  ASSERT_TRUE(shop && loadout) << run.errors;
  EXPECT_EQ((*shop)["name"], "Smoke Grenade");
  EXPECT_EQ((*loadout)["slot"], "grenade");
  EXPECT_EQ((*run.Last("room"))["room"], "Shop 2") << "a match played after shopping";
  const auto after = storage_->FindByName("cyd");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->purchases, "0,13-");
  int earned = 0;
  for (const nlohmann::json& e : run.events)
    if (e.value("event", "") == "result") earned += e["coins"].get<int>();
  EXPECT_EQ(after->coins, 1000 - 400 + earned);
  EXPECT_EQ((*run.Last("account"))["after"]["coins"], after->coins);
}

INSTANTIATE_TEST_SUITE_P(Storage, ClientsWithAccounts, testing::Values(StorageKind::Sqlite), StorageName);

}  // namespace
}  // namespace accounts_test
