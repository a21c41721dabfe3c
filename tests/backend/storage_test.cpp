// Schema creation, versioned migration and reopening an existing database.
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

INSTANTIATE_TEST_SUITE_P(Storage, StorageSchema, testing::Values(StorageKind::Sqlite, StorageKind::Postgres),
                         StorageName);

}  // namespace
}  // namespace backend_test
