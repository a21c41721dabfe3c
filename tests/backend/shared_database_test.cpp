// Several backends on one database: they start together on a fresh schema, and the sign-in
// limits, sessions and reset keys are one for all of them, also when requests come at once.
#include <httplib.h>

#include <barrier>
#include <regex>
#include <thread>

#include "backend/secrets.h"
#include "backend/sql.h"
#include "backend_fixture.h"
#include "backend_process.h"

namespace backend_test {
namespace {

using account_protocol::RefusalCode;

const std::string kPasswordIncorrect = "2";
std::string Refused(RefusalCode code) { return account_protocol::ErrorReply(code); }

// Request `number` to the backend on `port`, with its selector and digest filled in.
std::string Post(int port, int number, Fields fields, const std::string& secret) {
  const auto* request = account_protocol::FindRequest(number);
  if (!request->selectorField.empty()) fields[std::string(request->selectorField)] = std::string(request->selectorValue);
  if (!request->digestOf.empty() || !request->digestConstant.empty()) {
    std::string input(request->digestConstant);
    for (auto field : request->digestOf) input += fields[std::string(field)];
    fields["hash"] = account_protocol::RequestDigest(input, secret);
  }
  httplib::Client client("127.0.0.1", port);
  auto result = client.Post("/" + std::string(account_protocol::DefaultScriptName(request->script)) + ".php",
                            httplib::Params(fields.begin(), fields.end()));
  return result ? result->body : std::string();
}

// `count` wrong sign-ins of `name` sent at once, the i-th to ports[i % ports.size()]; their replies.
std::vector<std::string> WrongLimitsAtOnce(const std::vector<int>& ports, const std::string& name, int count,
                                            const std::string& secret) {
  std::vector<std::string> replies(static_cast<size_t>(count));
  std::barrier start(count);
  std::vector<std::thread> senders;
  for (int i = 0; i < count; ++i)
    senders.emplace_back([&, i] {
      start.arrive_and_wait();
      replies[static_cast<size_t>(i)] =
          Post(ports[static_cast<size_t>(i) % ports.size()], 2, {{"name", name}, {"password", "wrong"}}, secret);
    });
  for (auto& sender : senders) sender.join();
  return replies;
}

TEST(SharedDatabase, BackendsStartingTogetherOnAFreshDatabaseAllCreateOneSchema) {
  auto database = TestDatabase::Create(StorageKind::Postgres);
  if (!database) GTEST_SKIP() << "needs VXFPS_TEST_PG_URL (scripts/test sets it)";
  constexpr int kBackends = 4;
  std::vector<std::string> failures(kBackends);
  std::barrier start(kBackends);
  std::vector<std::thread> openers;
  for (int i = 0; i < kBackends; ++i)
    openers.emplace_back([&, i] {
      start.arrive_and_wait();
      try {
        auto storage = backend::Storage::Open(database->url());
        if (storage->SchemaVersion() != backend::Storage::LatestSchemaVersion()) failures[i] = "old schema";
      } catch (const std::exception& error) {
        failures[i] = error.what();
      }
    });
  for (auto& opener : openers) opener.join();
  for (const auto& failure : failures) EXPECT_EQ(failure, "");
  auto connection = backend::OpenPostgres(database->url());
  EXPECT_EQ(connection->Run("SELECT COUNT(*) FROM schema_version").rows.at(0).at(0), "1");
}

class LimitsAtOnce : public BackendTest {};

// Counts of password checks: wrong ones, and ones refused to wait.
std::pair<long, long> WrongAndRefused(const std::vector<std::string>& replies) {
  long wrong = std::count(replies.begin(), replies.end(), kPasswordIncorrect);
  long refused = std::count(replies.begin(), replies.end(), Refused(RefusalCode::TooManyAttempts));
  EXPECT_EQ(static_cast<size_t>(wrong + refused), replies.size());
  return {wrong, refused};
}

// Sign-ins in flight together count as they start: no more of them are tried than the back-off
// lets through one after another (fewer when they see each other in flight).
TEST_P(LimitsAtOnce, AreLimitedAsIfTheyCameOneByOne) {
  CreateAccount("gus");
  auto [wrong, refused] = WrongAndRefused(WrongLimitsAtOnce({server_->port()}, "gus", 16, kSecret));
  EXPECT_GE(wrong, 1);
  EXPECT_LE(wrong, 3);
  // The refused ones are not counted as failures: the wait is at most the first one.
  now_ += 2;
  EXPECT_EQ(Reply(2, {{"name", "gus"}, {"password", "secret1"}}).substr(0, 7), "success");
  EXPECT_EQ(storage().Attempts("signin", "gus\n127.0.0.1", 0).count, 0);
  EXPECT_EQ(storage().Attempts("signin-address", "127.0.0.1", 0).count, wrong) << "the successful one is not counted";
}

// Registrations and mails asked for at once stay within their limits.
TEST_P(LimitsAtOnce, RegistrationsAndMailsAtOnceStayWithinTheirLimits) {
  // The fixture's backend lifts the registrations per address; a second one on the database keeps
  // the defaults: 10 registrations and 10 reset mails per address.
  backend::BackendConfig config;
  config.secret = kSecret;
  config.passwordCost = backend::MinimumCost();
  config.clock = [this] { return now_.load(); };
  backend::Log quiet(std::cerr, backend::LogLevel::Error);
  backend::Server server(std::move(config), backend::Storage::Open(database_->url()), quiet);
  ASSERT_TRUE(server.Start("127.0.0.1", 0));
  // How many of `count` requests sent at once are not refused for a limit.
  auto letThrough = [&](int count, auto fields) {
    std::barrier start(count);
    std::atomic<int> passed{0};
    std::vector<std::thread> senders;
    for (int i = 0; i < count; ++i)
      senders.emplace_back([&, i] {
        auto [number, form] = fields(i);
        start.arrive_and_wait();
        if (Post(server.port(), number, form, kSecret) != Refused(RefusalCode::TooManyAttempts)) ++passed;
      });
    for (auto& sender : senders) sender.join();
    return passed.load();
  };
  // Those at once may see each other in flight and all wait: fewer than the limit may pass.
  int registrations = letThrough(30, [](int i) {
    return std::pair{3, Fields{{"name", "user" + std::to_string(i)}, {"nick", "n"}, {"password", "p"},
                               {"kills", "0"}, {"deaths", "0"}, {"score", "0"}, {"coins", "0"}, {"email", "none"},
                               {"multiemail", "0"}, {"emailVerification", "1"}, {"uIP", "x"}}};
  });
  EXPECT_GE(registrations, 1);
  EXPECT_LE(registrations, 10);
  int resetMails = letThrough(30, [](int i) {
    return std::pair{15, Fields{{"name", "user" + std::to_string(i)}, {"email", "none"}, {"key", "x"}}};
  });
  EXPECT_GE(resetMails, 1);
  EXPECT_LE(resetMails, 10);
  // Activation mails to one mailbox, asked for at once from other addresses: 5 at most.
  now_ += 7200;
  letThrough(10, [](int i) {
    return std::pair{3, Fields{{"name", "ivy" + std::to_string(i)}, {"nick", "n"}, {"password", "p"},
                               {"kills", "0"}, {"deaths", "0"}, {"score", "0"}, {"coins", "0"},
                               {"email", "ivy@example.com"}, {"multiemail", "1"}, {"emailVerification", "0"},
                               {"uIP", "x"}}};
  });
  auto outbox = server.storage().Outbox();
  EXPECT_GE(outbox.size(), 1u);
  EXPECT_LE(outbox.size(), 5u);
  server.Stop();
}

INSTANTIATE_TEST_SUITE_P(Storage, LimitsAtOnce, testing::Values(StorageKind::Sqlite, StorageKind::Postgres),
                         StorageName);

class TwoBackendProcesses : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(backend::InitSecrets());
    database_ = TestDatabase::Create(StorageKind::Postgres);
    if (!database_) GTEST_SKIP() << "needs VXFPS_TEST_PG_URL (scripts/test sets it)";
    folder_ = std::filesystem::temp_directory_path() / ("vxfps-two-backends-" + backend::RandomToken(6));
    for (int i = 0; i < 2; ++i) {
      backends_[i] = std::make_unique<BackendProcess>(folder_ / std::to_string(i),
                                                      std::vector<std::string>{"--db", database_->url()});
      ASSERT_TRUE(backends_[i]->started()) << backends_[i]->Output();
    }
  }
  void TearDown() override {
    for (auto& process : backends_) process.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  std::string Post(int backend, int number, Fields fields) {
    return backend_test::Post(backends_[backend]->port(), number, std::move(fields), kProcessSecret);
  }
  void Register(int backend, const std::string& name, const std::string& email = "none") {
    ASSERT_EQ(Post(backend, 3, {{"name", name}, {"nick", name + "N"}, {"password", "secret1"}, {"kills", "0"},
                                {"deaths", "0"}, {"score", "0"}, {"coins", "0"}, {"email", email},
                                {"multiemail", "0"}, {"emailVerification", "1"}, {"uIP", "127.0.0.1"}}),
              "success");
  }
  std::string SignIn(int backend, const std::string& name, const std::string& password) {
    return Post(backend, 2, {{"name", name}, {"password", password}});
  }

  std::unique_ptr<TestDatabase> database_;
  std::filesystem::path folder_;
  std::unique_ptr<BackendProcess> backends_[2];
};

TEST_F(TwoBackendProcesses, WrongSignInsSpreadOverBothAreLimitedAsOne) {
  Register(0, "gus");
  Register(0, "hal");
  // One after another, alternately: the shipped settings let three failures through, then a wait.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SignIn(i % 2, "gus", "wrong"), kPasswordIncorrect) << i;
  EXPECT_EQ(SignIn(1, "gus", "secret1"), Refused(RefusalCode::TooManyAttempts));
  EXPECT_EQ(SignIn(0, "gus", "secret1"), Refused(RefusalCode::TooManyAttempts));
  // At once, half to each: still three.
  auto [wrong, refused] =
      WrongAndRefused(WrongLimitsAtOnce({backends_[0]->port(), backends_[1]->port()}, "hal", 12, kProcessSecret));
  EXPECT_GE(wrong, 1);
  EXPECT_LE(wrong, 3);
}

TEST_F(TwoBackendProcesses, ASessionOfOneIsAcceptedByTheOtherWithOneCounter) {
  Register(0, "ann");
  auto reply = account_protocol::ParseSignInReply(SignIn(0, "ann", "secret1"));
  ASSERT_TRUE(reply);
  auto save = [&](int backend, const std::string& counter, const std::string& kills) {
    return Post(backend, 4, {{"kills", kills}, {"deaths", "1"}, {"score", "10"}, {"name", "ann"},
                             {"session", reply->session}, {"counter", counter}});
  };
  EXPECT_EQ(save(1, "1", "5"), "success");
  EXPECT_EQ(save(0, "2", "6"), "success");
  EXPECT_EQ(save(0, "1", "7"), Refused(RefusalCode::RequestReplayed)) << "the counter taken on the other backend";
  auto again = account_protocol::ParseSignInReply(SignIn(1, "ann", "secret1"));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->kills, 6);
}

TEST_F(TwoBackendProcesses, AResetKeyMailedByOneIsTakenOnceByTheOther) {
  Register(0, "ivy", "ivy@example.com");
  ASSERT_EQ(Post(0, 15, {{"name", "ivy"}, {"email", "ivy@example.com"}, {"key", "x"}}), "success");
  std::string key;
  for (const auto& mail : backend::Storage::Open(database_->url())->Outbox()) {
    std::smatch match;
    if (std::regex_search(mail.body, match, std::regex("HV-[A-Za-z0-9]{8}"))) key = match.str();
  }
  ASSERT_FALSE(key.empty());
  auto reset = [&](int backend, const std::string& password) {
    return Post(backend, 16, {{"name", "ivy"}, {"password", password}, {"key", key}});
  };
  EXPECT_EQ(reset(1, "newpass1"), "success");
  EXPECT_EQ(reset(0, "newpass2"), Refused(RefusalCode::ResetKeyInvalid));
  EXPECT_EQ(reset(1, "newpass3"), Refused(RefusalCode::ResetKeyInvalid));
  EXPECT_TRUE(account_protocol::ParseSignInReply(SignIn(0, "ivy", "newpass1")));
}

}  // namespace
}  // namespace backend_test
