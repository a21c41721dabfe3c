#pragma once
// A backend started in-process on a loopback port over a fresh database: a SQLite file of its own,
// or a schema of its own in the PostgreSQL server named by VXFPS_TEST_PG_URL. Requests are built
// from the protocol table, with the digest computed unless a test gives its own.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "accounts/protocol/replies.h"
#include "backend/server.h"

namespace backend_test {

enum class StorageKind { Sqlite, Postgres };
std::string StorageName(const testing::TestParamInfo<StorageKind>& info);

inline constexpr const char* kSecret = "test-secret";
inline constexpr const char* kRoomTicketKey = "room-ticket-test-key";

// A throw-away database: a SQLite path in a temporary folder or a PostgreSQL schema.
class TestDatabase {
 public:
  // Nothing when PostgreSQL is asked for and VXFPS_TEST_PG_URL is unset.
  static std::unique_ptr<TestDatabase> Create(StorageKind kind);
  ~TestDatabase();
  const std::string& url() const { return url_; }
  // PostgreSQL only: ends every server session opened with url(), as a lost connection would.
  void TerminateSessions();

 private:
  TestDatabase() = default;
  StorageKind kind_ = StorageKind::Sqlite;
  std::filesystem::path folder_;
  std::string adminUrl_, schema_, url_;
};

using Fields = std::map<std::string, std::string>;

class BackendTest : public testing::TestWithParam<StorageKind> {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Sends request `number` with the given fields; the selector, "hash" and, with a "session", the
  // session's next "counter" are filled in when absent.
  httplib::Result Send(int number, Fields fields, bool addDigest = true);
  // The reply body of Send (empty on a transport failure).
  std::string Reply(int number, Fields fields, bool addDigest = true);
  httplib::Result Get(const std::string& path);

  // Registers an active account (no e-mail verification) and returns it signed in.
  account_protocol::SignInReply CreateAccount(const std::string& name, const std::string& password = "secret1",
                                              const std::string& nick = "");
  std::optional<account_protocol::SignInReply> SignIn(const std::string& name, const std::string& password);
  void MakeStaff(const std::string& name, account_protocol::UserStatus status = account_protocol::UserStatus::Admin);
  backend::Account Stored(const std::string& name);

  backend::Storage& storage() { return server_->storage(); }
  // What the backend has logged so far (read between requests).
  std::string LogText() const { return log_->WhileQuiet([&] { return logText_.str(); }); }
  std::atomic<int64_t> now_{1'700'000'000};
  std::unique_ptr<TestDatabase> database_;
  std::unique_ptr<backend::Server> server_;
  std::unique_ptr<httplib::Client> client_;
  std::map<std::string, int64_t> counters_;  // the last counter sent with each session

 private:
  std::ostringstream logText_;
  std::unique_ptr<backend::Log> log_;
};

}  // namespace backend_test
