// An acknowledged save survives the backend's sudden death (SIGKILL), also when saves of several
// connections at once share a commit.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <thread>

#include "accounts/protocol/protocol.h"
#include "accounts/protocol/replies.h"
#include "backend/secrets.h"
#include "backend/storage.h"
#include "backend_process.h"

namespace backend_test {
namespace {

// Each save writes its round number as the kills, so the stored number tells which save was the
// last to reach the disk. After the kill it must equal the last round that the backend
// acknowledged.
TEST(Durability, AcknowledgedSavesOfManyConnectionsSurviveAKill) {
  auto folder = std::filesystem::temp_directory_path() / ("vxfps-durability-" + backend::RandomToken(6));
  auto process = std::make_unique<BackendProcess>(folder, std::vector<std::string>{});
  ASSERT_TRUE(process->started()) << process->Output();

  constexpr int kPlayers = 6, kSaves = 40;
  std::vector<account_protocol::SignInReply> accounts;
  httplib::Client client("127.0.0.1", process->port());
  for (int i = 0; i < kPlayers; ++i) {
    std::string name = "dura" + std::to_string(i);
    auto registered = client.Post("/vx_Register.php", RegistrationForm(name, "pw123", kProcessSecret),
                                  "application/x-www-form-urlencoded");
    ASSERT_TRUE(registered && registered->body == "success");
    auto reply = client.Post("/vx_Login.php", FormEncode({{"name", name}, {"password", "pw123"}}),
                             "application/x-www-form-urlencoded");
    auto account = reply ? account_protocol::ParseSignInReply(reply->body) : std::nullopt;
    ASSERT_TRUE(account) << (reply ? reply->body : "no reply");
    accounts.push_back(*account);
  }

  // Each thread writes only its own element, and the main thread reads them after the joins, so no
  // lock is needed.
  std::vector<int> acknowledged(kPlayers, 0);
  std::vector<std::thread> players;
  for (int i = 0; i < kPlayers; ++i)
    players.emplace_back([&, i] {
      // A connection for each thread lets the saves overlap; over the shared client they would
      // come one after another.
      httplib::Client own("127.0.0.1", process->port());
      const auto& account = accounts[i];
      for (int round = 1; round <= kSaves; ++round) {
        auto reply = own.Post("/vx_DataBase.php",
                              FormEncode({{"kills", std::to_string(round)}, {"deaths", "1"}, {"score", "10"},
                                          {"name", account.loginName}, {"typ", "1"},
                                          {"hash", account_protocol::RequestDigest(account.loginName, kProcessSecret)},
                                          {"session", account.session}, {"counter", std::to_string(round)}}),
                              "application/x-www-form-urlencoded");
        // Stops at the first save without a success. The last acknowledged round stays as it is,
        // and the comparison with kSaves reports the shortfall.
        if (!reply || reply->body != "success") return;
        acknowledged[i] = round;
      }
    });
  for (auto& player : players) player.join();
  // SIGKILL cannot be caught, so no shutdown code gets the chance to write out what was still
  // pending.
  kill(process->pid(), SIGKILL);
  process->Stop();

  // Opened in the test process after the backend is gone, so only what had reached the files can
  // be found.
  auto storage = backend::Storage::Open((folder / "backend.db").string());
  for (int i = 0; i < kPlayers; ++i) {
    EXPECT_EQ(acknowledged[i], kSaves) << accounts[i].loginName;
    auto account = storage->FindByName(accounts[i].loginName);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->kills, acknowledged[i]) << accounts[i].loginName;
  }
  // Closes the database before its folder is deleted.
  storage.reset();
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace backend_test
