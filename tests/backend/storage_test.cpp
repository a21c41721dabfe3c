// Schema creation, versioned migration, reopening an existing database, and transaction scopes.
#include "backend_fixture.h"

namespace backend_test {
namespace {

class StorageSchema : public testing::TestWithParam<StorageKind> {};

TEST_P(StorageSchema, CreatesTheLatestSchemaOnceAndKeepsDataOnReopen) {
  auto database = TestDatabase::Create(GetParam());
  if (!database) GTEST_SKIP() << "PostgreSQL cases need VXFPS_TEST_PG_URL (scripts/test sets it)";
  {
    auto storage = backend::Storage::Open(database->url());
    EXPECT_EQ(storage->SchemaVersion(), backend::Storage::LatestSchemaVersion());
    backend::NewAccount account;
    account.loginName = "ann";
    account.nickName = "Ann";
    account.email = "none";
    account.passwordHash = "not-a-real-hash";
    account.active = true;
    EXPECT_EQ(storage->CreateAccount(account, false, 1), backend::Storage::CreateResult::Created);
    EXPECT_EQ(storage->CreateAccount(account, false, 1), backend::Storage::CreateResult::NameTaken);
  }
  auto reopened = backend::Storage::Open(database->url());
  EXPECT_EQ(reopened->SchemaVersion(), backend::Storage::LatestSchemaVersion());
  ASSERT_TRUE(reopened->FindByName("ann"));
  EXPECT_EQ(reopened->FindByName("ann")->nickName, "Ann");
}

TEST_P(StorageSchema, ATransactionScopeCommitsOnceOrNotAtAll) {
  auto database = TestDatabase::Create(GetParam());
  if (!database) GTEST_SKIP() << "PostgreSQL cases need VXFPS_TEST_PG_URL (scripts/test sets it)";
  auto storage = backend::Storage::Open(database->url());
  backend::NewAccount account;
  account.loginName = "ann";
  account.nickName = "Ann";
  account.email = "none";
  account.passwordHash = "not-a-real-hash";
  ASSERT_EQ(storage->CreateAccount(account, false, 1), backend::Storage::CreateResult::Created);
  int64_t id = storage->FindByName("ann")->id;
  storage->InOneTransaction([&] {
    storage->SetCoins(id, 5);
    storage->InOneTransaction([&] { storage->AddPlayTime(id, 7); });  // joins the outer scope
  });
  EXPECT_EQ(storage->FindById(id)->coins, 5);
  EXPECT_EQ(storage->FindById(id)->playTime, 7);
  EXPECT_THROW(storage->InOneTransaction([&] {
    storage->SetCoins(id, 99);
    throw std::runtime_error("the handler failed");
  }),
               std::runtime_error);
  EXPECT_EQ(storage->FindById(id)->coins, 5) << "rolled back";
  // A method with a transaction of its own refuses rather than waiting for its own connection.
  account.loginName = "bob";
  EXPECT_THROW(storage->InOneTransaction([&] { storage->CreateAccount(account, false, 1); }), backend::SqlError);
  EXPECT_FALSE(storage->FindByName("bob"));
}

INSTANTIATE_TEST_SUITE_P(Storage, StorageSchema, testing::Values(StorageKind::Sqlite, StorageKind::Postgres),
                         StorageName);

}  // namespace
}  // namespace backend_test
