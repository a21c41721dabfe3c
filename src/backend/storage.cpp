/*
 * Keeps accounts, sessions, attempts, bans, tickets and queued mail in SQLite or PostgreSQL, with
 * one set of SQL statements for both. Open connects and migrates the schema before it hands out
 * the object. From then on nearly every method goes through Run, which picks the connection: that
 * of the thread's transaction scope, a SQLite reader for a SELECT, or one leased from the pool.
 * InOneTransaction groups several calls into one commit, and on SQLite one thread may run the
 * scopes of others in the same commit. Rules that must hold between concurrent requests are mostly
 * put in the WHERE clause of a single UPDATE, whose count of changed rows tells who won.
 */
#include "backend/storage.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <exception>
#include <thread>
#include <limits>

namespace backend {
namespace {

using account_protocol::BanRecord;
using account_protocol::RankingRecord;
using account_protocol::TicketRecord;

// Also the number of PostgreSQL transactions that can run at once; a further user waits in Lease.
constexpr int kPostgresPoolSize = 8;
// Connections for SELECTs outside a transaction scope. In WAL mode they read while the one writing
// connection is busy.
constexpr int kSqliteReaders = 4;
// Batches of queued transaction scopes one thread runs before it lets the SQLite connection go.
constexpr int kCombinedBatches = 4;
// How long a waiting scope stays awake before it sleeps, and how much of that it spins: for the
// first 30 microseconds it pauses on the processor, for the remaining 70 it yields.
constexpr auto kLookBeforeSleeping = std::chrono::microseconds(100);
constexpr auto kSpinBeforeYielding = std::chrono::microseconds(30);

// A moment's wait in a spin loop, without a system call.
void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
  // Sixteen pauses space out the reads of the shared flags, so the waiting thread burdens the
  // thread that is working less.
  for (int i = 0; i < 16; ++i) __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

// Schema steps in order; step i brings the schema from version i to i + 1. "{id}" stands for the
// dialect's auto-numbered primary key. Step 2 counts the mail queued before it as handed over:
// an operator's mailer took it from the table then, and a relay must not send it again.
const std::vector<std::string>& Migrations() {
  // A database stores only how many steps it has had, so a new step goes at the end. Changing or
  // moving a step that has run somewhere would leave that database with a different schema under
  // the same version.
  static const std::vector<std::string> steps = {
      R"(CREATE TABLE accounts (
           id {id},
           login_name TEXT NOT NULL UNIQUE,
           nick_name TEXT NOT NULL,
           email TEXT NOT NULL,
           password_hash TEXT NOT NULL,
           kills BIGINT NOT NULL DEFAULT 0,
           deaths BIGINT NOT NULL DEFAULT 0,
           score BIGINT NOT NULL DEFAULT 0,
           coins BIGINT NOT NULL DEFAULT 0,
           play_time BIGINT NOT NULL DEFAULT 0,
           status INTEGER NOT NULL DEFAULT 0,
           friends TEXT NOT NULL DEFAULT '',
           purchases TEXT NOT NULL DEFAULT '',
           saved_ip TEXT NOT NULL DEFAULT '',
           active INTEGER NOT NULL,
           activation_hash TEXT,
           created_at BIGINT NOT NULL,
           last_seen BIGINT NOT NULL DEFAULT 0);
         CREATE INDEX accounts_email ON accounts (email);
         CREATE INDEX accounts_score ON accounts (score DESC);
         CREATE INDEX accounts_activation ON accounts (activation_hash);
         CREATE TABLE sessions (
           token_hash TEXT PRIMARY KEY,
           account_id BIGINT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
           expires_at BIGINT NOT NULL);
         CREATE INDEX sessions_account ON sessions (account_id);
         CREATE TABLE reset_keys (
           account_id BIGINT PRIMARY KEY REFERENCES accounts (id) ON DELETE CASCADE,
           key_hash TEXT NOT NULL,
           expires_at BIGINT NOT NULL,
           attempts INTEGER NOT NULL DEFAULT 0,
           used INTEGER NOT NULL DEFAULT 0);
         CREATE TABLE bans (
           id {id},
           user_name TEXT NOT NULL,
           reason TEXT NOT NULL,
           ip TEXT NOT NULL,
           banned_by TEXT NOT NULL,
           created_at BIGINT NOT NULL);
         CREATE INDEX bans_user ON bans (user_name);
         CREATE TABLE tickets (
           id {id},
           account_id BIGINT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
           author TEXT NOT NULL,
           title TEXT NOT NULL,
           message TEXT NOT NULL,
           reply TEXT NOT NULL DEFAULT '',
           closed INTEGER NOT NULL DEFAULT 0,
           created_at BIGINT NOT NULL);
         CREATE INDEX tickets_account ON tickets (account_id);
         CREATE TABLE outbox (
           id {id},
           recipient TEXT NOT NULL,
           subject TEXT NOT NULL,
           body TEXT NOT NULL,
           created_at BIGINT NOT NULL);)",
      R"(ALTER TABLE sessions ADD COLUMN last_counter BIGINT NOT NULL DEFAULT 0;
         ALTER TABLE sessions ADD COLUMN seen_mask BIGINT NOT NULL DEFAULT 0;
         CREATE TABLE attempts (
           kind TEXT NOT NULL,
           subject TEXT NOT NULL,
           at BIGINT NOT NULL);
         CREATE INDEX attempts_subject ON attempts (kind, subject, at);
         CREATE INDEX attempts_at ON attempts (at);
         ALTER TABLE outbox ADD COLUMN sent_at BIGINT NOT NULL DEFAULT 0;
         ALTER TABLE outbox ADD COLUMN claimed_until BIGINT NOT NULL DEFAULT 0;
         UPDATE outbox SET sent_at = created_at;)",
      // The ranking reads active accounts by score, then id, straight off this index.
      R"(CREATE INDEX accounts_ranking ON accounts (active, score DESC, id);
         DROP INDEX accounts_score;)",
      R"(ALTER TABLE accounts ADD COLUMN coins_base_score BIGINT NOT NULL DEFAULT 0;
         ALTER TABLE accounts ADD COLUMN coins_earned BIGINT NOT NULL DEFAULT 0;
         ALTER TABLE accounts ADD COLUMN unverified_coins_day BIGINT NOT NULL DEFAULT 0;
         ALTER TABLE accounts ADD COLUMN unverified_coins BIGINT NOT NULL DEFAULT 0;
         UPDATE accounts SET coins_base_score = score;)",
      // A sign-in's attempt is stored as it starts, under a token of its own, and taken back by
      // that token when it succeeds; rows stored before carry none.
      R"(ALTER TABLE attempts ADD COLUMN token TEXT NOT NULL DEFAULT '';)",
  };
  return steps;
}

// Replaces every "{id}"; 4 is the length of that mark. The loop ends because the text put in
// doesn't contain the mark itself.
std::string ForDialect(std::string sql, Dialect dialect) {
  const std::string id = dialect == Dialect::Sqlite ? "INTEGER PRIMARY KEY AUTOINCREMENT"
                                                    : "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
  for (size_t at; (at = sql.find("{id}")) != std::string::npos;) sql.replace(at, 4, id);
  return sql;
}

// A number column's text (NULL reads as ""): 0 for "", an error for text that starts with no number.
int64_t Number(const std::string& text) {
  // from_chars stops at the first character that is no digit, so "12.5" reads as 12, while "abc"
  // and a number too large for 64 bits are errors.
  if (text.empty()) return 0;
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) throw SqlError("not a number: " + text.substr(0, 32));
  return value;
}
// For records whose fields hold 32 bits: 3000000000 becomes 2147483647 instead of wrapping to a
// negative number.
int32_t Clamped(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// The order is a contract with ReadAccount, which reads these 20 columns by position; change both
// together. The subquery counts ban records and is column 15. The names carry no table, so a table
// joined to accounts must not have columns of the same names; sessions has none.
const char* kAccountColumns =
    "id, login_name, nick_name, email, password_hash, kills, deaths, score, coins, play_time, status, friends, "
    "purchases, saved_ip, active, (SELECT COUNT(*) FROM bans WHERE bans.user_name = accounts.login_name), "
    "coins_base_score, coins_earned, unverified_coins_day, unverified_coins";

}  // namespace

namespace {
// The connection of the transaction scope the thread is in, if any (InOneTransaction).
thread_local const Storage* scopeStorage = nullptr;
// Set and cleared together with scopeStorage. Comparing that pointer with `this` keeps a scope on
// one Storage from catching statements meant for another.
thread_local SqlConnection* scopeConnection = nullptr;
}  // namespace

// Borrows one connection of the pool for the lifetime of the lease.
class Storage::Lease {
 public:
  // Waits without a time limit until a connection is idle. The scope check comes first: on SQLite
  // the pool has a single connection, which the scope itself is using.
  explicit Lease(Storage& storage) : storage_(storage) {
    // The thread holds a connection already; waiting for another could wait for itself.
    if (scopeStorage == &storage_) throw SqlError("a transaction of its own inside a transaction scope");
    std::unique_lock lock(storage_.mutex_);
    storage_.released_.wait(lock, [&] { return !storage_.idle_.empty(); });
    connection_ = std::move(storage_.idle_.back());
    storage_.idle_.pop_back();
  }
  // Gives the connection back under the lock and wakes whoever may use it, also when an exception
  // ends the lease.
  ~Lease() {
    std::lock_guard lock(storage_.mutex_);
    storage_.idle_.push_back(std::move(connection_));
    storage_.WakeNextUser();
  }
  SqlConnection& operator*() { return *connection_; }
  SqlConnection* operator->() { return connection_.get(); }

 private:
  Storage& storage_;
  std::unique_ptr<SqlConnection> connection_;
};

// Lends a read connection of SQLite for one statement.
class Storage::ReadLease {
 public:
  // Uses a mutex and a condition of its own, so readers never wait behind the scopes queued for
  // the writing connection.
  explicit ReadLease(Storage& storage) : storage_(storage) {
    std::unique_lock lock(storage_.readMutex_);
    storage_.readReleased_.wait(lock, [&] { return !storage_.readers_.empty(); });
    connection_ = std::move(storage_.readers_.back());
    storage_.readers_.pop_back();
  }
  ~ReadLease() {
    std::lock_guard lock(storage_.readMutex_);
    storage_.readers_.push_back(std::move(connection_));
    storage_.readReleased_.notify_one();
  }
  SqlConnection* operator->() { return connection_.get(); }

 private:
  Storage& storage_;
  std::unique_ptr<SqlConnection> connection_;
};

// The order matters: the schema is migrated on the pool before any reader opens, so readers never
// see an old schema. A failure to connect or migrate throws, and what was opened so far is closed
// again.
std::unique_ptr<Storage> Storage::Open(const std::string& url) {
  std::vector<std::unique_ptr<SqlConnection>> connections;
  Dialect dialect = IsPostgresUrl(url) ? Dialect::Postgres : Dialect::Sqlite;
  if (dialect == Dialect::Postgres)
    for (int i = 0; i < kPostgresPoolSize; ++i) connections.push_back(OpenPostgres(url));
  else
    connections.push_back(OpenSqlite(url));  // SQLite writes one at a time; one connection writes
  std::unique_ptr<Storage> storage(new Storage(std::move(connections), dialect));
  storage->Migrate();
  // Readers of a file (a database in memory is private to its connection), opened on the
  // migrated schema and kept from writing.
  if (dialect == Dialect::Sqlite && url != ":memory:" && url.find("mode=memory") == std::string::npos) {
    // These come on top of the writing connection in the pool. Without them, as for a database in
    // memory, Run sends SELECTs to that one connection.
    for (int i = 0; i < kSqliteReaders; ++i) {
      storage->readers_.push_back(OpenSqlite(url));
      // A write sent to a reader by mistake then fails instead of competing with the writing
      // connection.
      storage->readers_.back()->RunScript("PRAGMA query_only=ON");
    }
    storage->hasReaders_ = true;
  }
  return storage;
}

Storage::Storage(std::vector<std::unique_ptr<SqlConnection>> connections, Dialect dialect)
    : dialect_(dialect), idle_(std::move(connections)) {}

Storage::~Storage() = default;

// Chooses the connection for one statement. Outside a scope each call commits by itself, so two
// calls in a row are not atomic together.
SqlResult Storage::Run(const std::string& sql, const std::vector<SqlParam>& params) {
  // Must come first: a reader would not see what the scope has written but not yet committed, and
  // a Lease would throw.
  if (scopeStorage == this) return scopeConnection->Run(sql, params);
  // The test is on the exact text, so a SELECT must begin with that word in capitals and a space
  // to use a reader. Anything else, including a statement that begins with WITH, takes the pool's
  // connection.
  if (hasReaders_ && sql.compare(0, 7, "SELECT ") == 0) {
    ReadLease reader(*this);
    return reader->Run(sql, params);
  }
  Lease connection(*this);
  return connection->Run(sql, params);
}

// A transaction scope waiting for the SQLite connection, and how it ended.
struct Storage::Queued {
  // Keeps a reference, not a copy. Both the function and this object live on the stack of the
  // waiting thread, which stays in InOneTransaction until `done` is set.
  explicit Queued(const std::function<void()>& scope) : work(scope) {}
  const std::function<void()>& work;
  // Atomic because the waiting thread reads it without the lock while it spins. `error` is plain:
  // it is written before `done` and read after it.
  std::atomic<bool> done{false};
  bool spinning = false;  // under the lock: the thread looks for the connection without sleeping
  std::exception_ptr error;
  std::condition_variable wake;  // done, or the connection is free for the first one queued
};

// Call with mutex_ held. Both kinds of waiters are told, a queued scope and a Lease, since either
// may take the connection; the one that comes second finds it gone and waits again.
void Storage::WakeNextUser() {
  if (!queued_.empty()) queued_.front()->wake.notify_one();
  released_.notify_one();
}

// Runs `work` so that its writes are kept together or not at all; an exception from it undoes them
// and reaches the caller. A call inside a scope joins that scope, and commits or fails with it. On
// SQLite `work` may run on another thread, so it must not rely on thread-local state or on locks
// its caller holds.
void Storage::InOneTransaction(const std::function<void()>& work) {
  if (scopeStorage == this) return work();
  if (dialect_ == Dialect::Sqlite) {
    // Queued before looking for the connection, so that a thread already running batches can take
    // this scope along.
    Queued mine{work};
    std::unique_lock lock(mutex_);
    queued_.push_back(&mine);
    while (!mine.done) {
      if (combining_ || idle_.empty()) {
        // A batch takes tens of microseconds, about what sleeping and being woken take: look a
        // while before sleeping, for this scope's commit or for the connection coming free.
        // (The thread returns only after taking the lock again: the thread that set `done` may
        // still be waking it under the lock.)
        mine.spinning = true;
        // The spin must not hold the lock, as the working thread needs it to set `done`. That is
        // why the loop reads only the two atomics and leaves idle_ alone.
        lock.unlock();
        const auto start = std::chrono::steady_clock::now();
        for (auto now = start; !mine.done.load(std::memory_order_acquire) &&
                               combining_.load(std::memory_order_acquire) && now < start + kLookBeforeSleeping;
             now = std::chrono::steady_clock::now()) {
          // Spinning first, then letting other threads run (a busy machine may need this core
          // for the thread that runs the batch).
          if (now < start + kSpinBeforeYielding)
            SpinPause();
          else
            std::this_thread::yield();
        }
        lock.lock();
        mine.spinning = false;
        // Looked at again under the lock: a wake-up sent between the spin and this line would
        // otherwise be missed and the thread could sleep on. Waking for no reason is harmless, as
        // the outer loop tests everything again.
        if (!mine.done && (combining_ || idle_.empty())) mine.wake.wait(lock);
        continue;
      }
      // Scopes queued meanwhile run next from here, a few batches at most, unless the first of
      // them is awake to take the connection at once: handing it to a sleeping thread leaves it
      // unused until that thread runs, but this thread's own request waits for its reply.
      combining_ = true;
      // Taken out of idle_ for all the rounds, so no Lease can slip in between two batches while
      // the lock is released.
      std::unique_ptr<SqlConnection> connection = std::move(idle_.back());
      idle_.pop_back();
      // The first round contains this thread's own scope: only the thread with combining_ set
      // empties the queue, and until now there was none. So `mine` is done after one round, and up
      // to three more serve others.
      for (int round = 0; round < kCombinedBatches && !queued_.empty(); ++round) {
        if (round > 0 && queued_.front()->spinning) break;
        std::vector<Queued*> batch;
        // Empties the queue in one step; scopes that arrive while this batch runs collect for the
        // next round.
        batch.swap(queued_);
        lock.unlock();
        // Runs without the lock, so other threads can queue meanwhile. It reports failures through
        // each scope's `error` and doesn't throw them, which would leave combining_ set.
        RunQueued(*connection, batch);
        lock.lock();
        // Under the lock until the notify is over: a thread that sees `done` still needs the lock
        // to return, and its Queued disappears when it does.
        for (Queued* queued : batch) {
          queued->done = true;
          queued->wake.notify_one();
        }
      }
      idle_.push_back(std::move(connection));
      combining_ = false;
      // Scopes left after the last round, or after the early break, need this to carry on.
      WakeNextUser();
    }
    // Each thread throws its own scope's error, even when another thread ran the scope.
    if (mine.error) std::rethrow_exception(mine.error);
    return;
  }
  // On PostgreSQL each scope has a connection of its own, so scopes run side by side and no
  // batching is done.
  Lease connection(*this);
  connection->RunScript("BEGIN");
  // Set only after BEGIN succeeded. From here the calls that `work` makes to Run on this thread go
  // to this connection.
  scopeStorage = this;
  scopeConnection = &*connection;
  try {
    work();
  } catch (...) {
    scopeStorage = nullptr;
    scopeConnection = nullptr;
    try {
      // If the rollback fails as well, that error is dropped so that the caller gets the first
      // one, which tells the cause.
      connection->RunScript("ROLLBACK");
    } catch (const SqlError&) {
    }
    throw;
  }
  // Cleared before COMMIT, so the thread is out of the scope even if the commit throws.
  scopeStorage = nullptr;
  scopeConnection = nullptr;
  connection->RunScript("COMMIT");
}

// Runs a batch as one transaction, with a savepoint around each scope, and leaves the outcome in
// each scope's `error`. Of three scopes where the second throws, the first and third are committed
// and only the second fails. Called without the lock, by the thread that holds the connection.
void Storage::RunQueued(SqlConnection& connection, const std::vector<Queued*>& batch) {
  try {
    // IMMEDIATE takes SQLite's write lock at once. A plain BEGIN would take it at the first write,
    // where it can fail after the scope has already read.
    connection.Run("BEGIN IMMEDIATE");
  } catch (...) {
    // No scope has run yet, so each gets the same error.
    for (Queued* queued : batch) queued->error = std::current_exception();
    return;
  }
  scopeStorage = this;
  scopeConnection = &connection;
  std::exception_ptr broken;  // the transaction as a whole failed: the scopes after it do not run
  for (Queued* queued : batch) {
    if (broken) break;
    // A scope that throws takes back its own writes only; a scope alone has the transaction.
    const bool alone = batch.size() == 1;
    try {
      // The name can be used again for each scope because the savepoint before it was released or
      // the loop stopped.
      if (!alone) connection.Run("SAVEPOINT scope");
      queued->work();
      if (!alone) connection.Run("RELEASE scope");
    } catch (...) {
      queued->error = std::current_exception();
      if (alone) {
        // A scope alone has no savepoint to return to, so the whole transaction is rolled back
        // below.
        broken = queued->error;
        continue;
      }
      try {
        // ROLLBACK TO undoes the writes but leaves the savepoint open, so RELEASE must follow.
        // These are two statements, hence RunScript.
        connection.RunScript("ROLLBACK TO scope; RELEASE scope");
      } catch (const SqlError&) {
        // The scope's writes could not be undone separately, so the batch can't be committed.
        broken = queued->error;
      }
    }
  }
  scopeStorage = nullptr;
  scopeConnection = nullptr;
  if (broken) {  // nothing of the batch is kept
    // Scopes that had finished without an error fail too, since their writes are rolled back with
    // the rest; a scope with an error of its own keeps it.
    for (Queued* queued : batch)
      if (!queued->error) queued->error = broken;
    try {
      connection.RunScript("ROLLBACK");
    } catch (const SqlError&) {
    }
    return;
  }
  try {
    // One commit for the whole batch is what batching saves. If it fails, no scope's writes are
    // kept, so each scope gets the error.
    connection.Run("COMMIT");
  } catch (...) {
    for (Queued* queued : batch) queued->error = std::current_exception();
    try {
      connection.RunScript("ROLLBACK");
    } catch (const SqlError&) {
    }
  }
}

// Equals the number of steps, 5 with the list above, because step i leads to version i + 1.
int Storage::LatestSchemaVersion() { return static_cast<int>(Migrations().size()); }

// Needs the schema_version table, which MigrateOn creates.
int Storage::SchemaVersion() {
  auto result = Run("SELECT version FROM schema_version");
  return result.rows.empty() ? 0 : static_cast<int>(Number(result.rows[0][0]));
}

// Uses one lease throughout: an advisory lock belongs to the database session, so the connection
// that took it must also release it.
void Storage::Migrate() {
  Lease connection(*this);
  // Backends starting together on one PostgreSQL database migrate one after another: the others
  // wait on this lock, then find the schema current. It ends with the session if the connection drops.
  if (dialect_ != Dialect::Postgres) return MigrateOn(*connection);
  constexpr const char* kLockKey = "7210433";  // any number, the same in every backend
  connection->RunScript(std::string("SELECT pg_advisory_lock(") + kLockKey + ")");
  try {
    MigrateOn(*connection);
  } catch (...) {
    try {
      connection->RunScript(std::string("SELECT pg_advisory_unlock(") + kLockKey + ")");
    } catch (const SqlError&) {  // the connection is gone, and the lock with it
    }
    // The error goes on to the caller after the unlock, so that other backends don't wait on a
    // lock left behind in the pool.
    throw;
  }
  connection->RunScript(std::string("SELECT pg_advisory_unlock(") + kLockKey + ")");
}

// Brings the schema up to date from whatever version it has. A new database gets a row with
// version 0 and runs every step; one at version 3 runs steps 3 and 4. If the stored version is
// already the latest or higher, nothing runs.
void Storage::MigrateOn(SqlConnection& connection) {
  connection.RunScript("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
  auto rows = connection.Run("SELECT version FROM schema_version").rows;
  if (rows.empty()) connection.Run("INSERT INTO schema_version (version) VALUES (0)");
  int version = rows.empty() ? 0 : static_cast<int>(Number(rows[0][0]));
  for (int step = version; step < LatestSchemaVersion(); ++step) {
    // The step and its new version number commit together, so a failure leaves the schema at the
    // last complete step and the next start resumes there.
    connection.RunScript("BEGIN");
    try {
      connection.RunScript(ForDialect(Migrations()[step], dialect_));
      connection.Run("UPDATE schema_version SET version = $1", {int64_t{step + 1}});
      connection.RunScript("COMMIT");
    } catch (...) {
      connection.RunScript("ROLLBACK");
      throw;
    }
  }
}

// Builds an Account from the columns of kAccountColumns, which begin at `first`, and moves the
// texts out, so the row's texts are not to be used afterwards. The row must have at least first +
// 20 columns; no check is made here.
Account Storage::ReadAccount(std::vector<std::string>&& columns, size_t first) {
  std::string* row = columns.data() + first;
  Account a;
  a.id = Number(row[0]);
  a.loginName = std::move(row[1]);
  a.nickName = std::move(row[2]);
  a.email = std::move(row[3]);
  a.passwordHash = std::move(row[4]);
  a.kills = Number(row[5]);
  a.deaths = Number(row[6]);
  a.score = Number(row[7]);
  a.coins = Number(row[8]);
  a.playTime = Number(row[9]);
  a.status = static_cast<int>(Number(row[10]));
  a.friends = std::move(row[11]);
  a.purchases = std::move(row[12]);
  a.savedIP = std::move(row[13]);
  a.active = Number(row[14]) != 0;
  a.hasBanRecord = Number(row[15]) != 0;
  a.coinsBaseScore = Number(row[16]);
  a.coinsEarned = Number(row[17]);
  a.unverifiedCoinsDay = Number(row[18]);
  a.unverifiedCoins = Number(row[19]);
  return a;
}

// Checks and inserts in one transaction of its own on a Lease, so it can't be called inside a
// transaction scope. The email "none" may repeat regardless of emailMayRepeat. $7 appears twice:
// the starting score is also the coins_base_score.
Storage::CreateResult Storage::CreateAccount(const NewAccount& a, bool emailMayRepeat, int64_t now) {
  Lease connection(*this);
  connection->RunScript("BEGIN");
  try {
    CreateResult result = CreateResult::Created;
    if (!connection->Run("SELECT 1 FROM accounts WHERE login_name = $1", {a.loginName}).rows.empty())
      result = CreateResult::NameTaken;
    else if (!emailMayRepeat && a.email != "none" &&
             !connection->Run("SELECT 1 FROM accounts WHERE email = $1", {a.email}).rows.empty())
      result = CreateResult::EmailTaken;
    else
      connection->Run(
          "INSERT INTO accounts (login_name, nick_name, email, password_hash, kills, deaths, score, coins, saved_ip, "
          "active, activation_hash, created_at, coins_base_score) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, "
          "$11, $12, $7)",
          {a.loginName, a.nickName, a.email, a.passwordHash, a.kills, a.deaths, a.score, a.coins, a.ip,
           int64_t{a.active ? 1 : 0}, a.activationHash, now});
    // Also reached when the name or email is taken; nothing was written then, and the commit just
    // ends the transaction.
    connection->RunScript("COMMIT");
    return result;
  } catch (const SqlError&) {
    // Must precede the query below: PostgreSQL refuses further statements in a transaction that
    // has failed.
    connection->RunScript("ROLLBACK");
    // A concurrent registration of the same name loses the race on the unique index.
    if (!connection->Run("SELECT 1 FROM accounts WHERE login_name = $1", {a.loginName}).rows.empty())
      return CreateResult::NameTaken;
    // Any other failure is not about the name and goes to the caller.
    throw;
  }
}

std::optional<Account> Storage::FindByName(const std::string& loginName) {
  auto rows = Run(std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE login_name = $1", {loginName}).rows;
  if (rows.empty()) return std::nullopt;
  return ReadAccount(std::move(rows[0]));
}

// The text is built once and reused by later calls, since UseSession comes here too.
std::optional<Account> Storage::FindById(int64_t id) {
  static const std::string byId = std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE id = $1";
  auto rows = Run(byId, {id}).rows;
  if (rows.empty()) return std::nullopt;
  return ReadAccount(std::move(rows[0]));
}

// Both must match in the same account; the result doesn't tell which of the two was wrong.
std::optional<Account> Storage::FindByNameAndEmail(const std::string& loginName, const std::string& email) {
  auto rows = Run(std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE login_name = $1 AND email = $2",
                  {loginName, email})
                  .rows;
  if (rows.empty()) return std::nullopt;
  return ReadAccount(std::move(rows[0]));
}

// Clears the hash in the same statement that activates, so an activation hash works once and a
// second use returns false.
bool Storage::Activate(const std::string& activationHash) {
  return Run("UPDATE accounts SET active = 1, activation_hash = NULL WHERE activation_hash = $1", {activationHash})
             .changed > 0;
}

void Storage::RecordSignIn(int64_t id, const std::string& ip, int64_t now) {
  Run("UPDATE accounts SET saved_ip = $1, last_seen = $2 WHERE id = $3", {ip, now, id});
}

// Tries the update that leaves out the score first; it matches only if the stored score is already
// the new one. With a stored score of 50, saving 50 ends there, while saving 60 matches no row and
// goes on to the full update.
void Storage::SetStatistics(int64_t id, int64_t kills, int64_t deaths, int64_t score) {
  // SQLite re-inserts the ranking index entry of every account whose score is assigned, even to
  // the value it has: a save that keeps the score leaves it out and writes one page less.
  // (PostgreSQL compares the indexed values itself.)
  if (dialect_ == Dialect::Sqlite &&
      Run("UPDATE accounts SET kills = $1, deaths = $2 WHERE id = $4 AND score = $3", {kills, deaths, score, id}).changed > 0)
    return;
  Run("UPDATE accounts SET kills = $1, deaths = $2, score = $3 WHERE id = $4", {kills, deaths, score, id});
}

// The database does the addition, so two simultaneous calls both count.
void Storage::AddPlayTime(int64_t id, int64_t seconds) {
  Run("UPDATE accounts SET play_time = play_time + $1 WHERE id = $2", {seconds, id});
}

void Storage::SetNickName(int64_t id, const std::string& nickName) {
  Run("UPDATE accounts SET nick_name = $1 WHERE id = $2", {nickName, id});
}

void Storage::SetFriends(int64_t id, const std::string& line) {
  Run("UPDATE accounts SET friends = $1 WHERE id = $2", {line, id});
}

// Overwrites the balance without looking at it; SetCoinsIfUnchanged is the way to store a balance
// computed from an earlier read.
void Storage::SetCoins(int64_t id, int64_t coins) { Run("UPDATE accounts SET coins = $1 WHERE id = $2", {coins, id}); }

void Storage::SetStatus(int64_t id, int status) {
  Run("UPDATE accounts SET status = $1 WHERE id = $2", {int64_t{status}, id});
}

void Storage::SetPasswordHash(int64_t id, const std::string& hash) {
  Run("UPDATE accounts SET password_hash = $1 WHERE id = $2", {hash, id});
}

// Writes only if the coin fields and the score are still those in `seen`, the account the new
// balance was computed from. If 100 coins were seen and a purchase has left 70 since, no row
// matches and the result is false; the caller has to read again and recompute.
bool Storage::SetCoinsIfUnchanged(const Account& seen, int64_t balance, int64_t coinsEarned, int64_t unverifiedDay,
                                  int64_t unverifiedCoins) {
  return Run("UPDATE accounts SET coins = $1, coins_earned = $2, unverified_coins_day = $3, unverified_coins = $4 "
             "WHERE id = $5 AND coins = $6 AND coins_earned = $7 AND unverified_coins_day = $8 AND unverified_coins = $9 "
             "AND score = $10",
             {balance, coinsEarned, unverifiedDay, unverifiedCoins, seen.id, seen.coins, seen.coinsEarned,
              seen.unverifiedCoinsDay, seen.unverifiedCoins, seen.score})
             .changed > 0;
}

// Takes the price and stores the new purchase line in one statement, on condition that the coins
// suffice and the line is still `ownedLine`. With 100 coins and a price of 30, 70 remain; two
// simultaneous purchases from the same line can't both succeed if each changes it.
Storage::PurchaseResult Storage::Purchase(int64_t id, int64_t price, const std::string& ownedLine,
                                          const std::string& newLine) {
  if (Run("UPDATE accounts SET coins = coins - $1, purchases = $2 WHERE id = $3 AND coins >= $1 AND purchases = $4",
          {price, newLine, id, ownedLine})
          .changed > 0)
    return PurchaseResult::Done;
  // Nothing was changed; this read only finds the reason. A changed line is reported before a lack
  // of coins, and an account that doesn't exist counts as NotEnoughCoins.
  auto account = FindById(id);
  if (account && account->purchases != ownedLine) return PurchaseResult::RecordChanged;
  return PurchaseResult::NotEnoughCoins;
}

void Storage::AddSession(const std::string& tokenHash, int64_t accountId, int64_t expiresAt) {
  Run("INSERT INTO sessions (token_hash, account_id, expires_at) VALUES ($1, $2, $3)", {tokenHash, accountId, expiresAt});
}

// The expiry time itself no longer counts: a session with expires_at 1000 is valid at 999 and over
// at 1000. PruneSessions uses the exact opposite, so it deletes no valid session.
std::optional<int64_t> Storage::SessionAccount(const std::string& tokenHash, int64_t now) {
  auto rows = Run("SELECT account_id FROM sessions WHERE token_hash = $1 AND expires_at > $2", {tokenHash, now}).rows;
  if (rows.empty()) return std::nullopt;
  return Number(rows[0][0]);
}

int64_t Storage::PruneSessions(int64_t now) {
  return Run("DELETE FROM sessions WHERE expires_at <= $1", {now}).changed;
}

// Ends the account's sessions except the one whose hash is given.
void Storage::EndSessions(int64_t accountId, const std::string& keptTokenHash) {
  Run("DELETE FROM sessions WHERE account_id = $1 AND token_hash <> $2", {accountId, keptTokenHash});
}

// Accepts each counter of a session once, in any order within the window. With last 10 and mask 1,
// counter 12 shifts by 2 and gives mask 101 in binary; counter 11 then has age 1, finds its bit
// clear and makes it 111. A second 11 finds the bit set and is refused.
bool Storage::AcceptCounter(const std::string& tokenHash, int64_t counter) {
  if (counter < 1) return false;
  // Compare-and-set on (last_counter, seen_mask): a concurrent request of the same session makes
  // the update miss, and the loop reads the new state. Bit i of the mask is counter last - i.
  for (int attempt = 0; attempt < 16; ++attempt) {
    auto rows = Run("SELECT last_counter, seen_mask FROM sessions WHERE token_hash = $1", {tokenHash}).rows;
    if (rows.empty()) return false;
    int64_t last = Number(rows[0][0]);
    int64_t storedMask = Number(rows[0][1]);
    uint64_t mask = static_cast<uint64_t>(storedMask);
    int64_t newLast = last;
    if (counter > last) {
      uint64_t shift = static_cast<uint64_t>(counter - last);
      // A shift by the full width of the mask or more is undefined in C++, so a jump that far
      // starts a new mask. The last bit stands for the new counter itself.
      mask = (shift >= kCounterWindow ? 0 : mask << shift) | 1;
      newLast = counter;
    } else {
      uint64_t age = static_cast<uint64_t>(last - counter);
      // Refuses a counter too old for the mask to tell about, and one already used. The age is
      // tested first, which also keeps the shift in range.
      if (age >= kCounterWindow || (mask >> age) & 1) return false;
      mask |= uint64_t{1} << age;
    }
    // The WHERE clause compares the signed value exactly as it was read; the unsigned copy exists
    // only for the shifts.
    if (Run("UPDATE sessions SET last_counter = $1, seen_mask = $2 WHERE token_hash = $3 AND last_counter = $4 "
            "AND seen_mask = $5",
            {newLast, static_cast<int64_t>(mask), tokenHash, last, storedMask})
            .changed > 0)
      return true;
  }
  // Sixteen misses in a row are an error and not a refusal, as the counter may well be unused.
  throw SqlError("request counter: too many concurrent updates of one session");
}

// Checks the session, takes the counter and loads the account. No value means that there is no
// valid session or its account is gone; accepted == false means that the session is valid but the
// counter was refused.
std::optional<Storage::SessionUse> Storage::UseSession(const std::string& tokenHash, int64_t counter, int64_t now) {
  // The usual case, a counter above every one seen, takes one statement on PostgreSQL (the counter
  // and the account in one round trip) and two on SQLite, which has no UPDATE inside WITH: the
  // counter, then the account through the session (a RETURNING clause would cost SQLite a
  // temporary table on every call).
  if (counter >= 1) {
    // Does the same as the first branch of AcceptCounter, in SQL. The expressions after SET read
    // the row's old values, so the mask is shifted by the distance from the old last_counter
    // although that column is assigned in the same statement.
    static const std::string take =
        "UPDATE sessions SET seen_mask = CASE WHEN $1 - last_counter >= 64 THEN CAST(1 AS BIGINT) "
        "ELSE (seen_mask << CAST($1 - last_counter AS INTEGER)) | CAST(1 AS BIGINT) END, "
        "last_counter = $1 WHERE token_hash = $2 AND expires_at > $3 AND last_counter < $1";
    if (dialect_ == Dialect::Postgres) {
      static const std::string takeAndRead = "WITH used AS (" + take + " RETURNING account_id) SELECT " +
                                             kAccountColumns + " FROM accounts WHERE id = (SELECT account_id FROM used)";
      auto rows = Run(takeAndRead, {counter, tokenHash, now}).rows;
      if (!rows.empty()) return SessionUse{ReadAccount(std::move(rows[0])), true};
    } else if (scopeStorage == this) {
      // In a transaction scope nothing else writes to the database: the session and its account
      // are read in one statement, and the counter is taken by the UPDATE's rule on that row.
      static const std::string read =
          std::string("SELECT sessions.rowid, sessions.last_counter, sessions.seen_mask, ") + kAccountColumns +
          " FROM sessions LEFT JOIN accounts ON accounts.id = sessions.account_id "
          "WHERE sessions.token_hash = $1 AND sessions.expires_at > $2 AND sessions.last_counter < $3";
      auto rows = Run(read, {tokenHash, now, counter}).rows;
      if (!rows.empty()) {
        auto& row = rows[0];
        const int64_t last = Number(row[1]);
        // Above zero, since the query returns only rows with a smaller last_counter.
        const uint64_t shift = static_cast<uint64_t>(counter - last);
        const int64_t mask = shift >= kCounterWindow
                                 ? 1
                                 : static_cast<int64_t>(static_cast<uint64_t>(Number(row[2])) << shift) | 1;
        // The row is addressed by the rowid just read, without a second search for the token hash.
        // No compare is needed inside the scope.
        Run("UPDATE sessions SET last_counter = $1, seen_mask = $2 WHERE rowid = $3", {counter, mask, Number(row[0])});
        // The LEFT JOIN keeps the session's row without an account, and the account's id then
        // reads as "". The three session columns come first, hence the 3 here and in the next
        // line.
        if (row[3].empty()) return std::nullopt;  // the session's account is gone
        return SessionUse{ReadAccount(std::move(row), 3), true};
      }
    } else if (Run(take, {counter, tokenHash, now}).changed > 0) {
      static const std::string read = std::string("SELECT ") + kAccountColumns +
                                      " FROM accounts WHERE id = (SELECT account_id FROM sessions WHERE token_hash = $1)";
      // A statement apart from the update, so the session may have been deleted in between; it
      // then finds no account.
      auto rows = Run(read, {tokenHash}).rows;
      if (rows.empty()) return std::nullopt;
      return SessionUse{ReadAccount(std::move(rows[0])), true};
    }
  }
  // Reached when the fast way matched nothing: the counter is below 1 or not above the last one,
  // or the session is unknown or expired. A request that arrived out of order is settled here
  // through the mask.
  auto id = SessionAccount(tokenHash, now);
  if (!id) return std::nullopt;
  bool accepted = AcceptCounter(tokenHash, counter);
  auto account = FindById(*id);
  if (!account) return std::nullopt;
  return SessionUse{std::move(*account), accepted};
}

// Counts the attempts later than `since`, leaving out that second itself, and gives the time of
// the latest, 0 if there are none.
AttemptCount Storage::Attempts(const std::string& kind, const std::string& subject, int64_t since) {
  auto rows = Run("SELECT COUNT(*), COALESCE(MAX(at), 0) FROM attempts WHERE kind = $1 AND subject = $2 AND at > $3",
                  {kind, subject, since})
                  .rows;
  if (rows.empty()) return {};
  return {static_cast<int>(Number(rows[0][0])), Number(rows[0][1])};
}

// Stores the attempt first and then counts the others, so with three earlier ones it returns 3.
// Outside a transaction scope, simultaneous attempts can't all miss each other: whichever counts
// last sees those stored before. Counting first would let several pass the same limit.
AttemptCount Storage::TakeAttempt(const std::string& kind, const std::string& subject, const std::string& token,
                                  int64_t since, int64_t now) {
  Run("INSERT INTO attempts (kind, subject, at, token) VALUES ($1, $2, $3, $4)", {kind, subject, now, token});
  auto rows = Run("SELECT COUNT(*), COALESCE(MAX(at), 0) FROM attempts WHERE kind = $1 AND subject = $2 AND at > $3 "
                  "AND token <> $4",
                  {kind, subject, since, token})
                  .rows;
  if (rows.empty()) return {};
  return {static_cast<int>(Number(rows[0][0])), Number(rows[0][1])};
}

// Takes back the one attempt with this token and leaves the others of the subject, unlike
// ClearAttempts.
void Storage::DropAttempt(const std::string& kind, const std::string& subject, const std::string& token) {
  Run("DELETE FROM attempts WHERE kind = $1 AND subject = $2 AND token = $3", {kind, subject, token});
}

void Storage::ClearAttempts(const std::string& kind, const std::string& subject) {
  Run("DELETE FROM attempts WHERE kind = $1 AND subject = $2", {kind, subject});
}

void Storage::PruneAttempts(int64_t before) { Run("DELETE FROM attempts WHERE at <= $1", {before}); }

// An account has one reset key at most. A new one replaces the old, which stops working, and
// starts again with no failed attempts and unused.
void Storage::StoreResetKey(int64_t accountId, const std::string& keyHash, int64_t expiresAt) {
  Run("INSERT INTO reset_keys (account_id, key_hash, expires_at) VALUES ($1, $2, $3) "
      "ON CONFLICT (account_id) DO UPDATE SET key_hash = excluded.key_hash, expires_at = excluded.expires_at, "
      "attempts = 0, used = 0",
      {accountId, keyHash, expiresAt});
}

// Checks and uses up the key in one statement, so of two simultaneous requests with the same key
// only one gets true. The result doesn't tell whether the key was wrong, used, expired or out of
// attempts; counting a failure is left to RecordResetFailure.
bool Storage::ConsumeResetKey(int64_t accountId, const std::string& keyHash, int64_t now, int maxAttempts) {
  return Run("UPDATE reset_keys SET used = 1 WHERE account_id = $1 AND key_hash = $2 AND used = 0 "
             "AND expires_at > $3 AND attempts < $4",
             {accountId, keyHash, now, int64_t{maxAttempts}})
             .changed > 0;
}

void Storage::RecordResetFailure(int64_t accountId) {
  Run("UPDATE reset_keys SET attempts = attempts + 1 WHERE account_id = $1", {accountId});
}

void Storage::AddBan(const BanRecord& ban, int64_t now) {
  Run("INSERT INTO bans (user_name, reason, ip, banned_by, created_at) VALUES ($1, $2, $3, $4, $5)",
      {ban.user, ban.reason, ban.ip, ban.bannedBy, now});
}

void Storage::RemoveBans(const std::string& user) { Run("DELETE FROM bans WHERE user_name = $1", {user}); }

std::vector<BanRecord> Storage::Bans() {
  std::vector<BanRecord> bans;
  for (auto& row : Run("SELECT user_name, reason, ip, banned_by FROM bans ORDER BY id").rows)
    bans.push_back({row[0], row[1], row[2], row[3]});
  return bans;
}

// True for a ban record or for an account with status 3; either is enough, and the name needs no
// account to have a ban record.
bool Storage::IsBanned(const std::string& user) {
  return !Run("SELECT 1 FROM bans WHERE user_name = $1 UNION ALL "
              "SELECT 1 FROM accounts WHERE login_name = $1 AND status = 3",
              {user})
              .rows.empty();
}

// Equal scores are ordered by id, so the order stays the same from call to call. The numbers are
// clamped because the record's fields are narrower than the columns.
std::vector<RankingRecord> Storage::Ranking(int top) {
  std::vector<RankingRecord> records;
  for (auto& row : Run("SELECT login_name, nick_name, kills, deaths, score, status FROM accounts WHERE active = 1 "
                       "ORDER BY score DESC, id LIMIT $1",
                       {int64_t{top}})
                       .rows)
    records.push_back({row[0], row[1], Clamped(Number(row[2])), Clamped(Number(row[3])), Clamped(Number(row[4])),
                       Clamped(Number(row[5]))});
  return records;
}

// The sums are NULL over an empty table, hence COALESCE. An aggregate without GROUP BY gives one
// row even then, so at(0) finds it.
account_protocol::GameStatistics Storage::Statistics(int64_t activeSince) {
  auto row = Run("SELECT COUNT(*), COALESCE(SUM(CASE WHEN last_seen >= $1 THEN 1 ELSE 0 END), 0), "
                 "COALESCE(SUM(CASE WHEN status = 3 THEN 1 ELSE 0 END), 0), COALESCE(SUM(play_time), 0) FROM accounts",
                 {activeSince})
                 .rows.at(0);
  return {Number(row[0]), Number(row[1]), Number(row[2]), Number(row[3])};
}

int64_t Storage::OpenTicket(int64_t accountId, const std::string& author, const std::string& title,
                            const std::string& message, int64_t now) {
  auto rows = Run("INSERT INTO tickets (account_id, author, title, message, created_at) VALUES ($1, $2, $3, $4, $5) "
                  "RETURNING id",
                  {accountId, author, title, message, now})
                  .rows;
  return Number(rows.at(0).at(0));
}

// The highest id is the newest ticket; older open ones stay hidden until it is closed.
std::optional<StoredTicket> Storage::LatestOpenTicket(int64_t accountId) {
  auto rows = Run("SELECT id, message, reply FROM tickets WHERE account_id = $1 AND closed = 0 ORDER BY id DESC LIMIT 1",
                  {accountId})
                  .rows;
  if (rows.empty()) return std::nullopt;
  return StoredTicket{Number(rows[0][0]), rows[0][1], rows[0][2]};
}

// The account is part of the condition, so a ticket of another account is left alone and gives
// false, like one already closed.
bool Storage::CloseTicket(int64_t accountId, int64_t ticketId) {
  return Run("UPDATE tickets SET closed = 1 WHERE id = $1 AND account_id = $2 AND closed = 0", {ticketId, accountId})
             .changed > 0;
}

// A ticket counts as unanswered while its reply is the empty text, the column's default.
std::vector<TicketRecord> Storage::UnansweredTickets() {
  std::vector<TicketRecord> tickets;
  for (auto& row :
       Run("SELECT title, message, reply, id, author FROM tickets WHERE closed = 0 AND reply = '' ORDER BY id").rows)
    tickets.push_back({row[0], row[1], row[2], Clamped(Number(row[3])), row[4]});
  return tickets;
}

std::vector<TicketListing> Storage::Tickets(bool includeClosed) {
  std::vector<TicketListing> tickets;
  for (auto& row : Run(std::string("SELECT id, created_at, author, title, message, reply, closed FROM tickets") +
                       (includeClosed ? "" : " WHERE closed = 0") + " ORDER BY id")
                       .rows)
    tickets.push_back({Number(row[0]), Number(row[1]), row[2], row[3], row[4], row[5], Number(row[6]) != 0});
  return tickets;
}

// An open ticket's earlier reply is overwritten; false means that the ticket is closed or doesn't
// exist.
bool Storage::ReplyTicket(int64_t ticketId, const std::string& reply) {
  return Run("UPDATE tickets SET reply = $1 WHERE id = $2 AND closed = 0", {reply, ticketId}).changed > 0;
}

int64_t Storage::QueueMail(const OutboxMail& mail, int64_t now) {
  auto rows = Run("INSERT INTO outbox (recipient, subject, body, created_at) VALUES ($1, $2, $3, $4) RETURNING id",
                  {mail.recipient, mail.subject, mail.body, now})
                  .rows;
  return Number(rows.at(0).at(0));
}

namespace {
// Reads the columns in the order of kMailColumns, where the id comes first, while OutboxMail takes
// it after the three texts.
OutboxMail ReadMail(const std::vector<std::string>& row) {
  return {row[1], row[2], row[3], Number(row[0]), Number(row[4]), Number(row[5])};
}
const char* kMailColumns = "id, recipient, subject, body, created_at, sent_at";
}  // namespace

std::vector<OutboxMail> Storage::Outbox() {
  std::vector<OutboxMail> mails;
  for (auto& row : Run(std::string("SELECT ") + kMailColumns + " FROM outbox ORDER BY id").rows)
    mails.push_back(ReadMail(row));
  return mails;
}

// Reserves up to 100 unsent mails, oldest first, for claimSeconds. Claimed at 1000 for 300
// seconds, a mail is out of reach for others until 1300 and can then be claimed again, so a sender
// that dies loses none. Mail whose sending outlasts the claim may be taken a second time.
std::vector<OutboxMail> Storage::ClaimQueuedMail(int64_t now, int64_t claimSeconds) {
  std::vector<OutboxMail> claimed;
  for (auto& row : Run(std::string("SELECT ") + kMailColumns +
                           " FROM outbox WHERE sent_at = 0 AND claimed_until <= $1 ORDER BY id LIMIT 100",
                       {now})
                       .rows) {
    OutboxMail mail = ReadMail(row);
    // Repeats the conditions of the query: another sender may have claimed the mail since, and
    // then no row changes and it is left out.
    if (Run("UPDATE outbox SET claimed_until = $1 WHERE id = $2 AND sent_at = 0 AND claimed_until <= $3",
            {now + claimSeconds, mail.id, now})
            .changed > 0)
      claimed.push_back(std::move(mail));
  }
  return claimed;
}

// The row stays as a record, but the text of the mail is removed.
void Storage::MarkMailSent(int64_t id, int64_t now) {
  Run("UPDATE outbox SET sent_at = $1, body = '' WHERE id = $2", {now, id});
}

// Ends the claim early, so an unsent mail can be claimed again at once instead of after its time
// runs out.
void Storage::ReleaseMail(int64_t id) { Run("UPDATE outbox SET claimed_until = 0 WHERE id = $1", {id}); }

}  // namespace backend
