// PostgreSQL sessions ended by the server between two requests: the backend reconnects and carries
// on; a connection lost inside a transaction fails that transaction and nothing of it is applied.
#include "backend_fixture.h"

namespace backend_test {
namespace {

class PostgresReconnect : public BackendTest {};

TEST_P(PostgresReconnect, RequestsAfterTheSessionsWereEndedSucceed) {
  auto ann = CreateAccount("ann");
  database_->TerminateSessions();
  EXPECT_EQ(Reply(4, {{"kills", "7"}, {"deaths", "2"}, {"score", "300"}, {"name", "ann"}, {"session", ann.session}}),
            "success");
  database_->TerminateSessions();
  auto again = SignIn("ann", "secret1");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->kills, 7);
  EXPECT_EQ(again->score, 300);
  // Every pooled connection was ended twice and mended each time.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Reply(5, {{"playTime", "1"}, {"name", "ann"}, {"session", ann.session}}), "successpt");
  EXPECT_EQ(Stored("ann").playTime, 10);
}

INSTANTIATE_TEST_SUITE_P(Storage, PostgresReconnect, testing::Values(StorageKind::Postgres), StorageName);

TEST(PostgresConnection, ALossInsideATransactionFailsItUntilRollback) {
  auto database = TestDatabase::Create(StorageKind::Postgres);
  if (!database) GTEST_SKIP() << "needs VXFPS_TEST_PG_URL (scripts/test sets it)";
  auto connection = backend::OpenPostgres(database->url());
  connection->RunScript("CREATE TABLE notes (text TEXT NOT NULL)");
  const std::string insert = "INSERT INTO notes (text) VALUES ($1)";
  const std::string count = "SELECT count(*) FROM notes";

  connection->RunScript("BEGIN");
  connection->Run(insert, {std::string("first")});
  database->TerminateSessions();
  EXPECT_THROW(connection->Run(insert, {std::string("second")}), backend::SqlError);
  // Nothing else runs on a fresh connection as if the transaction were still open.
  EXPECT_THROW(connection->Run(insert, {std::string("third")}), backend::SqlError);
  EXPECT_NO_THROW(connection->RunScript("ROLLBACK"));
  EXPECT_EQ(connection->Run(count).rows.at(0).at(0), "0");

  // Outside a transaction a change after the loss is applied once, on the mended connection.
  database->TerminateSessions();
  connection->Run(insert, {std::string("fourth")});
  EXPECT_EQ(connection->Run(count).rows.at(0).at(0), "1");
}

}  // namespace
}  // namespace backend_test
