// Schema creation, versioned migration, reopening an existing database, and transaction scopes.
#include <atomic>
#include <chrono>
#include <thread>

#include "backend_fixture.h"

namespace backend_test {
namespace {

class StorageSchema : public testing::TestWithParam<StorageKind> {};

// The account "ann" the tests write to.
backend::NewAccount Ann() {
  backend::NewAccount account;
  account.loginName = "ann";
  account.nickName = "Ann";
  account.email = "none";
  account.passwordHash = "not-a-real-hash";
  return account;
}

// Stores "ann" and gives her id.
int64_t CreateAnn(backend::Storage& storage) {
  EXPECT_EQ(storage.CreateAccount(Ann(), false, 1), backend::Storage::CreateResult::Created);
  const auto stored = storage.FindByName("ann");
  return stored ? stored->id : 0;
}

TEST_P(StorageSchema, CreatesTheLatestSchemaOnceAndKeepsDataOnReopen) {
  auto database = TestDatabase::Create(GetParam());
  if (!database) GTEST_SKIP() << "PostgreSQL cases need VXFPS_TEST_PG_URL (scripts/test sets it)";
  {
    auto storage = backend::Storage::Open(database->url());
    EXPECT_EQ(storage->SchemaVersion(), backend::Storage::LatestSchemaVersion());
    backend::NewAccount account = Ann();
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
  const int64_t id = CreateAnn(*storage);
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
  backend::NewAccount bob = Ann();
  bob.loginName = "bob";
  EXPECT_THROW(storage->InOneTransaction([&] { storage->CreateAccount(bob, false, 1); }), backend::SqlError);
  EXPECT_FALSE(storage->FindByName("bob"));
}

// Scopes of several threads at once (on SQLite run together in one commit): each keeps its
// writes or, when it throws, loses only its own.
TEST_P(StorageSchema, ScopesAtOnceCommitOrRollBackEachOnItsOwn) {
  auto database = TestDatabase::Create(GetParam());
  if (!database) GTEST_SKIP() << "PostgreSQL cases need VXFPS_TEST_PG_URL (scripts/test sets it)";
  auto storage = backend::Storage::Open(database->url());
  const int64_t id = CreateAnn(*storage);
  constexpr int kThreads = 8;
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      try {
        storage->InOneTransaction([&] {
          storage->AddPlayTime(id, int64_t{1} << i);
          if (i == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the others queue meanwhile
          if (i % 3 == 1) throw std::runtime_error("the handler failed");
        });
      } catch (const std::runtime_error&) {
        ++failed;
      }
    });
  for (auto& thread : threads) thread.join();
  int64_t kept = 0;
  for (int i = 0; i < kThreads; ++i)
    if (i % 3 != 1) kept += int64_t{1} << i;
  EXPECT_EQ(failed, 3);
  EXPECT_EQ(storage->FindById(id)->playTime, kept);
}

// Many short scopes of several threads, some failing, as a busy server's saves are: the
// connection passes between the threads that wait for it, asleep or awake, and every scope that
// returned has its write committed once, and no other.
TEST_P(StorageSchema, ManyShortScopesAtOnceEachCommitOnceOrNotAtAll) {
  auto database = TestDatabase::Create(GetParam());
  if (!database) GTEST_SKIP() << "PostgreSQL cases need VXFPS_TEST_PG_URL (scripts/test sets it)";
  auto storage = backend::Storage::Open(database->url());
  const int64_t id = CreateAnn(*storage);
  constexpr int kThreads = 8;
  const int rounds = GetParam() == StorageKind::Sqlite ? 200 : 25;
  std::atomic<int64_t> committed{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      for (int round = 0; round < rounds; ++round) {
        try {
          storage->InOneTransaction([&] {
            storage->AddPlayTime(id, 1);
            if ((i + round) % 7 == 0) throw std::runtime_error("the handler failed");
          });
          ++committed;
        } catch (const std::runtime_error&) {
        }
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(storage->FindById(id)->playTime, committed.load());
  EXPECT_LT(committed.load(), int64_t{kThreads} * rounds);
}

// A read outside a scope neither waits for a scope that is writing nor sees its writes before
// they are committed; after the commit it does. A save that keeps the score, and one that
// changes it, both store what they were given.
TEST_P(StorageSchema, ReadsRunBesideAWritingScopeAndSeeOnlyCommits) {
  auto database = TestDatabase::Create(GetParam());
  if (!database) GTEST_SKIP() << "PostgreSQL cases need VXFPS_TEST_PG_URL (scripts/test sets it)";
  auto storage = backend::Storage::Open(database->url());
  backend::NewAccount account = Ann();
  account.score = 10;
  account.active = true;
  ASSERT_EQ(storage->CreateAccount(account, false, 1), backend::Storage::CreateResult::Created);
  const int64_t id = storage->FindByName("ann")->id;
  std::atomic<bool> written{false}, read{false};
  bool readDuringScope = false;
  std::thread reader([&] {
    while (!written) std::this_thread::yield();
    auto seen = storage->FindById(id);
    EXPECT_TRUE(seen && seen->kills == 0) << "a write not yet committed was seen";
    read = true;
  });
  storage->InOneTransaction([&] {
    storage->SetStatistics(id, 3, 1, 10);
    written = true;
    // The scope holds the writer until the read is done: a read that waited for it would hang here.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!read && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    readDuringScope = read;
  });
  reader.join();
  EXPECT_TRUE(readDuringScope) << "the read waited for the writing scope";
  auto saved = storage->FindById(id);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->kills, 3);
  EXPECT_EQ(saved->deaths, 1);
  EXPECT_EQ(saved->score, 10);
  storage->SetStatistics(id, 4, 2, 12);
  saved = storage->FindById(id);
  EXPECT_EQ(saved->kills, 4);
  EXPECT_EQ(saved->score, 12);
  EXPECT_EQ(storage->Ranking(1).at(0).score, 12) << "the ranking reads the new score";
}

// A session's request counters are taken by one rule inside a transaction scope (where SQLite
// reads the session with its account) and outside one: a counter above the highest is taken,
// one of the 63 below it once, anything older or seen never; an expired session takes none.
TEST_P(StorageSchema, RequestCountersAreTakenByOneRuleInAndOutOfAScope) {
  auto database = TestDatabase::Create(GetParam());
  if (!database) GTEST_SKIP() << "PostgreSQL cases need VXFPS_TEST_PG_URL (scripts/test sets it)";
  auto storage = backend::Storage::Open(database->url());
  const int64_t id = CreateAnn(*storage);
  struct Use {
    int64_t counter;
    bool accepted;
  };
  const std::vector<Use> uses = {{1, true},   {3, true},   {2, true},    {2, false},  {3, false}, {70, true},
                                 {6, false},  {7, true},   {69, true},   {7, false},  {200, true}, {137, true},
                                 {136, false}, {201, true}, {138, true}, {201, false}, {0, false}, {-5, false}};
  for (bool inScope : {false, true}) {
    const std::string token = inScope ? "in-scope" : "outside";
    storage->AddSession(token, id, 1000);
    for (const Use& use : uses) {
      std::optional<backend::Storage::SessionUse> used;
      if (inScope)
        storage->InOneTransaction([&] { used = storage->UseSession(token, use.counter, 10); });
      else
        used = storage->UseSession(token, use.counter, 10);
      ASSERT_TRUE(used) << token << " " << use.counter;
      EXPECT_EQ(used->account.id, id);
      EXPECT_EQ(used->account.loginName, "ann");
      EXPECT_EQ(used->counterAccepted, use.accepted) << token << " counter " << use.counter;
    }
    storage->InOneTransaction([&] { EXPECT_FALSE(storage->UseSession(token, 500, 1000)) << "expired"; });
    EXPECT_FALSE(storage->UseSession(token, 500, 1000)) << "expired";
    storage->InOneTransaction([&] { EXPECT_FALSE(storage->UseSession(token + "?", 500, 10)) << "unknown"; });
    EXPECT_TRUE(storage->UseSession(token, 202, 10)->counterAccepted) << "the expired uses took nothing";
  }
}

// Saves that each rewrite the same pages, with reads running beside them, keep SQLite's log
// short: the checkpoints let it start over rather than grow (a longer log makes every commit
// slower, as each walks past the copies of its pages logged before).
TEST(StorageLog, SavesWithReadsBesideThemKeepTheLogShort) {
  auto database = TestDatabase::Create(StorageKind::Sqlite);
  auto storage = backend::Storage::Open(database->url());
  const int64_t id = CreateAnn(*storage);
  storage->AddSession("token", id, 1000);
  std::atomic<bool> saving{true};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    while (saving) {
      EXPECT_TRUE(storage->FindById(id));
      ++reads;
    }
  });
  constexpr int kSaves = 1500;  // two pages each: 3000 pages logged
  for (int counter = 1; counter <= kSaves; ++counter)
    storage->InOneTransaction([&] {
      auto use = storage->UseSession("token", counter, 1);
      ASSERT_TRUE(use && use->counterAccepted);
      storage->SetStatistics(id, counter, 1, 0);
    });
  saving = false;
  reader.join();
  EXPECT_GT(reads, 0);
  EXPECT_EQ(storage->FindById(id)->kills, kSaves);
  // The log file keeps the size of its longest run: at most a checkpoint's worth of pages.
  constexpr uintmax_t kFrame = 24 + 4096, kMostFrames = 1100;
  EXPECT_LE(std::filesystem::file_size(database->url() + "-wal"), 32 + kMostFrames * kFrame);
}

INSTANTIATE_TEST_SUITE_P(Storage, StorageSchema, testing::Values(StorageKind::Sqlite, StorageKind::Postgres),
                         StorageName);

}  // namespace
}  // namespace backend_test
