/*
 * Builds a complete backend inside the test process and talks to it over HTTP. SetUp creates a
 * database, loads the shipped settings, overrides what tests need and starts the server on a free
 * port; TearDown takes it all down in reverse order. Most helpers go through Send, which completes
 * a request from the protocol table before posting it, while MakeStaff and Stored reach straight
 * into the server's storage. The clock, the log text and the session counters belong to the
 * fixture, so each test begins with fresh ones.
 */
#include "backend_fixture.h"

#include <libpq-fe.h>
#include <sodium.h>

#include <cstdlib>

#include "backend/secrets.h"
#include "backend/settings.h"

namespace backend_test {
namespace {

// Runs SQL over a short-lived connection of its own on the administrative URL, outside the test's
// schema. PQexec returns the result of the last statement, or the error that stopped the series,
// so the check below covers the caller's SQL as well as the SET. A SELECT ends with TUPLES_OK,
// other commands with COMMAND_OK.
void RunAdmin(const std::string& url, const std::string& sql) {
  PGconn* conn = PQconnectdb(url.c_str());
  ASSERT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
  PGresult* result = PQexec(conn, ("SET client_min_messages = warning; " + sql).c_str());
  EXPECT_TRUE(PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK)
      << PQresultErrorMessage(result);
  PQclear(result);
  PQfinish(conn);
}

}  // namespace

// GoogleTest appends this to the test's name, as in RankingSortsByScore/Sqlite, and accepts only
// letters, digits and underscores there.
std::string StorageName(const testing::TestParamInfo<StorageKind>& info) {
  return info.param == StorageKind::Sqlite ? "Sqlite" : "Postgres";
}

std::unique_ptr<TestDatabase> TestDatabase::Create(StorageKind kind) {
  const char* pgUrl = std::getenv("VXFPS_TEST_PG_URL");
  // An empty variable counts as unset.
  if (kind == StorageKind::Postgres && (!pgUrl || !*pgUrl)) return nullptr;
  std::unique_ptr<TestDatabase> database(new TestDatabase);
  database->kind_ = kind;
  std::string unique = backend::RandomToken(6);
  if (kind == StorageKind::Sqlite) {
    database->folder_ = std::filesystem::temp_directory_path() / ("vxfps-backend-test-" + unique);
    std::filesystem::create_directories(database->folder_);
    database->url_ = (database->folder_ / "backend.db").string();
    return database;
  }
  database->adminUrl_ = pgUrl;
  // The name goes unquoted into SQL and into the URL, so it must stay a plain identifier.
  database->schema_ = "test_" + unique;
  RunAdmin(database->adminUrl_, "CREATE SCHEMA " + database->schema_);
  // A URL that already has a query, such as one ending in "?sslmode=disable", is continued with
  // "&"; otherwise "?" starts one. The %3D below is an encoded "=" inside the value, so libpq
  // passes on -csearch_path=test_..., and unqualified table names resolve to this schema.
  std::string separator = database->adminUrl_.find('?') == std::string::npos ? "?" : "&";
  // The schema's name doubles as the connections' application name, so a test can find them.
  database->url_ = database->adminUrl_ + separator + "options=-csearch_path%3D" + database->schema_ +
                   "&application_name=" + database->schema_;
  return database;
}

TestDatabase::~TestDatabase() {
  if (kind_ == StorageKind::Sqlite) {
    // The overload taking an error code keeps a failed removal from throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  } else {
    RunAdmin(adminUrl_, "DROP SCHEMA " + schema_ + " CASCADE");
  }
}

void TestDatabase::TerminateSessions() {
  ASSERT_EQ(kind_, StorageKind::Postgres);
  // Waits (up to 5 s each) until every terminated server process has gone.
  RunAdmin(adminUrl_, "SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity WHERE application_name = '" +
                          schema_ + "'");
}

void BackendTest::SetUp() {
  ASSERT_TRUE(backend::InitSecrets());
  database_ = TestDatabase::Create(GetParam());
  // The skip leaves server_ and client_ null; TearDown still runs and has to cope with that.
  if (!database_) GTEST_SKIP() << "PostgreSQL cases need VXFPS_TEST_PG_URL (scripts/test sets it)";
  backend::BackendConfig config;
  // The shipped settings and catalogue (the starting balance, prices, the coin rule), then the
  // limits these tests need.
  EXPECT_TRUE(backend::LoadSettings(std::string(VXFPS_DATA_DIR) + "/backend/backend.json", config));
  // These assignments must follow LoadSettings, or the shipped values could replace them.
  config.secret = kSecret;
  config.gameVersion = "1.2.3";
  config.passwordCost = backend::MinimumCost();
  config.signInBackOff.freeFailures = 3;  // the fourth try of a name from one address waits
  // All test traffic comes from one address, so these limits are set high enough not to interfere.
  config.maxFailedSignInsPerAddress = 1000;
  config.maxRegistrationsPerAddress = 1000;
  config.maxMailsPerRecipient = 1000;
  // Time stands still until a test changes now_. It is atomic because server threads may read it
  // while the test writes.
  config.clock = [this] { return now_.load(); };
  config.roomTicketKey = kRoomTicketKey;
  EXPECT_TRUE(backend::LoadEconomyRules(std::string(VXFPS_DATA_DIR) + "/GameData.json",
                                        std::string(VXFPS_DATA_DIR) + "/LevelManager.json", config.economy));
  // The server is handed a reference to this log, so the log must be created first and outlive it.
  log_ = std::make_unique<backend::Log>(logText_, backend::LogLevel::Debug);
  server_ = std::make_unique<backend::Server>(std::move(config), backend::Storage::Open(database_->url()), *log_);
  // Port 0 lets the system choose a free port, which the client then asks the server for.
  auto started = server_->Start("127.0.0.1", 0);
  ASSERT_TRUE(started) << started.error();
  client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
}

void BackendTest::TearDown() {
  if (server_) {
    // Stopping first means the log text can be read directly below; while the server runs, LogText
    // has to go through WhileQuiet. "secret1" is CreateAccount's default password.
    server_->Stop();
    // Neither passwords nor the secret may reach the log.
    EXPECT_EQ(logText_.str().find("secret1"), std::string::npos);
    EXPECT_EQ(logText_.str().find(kSecret), std::string::npos);
  }
  // The database goes last, so that the server has let go of it before its folder or schema is
  // removed.
  client_.reset();
  server_.reset();
  database_.reset();
}

// Fills in only what the caller left out, so a test can send a wrong selector, hash or counter by
// naming it. The number must exist in the protocol table, since the result of the look-up is used
// unchecked.
httplib::Result BackendTest::Send(int number, Fields fields, bool addDigest) {
  const auto* request = account_protocol::FindRequest(number);
  if (!request->selectorField.empty() && !fields.count(std::string(request->selectorField)))
    fields[std::string(request->selectorField)] = std::string(request->selectorValue);
  bool hasDigest = !request->digestOf.empty() || !request->digestConstant.empty();
  if (hasDigest && addDigest && !fields.count("hash")) {
    std::string input(request->digestConstant);
    // A digest field missing from the request counts as empty text and, through the map's
    // operator[], is then also sent as an empty field.
    for (auto field : request->digestOf) input += fields[std::string(field)];
    fields["hash"] = account_protocol::RequestDigest(input, kSecret);
  }
  // A request with a session carries the session's next counter, as the game sends it.
  if (fields.count("session") && !fields.count("counter"))
    fields["counter"] = std::to_string(++counters_[fields["session"]]);
  httplib::Params params(fields.begin(), fields.end());
  std::string path(account_protocol::DefaultScriptName(request->script));
  path.insert(path.begin(), '/');
  path += ".php";
  return client_->Post(path.c_str(), params);
}

std::string BackendTest::Reply(int number, Fields fields, bool addDigest) {
  auto result = Send(number, std::move(fields), addDigest);
  return result ? result->body : std::string();
}

httplib::Result BackendTest::Get(const std::string& path) { return client_->Get(path.c_str()); }

account_protocol::SignInReply BackendTest::CreateAccount(const std::string& name, const std::string& password,
                                                         const std::string& nick) {
  std::string reply = Reply(3, {{"name", name}, {"nick", nick.empty() ? name + "Nick" : nick}, {"password", password},
                                {"kills", "0"}, {"deaths", "0"}, {"score", "0"}, {"coins", "100"}, {"email", "none"},
                                {"multiemail", "0"}, {"emailVerification", "1"}, {"uIP", "127.0.0.1"}});
  EXPECT_EQ(reply, "success") << "registering " << name;
  auto signedIn = SignIn(name, password);
  EXPECT_TRUE(signedIn) << "signing in " << name;
  return signedIn.value_or(account_protocol::SignInReply{});
}

std::optional<account_protocol::SignInReply> BackendTest::SignIn(const std::string& name, const std::string& password) {
  return account_protocol::ParseSignInReply(Reply(2, {{"name", name}, {"password", password}}));
}

// Writes the status directly, since the staff requests need an existing staff account and the
// first one has nobody to appoint it.
void BackendTest::MakeStaff(const std::string& name, account_protocol::UserStatus status) {
  storage().SetStatus(Stored(name).id, static_cast<int>(status));
}

// Reads the account anew on each call, so it shows the effect of the request just sent. An unknown
// name fails the test and yields a default account.
backend::Account BackendTest::Stored(const std::string& name) {
  auto account = storage().FindByName(name);
  EXPECT_TRUE(account) << name;
  return account.value_or(backend::Account{});
}

}  // namespace backend_test
