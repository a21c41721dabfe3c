// The real vxfps-backend at the deployment's password cost (Argon2id, 64 MiB a hash): a burst of
// sign-ins beyond MaxConcurrentHashes waits for a hash slot instead of taking 64 MiB each at once.
#include <gtest/gtest.h>
#include <httplib.h>

#include <barrier>
#include <thread>

#include "backend/secrets.h"
#include "backend_process.h"

namespace backend_test {
namespace {

constexpr long kHashKiB = 64 * 1024;

TEST(PasswordHashLimit, ABurstOfSignInsQueuesForTheHashSlots) {
  auto folder = std::filesystem::temp_directory_path() / ("vxfps-hash-limit-" + backend::RandomToken(6));
  std::filesystem::create_directories(folder);
  auto settings = BackendProcess::WriteSettings(folder, R"("MaxConcurrentHashes": 2)");
  BackendProcess process(folder, {"--password-cost", "interactive", "--settings", settings.string()});
  ASSERT_TRUE(process.started()) << process.Output();
  const long startPeak = process.PeakResidentKiB();

  constexpr int kBurst = 8;
  httplib::Client client("127.0.0.1", process.port());
  for (int i = 0; i < kBurst; ++i) {
    auto reply = client.Post("/vx_Register.php", RegistrationForm("burst" + std::to_string(i), "pw123", kProcessSecret),
                             "application/x-www-form-urlencoded");
    ASSERT_TRUE(reply && reply->body == "success") << (reply ? reply->body : "no reply");
  }

  std::barrier start(kBurst);
  std::vector<std::string> replies(kBurst);
  std::vector<std::thread> signIns;
  for (int i = 0; i < kBurst; ++i)
    signIns.emplace_back([&, i] {
      httplib::Client own("127.0.0.1", process.port());
      own.set_read_timeout(30);
      start.arrive_and_wait();
      auto reply = own.Post("/vx_Login.php", FormEncode({{"name", "burst" + std::to_string(i)}, {"password", "pw123"}}),
                            "application/x-www-form-urlencoded");
      replies[i] = reply ? reply->body : "no reply";
    });
  for (auto& thread : signIns) thread.join();
  for (int i = 0; i < kBurst; ++i) EXPECT_EQ(replies[i].rfind("success|", 0), 0u) << i << ": " << replies[i];

  // Two hashes at once take 128 MiB; eight would take 512 MiB.
  EXPECT_LT(process.PeakResidentKiB() - startPeak, 4 * kHashKiB) << "KiB more at the peak";
  EXPECT_EQ(process.Stop(), 0);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace backend_test
