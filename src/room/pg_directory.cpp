/*
 * Shares the state of a room process with others through PostgreSQL tables while keeping the
 * server's thread off the database. Publishing and asking just store something under mutex_; a
 * single worker thread owns the connection, merges the news into its full copy of the state,
 * writes the changes in batches, answers claims and lookups, and on a lobby front reads snapshots.
 * Results come back through answers_ and snapshot_, under the same mutex. While the database is
 * unreachable requests are answered with an error, and after a reconnect the full state is written
 * again.
 */
#include "room/pg_directory.h"

#include <libpq-fe.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <random>

#include "platform/net/wire.h"

namespace room {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The directory's tables, one step per schema version; every process applies the missing steps
// at start, one at a time under an advisory lock.
constexpr const char* kMigrations[] = {
    R"(CREATE TABLE room_servers (
         id TEXT PRIMARY KEY, address TEXT NOT NULL, region TEXT NOT NULL, lobby_front BOOLEAN NOT NULL,
         players INTEGER NOT NULL, rooms INTEGER NOT NULL,
         started TIMESTAMPTZ NOT NULL DEFAULT now(), heartbeat TIMESTAMPTZ NOT NULL);
       CREATE INDEX room_servers_heartbeat ON room_servers (heartbeat);
       CREATE TABLE room_listings (
         server_id TEXT NOT NULL REFERENCES room_servers (id) ON DELETE CASCADE,
         partition TEXT NOT NULL, name TEXT NOT NULL, players INTEGER NOT NULL, max_players INTEGER NOT NULL,
         open BOOLEAN NOT NULL, visible BOOLEAN NOT NULL, has_secret BOOLEAN NOT NULL, lobby_props BYTEA NOT NULL,
         created TIMESTAMPTZ NOT NULL DEFAULT now(), updated TIMESTAMPTZ NOT NULL DEFAULT now(),
         PRIMARY KEY (server_id, partition, name));
       CREATE INDEX room_listings_name ON room_listings (partition, name);
       CREATE TABLE room_presence (
         user_id TEXT NOT NULL, server_id TEXT NOT NULL REFERENCES room_servers (id) ON DELETE CASCADE,
         partition TEXT NOT NULL, room TEXT NOT NULL, PRIMARY KEY (user_id, server_id));
       CREATE INDEX room_presence_server ON room_presence (server_id);
       CREATE TABLE room_claims (
         partition TEXT NOT NULL, name TEXT NOT NULL,
         server_id TEXT NOT NULL REFERENCES room_servers (id) ON DELETE CASCADE,
         expires TIMESTAMPTZ NOT NULL, PRIMARY KEY (partition, name));)",
};
// Follows the number of steps by itself. A step that a database has already applied is not run
// there again, so a change to the tables belongs in a new step at the end of the list, not in an
// old one.
constexpr int kSchemaVersion = static_cast<int>(std::size(kMigrations));
// The lock lasts until its transaction ends, so a commit, a rollback or a lost connection releases
// it. It excludes other processes only as long as they all use the same number.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(7150551000)";

// The name identifies the prepared statement within a connection. Run prepares a name once and
// then trusts it, so two statements sharing a name would both execute the first one's SQL.
struct Statement {
  const char* name;
  const char* sql;
};

// Registers or refreshes this process and sweeps the dead and the stale claims, in one round
// trip; true when the row was new (the process was unknown or had been swept). Readers ignore a
// process past the timeout; its rows are deleted at twice that, so that a process configured
// with a shorter timeout than its peers does not delete their rows while they live.
constexpr Statement kHeartbeat{"heartbeat", R"(
  WITH swept AS (DELETE FROM room_servers WHERE id <> $1 AND heartbeat < now() - make_interval(secs => 2 * $7::float8)),
       stale AS (DELETE FROM room_claims WHERE expires < now())
  INSERT INTO room_servers (id, address, region, lobby_front, players, rooms, heartbeat)
  VALUES ($1, $2, $3, $4, $5, $6, now())
  ON CONFLICT (id) DO UPDATE SET address = EXCLUDED.address, region = EXCLUDED.region,
    players = EXCLUDED.players, rooms = EXCLUDED.rooms, heartbeat = now()
  RETURNING (xmax = 0))"};
// A listing written; a claim of its name by this process has served its purpose.
constexpr Statement kUpsertListing{"upsert_listing", R"(
  WITH claimed AS (DELETE FROM room_claims WHERE partition = $2 AND name = $3 AND server_id = $1)
  INSERT INTO room_listings (server_id, partition, name, players, max_players, open, visible, has_secret, lobby_props)
  VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)
  ON CONFLICT (server_id, partition, name) DO UPDATE SET players = EXCLUDED.players,
    max_players = EXCLUDED.max_players, open = EXCLUDED.open, visible = EXCLUDED.visible,
    has_secret = EXCLUDED.has_secret, lobby_props = EXCLUDED.lobby_props, updated = now())"};
// Removes this process's row alone; another process that lists the same name keeps its own.
constexpr Statement kDeleteListing{"delete_listing",
                                   "DELETE FROM room_listings WHERE server_id = $1 AND partition = $2 AND name = $3"};
// The key is user and process together, so a user who moves between processes may briefly have a
// row for each, and neither process overwrites the other's.
constexpr Statement kUpsertPresence{"upsert_presence", R"(
  INSERT INTO room_presence (user_id, server_id, partition, room) VALUES ($1, $2, $3, $4)
  ON CONFLICT (user_id, server_id) DO UPDATE SET partition = EXCLUDED.partition, room = EXCLUDED.room)"};
constexpr Statement kDeletePresence{"delete_presence", "DELETE FROM room_presence WHERE user_id = $1 AND server_id = $2"};
// Heartbeats are both written and compared with the database's now(), so differing clocks on the
// processes' machines do not matter.
constexpr Statement kLiveServers{"live_servers", R"(
  SELECT id, address, region, lobby_front, players, rooms FROM room_servers
  WHERE heartbeat > now() - make_interval(secs => $1::float8))"};
// The order decides which room survives when a name is listed twice: ReadSnapshot keeps the first
// it meets, which is the one created earliest. Updates to a listing leave its created time alone.
constexpr Statement kLiveListings{"live_listings", R"(
  SELECT l.server_id, l.partition, l.name, l.players, l.max_players, l.open, l.visible, l.has_secret, l.lobby_props
  FROM room_listings l JOIN room_servers s ON s.id = l.server_id
  WHERE s.heartbeat > now() - make_interval(secs => $1::float8) ORDER BY l.created, l.name)"};
// Only the name of a listed room is told, as a single server does.
constexpr Statement kFriends{"friends", R"(
  SELECT p.user_id, COALESCE(l.name, '') FROM room_presence p
  JOIN room_servers s ON s.id = p.server_id AND s.heartbeat > now() - make_interval(secs => $2::float8)
  LEFT JOIN room_listings l ON l.server_id = p.server_id AND l.partition = p.partition AND l.name = p.room AND l.visible
  WHERE p.user_id = ANY ($1::text[]))"};
// The name is taken unless a live process lists a room of that name or a claim not yet expired holds it.
constexpr Statement kClaim{"claim", R"(
  INSERT INTO room_claims (partition, name, server_id, expires)
  SELECT $1, $2, $3, now() + make_interval(secs => $4::float8)
  WHERE NOT EXISTS (SELECT 1 FROM room_listings l JOIN room_servers s ON s.id = l.server_id
                    WHERE l.partition = $1 AND l.name = $2 AND s.heartbeat > now() - make_interval(secs => $5::float8))
  ON CONFLICT (partition, name) DO UPDATE SET server_id = EXCLUDED.server_id, expires = EXCLUDED.expires
    WHERE room_claims.expires < now()
  RETURNING server_id)"};
// The other tables refer to this row with ON DELETE CASCADE, so one statement also clears the
// process's listings, presence and claims.
constexpr Statement kDeregister{"deregister", "DELETE FROM room_servers WHERE id = $1"};

// A PostgreSQL array literal of texts, passed as one parameter.
std::string TextArray(const std::vector<std::string>& values) {
  // Each value is quoted, so commas, braces, blanks and empty texts stay part of the value, and
  // quotes and backslashes get a backslash in front. The values a"b and c give {"a\"b","c"}; no
  // values give {}, which matches no row.
  std::string out = "{";
  for (size_t i = 0; i < values.size(); ++i) {
    out += i ? ",\"" : "\"";
    for (char c : values[i]) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "}";
}

// PostgreSQL accepts these words as input but prints booleans as t and f, which is why the code
// reading results compares with "t".
std::string Bool(bool value) { return value ? "true" : "false"; }

// Thrown when a command fails. The worker's loop catches it and tells from the state of the
// connection whether to reconnect or merely to retry later.
struct DbError {
  std::string message;
};

// Joins host name, process id and eight random hex digits, as in "host-1-0a1b2c3d". Host and
// process id alone can repeat, for instance in containers where the process id is 1 at each start.
// The last byte of the host buffer is left zero, so a name cut short is still terminated.
std::string MakeServerId() {
  char host[64] = {};
  gethostname(host, sizeof host - 1);
  std::mt19937_64 random{std::random_device{}()};
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, "%08llx", static_cast<unsigned long long>(random() & 0xffffffffu));
  return std::string(host) + "-" + std::to_string(getpid()) + "-" + suffix;
}

}  // namespace

// Owns one PGconn and is used by the worker thread. The counters are references to the directory's
// own, so the totals run on when a reconnect replaces this object.
struct PgDirectory::Connection {
  PGconn* conn = nullptr;
  // Prepared statements live in the database session; a new connection starts with an empty set
  // and prepares them again as they are needed.
  std::set<std::string> prepared;
  std::atomic<uint64_t>& queries;
  std::atomic<uint64_t>& bytes;
  uint64_t countedSocketBytes = 0;  // of this connection, already added to `bytes`

  Connection(PGconn* c, std::atomic<uint64_t>& q, std::atomic<uint64_t>& b) : conn(c), queries(q), bytes(b) {}
  ~Connection() {
    // The socket's figures have to be read before PQfinish closes it.
    CountSocketBytes();
    PQfinish(conn);
  }

  // Adds what the socket has sent since the last count; false when it is not a TCP socket.
  bool CountSocketBytes() {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (PQsocket(conn) < 0 || getsockopt(PQsocket(conn), IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return false;
    // The kernel's figure is a running total for the socket, so only its growth is added: with 900
    // already counted and 1400 now reported, 500 more go into bytes.
    if (info.tcpi_bytes_acked > countedSocketBytes) {
      bytes += info.tcpi_bytes_acked - countedSocketBytes;
      countedSocketBytes = info.tcpi_bytes_acked;
    }
    return true;
  }

  // For commands without parameters. PQexec accepts several statements in one text, which the
  // migration steps depend on and a prepared statement would refuse.
  void Script(const std::string& sql) {
    ++queries;
    PGresult* result = PQexec(conn, sql.c_str());
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
    // Copied before PQclear, since the text belongs to the result. It is empty when libpq returned
    // no result at all, and the connection's own message is used instead.
    std::string message = ok ? "" : PQresultErrorMessage(result);
    PQclear(result);
    if (!ok) throw DbError{message.empty() ? PQerrorMessage(conn) : message};
  }

  // Runs a statement (prepared on first use) with text parameters; `binary` marks parameters
  // passed as raw bytes (bytea).
  struct Result {
    PGresult* result;
    explicit Result(PGresult* r) : result(r) {}
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    ~Result() { PQclear(result); }
    int rows() const { return PQntuples(result); }
    // A NULL column reads as an empty string, and the copy ends at the first zero byte, which
    // suits results in text form.
    std::string at(int row, int column) const { return PQgetvalue(result, row, column); }
  };
  // The parameters fill $1, $2 and so on in order, and binary may be shorter than params, the rest
  // then being text. A failure throws DbError, so a returned result is one that succeeded.
  std::unique_ptr<Result> Run(const Statement& statement, const std::vector<std::string>& params,
                              const std::vector<bool>& binary = {}) {
    if (!prepared.count(statement.name)) {
      PGresult* made = PQprepare(conn, statement.name, statement.sql, static_cast<int>(params.size()), nullptr);
      const bool ok = PQresultStatus(made) == PGRES_COMMAND_OK;
      std::string message = ok ? "" : PQresultErrorMessage(made);
      PQclear(made);
      if (!ok) throw DbError{message.empty() ? PQerrorMessage(conn) : message};
      // Remembered only after success, so a statement that could not be prepared is prepared anew
      // at its next use.
      prepared.insert(statement.name);
    }
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    for (size_t i = 0; i < params.size(); ++i) {
      values.push_back(params[i].c_str());
      lengths.push_back(static_cast<int>(params[i].size()));
      formats.push_back(i < binary.size() && binary[i] ? 1 : 0);
    }
    ++queries;
    // Wrapped at once so that the throw below still frees the result. The final 0 asks for results
    // in text form, which is why ReadSnapshot has to unescape the lobby properties.
    auto result = std::make_unique<Result>(PQexecPrepared(conn, statement.name, static_cast<int>(params.size()),
                                                          values.data(), lengths.data(), formats.data(), 0));
    const ExecStatusType status = PQresultStatus(result->result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      std::string message = PQresultErrorMessage(result->result);
      throw DbError{message.empty() ? PQerrorMessage(conn) : message};
    }
    // Without a TCP socket, as with a local Unix socket, the sizes of the parameters stand in for
    // the bytes sent.
    if (!CountSocketBytes()) {
      for (const auto& param : params) bytes += param.size();
    }
    return result;
  }
};

PgDirectory::PgDirectory(PgDirectoryOptions options) : options_(std::move(options)) {
  if (options_.serverId.empty()) options_.serverId = MakeServerId();
  if (!options_.log) options_.log = [](LogLevel, const std::string&) {};
  // Started last, because the worker reads options_ without a lock: the id and the log sink must
  // be settled before it runs and stay unchanged afterwards.
  worker_ = std::thread([this] { Run(); });
}

// The flag is set under the mutex, so the worker cannot check it, miss the change and then sleep
// through the notification. The join waits for a statement in progress and for the deregistration,
// and it keeps the members alive until the thread has ended.
PgDirectory::~PgDirectory() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

// Called on the worker thread, so the sink has to cope with being used alongside the server's own
// thread.
void PgDirectory::Log(LogLevel level, const std::string& text) { options_.log(level, text); }

// ---------------------------------------------------------------- the server's side

void PgDirectory::PublishListing(const std::string& partition, const std::string& name, std::optional<net::RoomInfo> room) {
  std::lock_guard lock(mutex_);
  // The latest word on a room replaces an earlier one the worker has not yet picked up. A room
  // that opens and closes between two passes leaves just the nullopt behind.
  newListings_[{partition, name}] = std::move(room);
}

void PgDirectory::PublishPresence(const std::string& userId, std::optional<Presence> presence) {
  std::lock_guard lock(mutex_);
  newPresence_[userId] = std::move(presence);
}

// Wakes nobody: the figures travel with the next heartbeat.
void PgDirectory::PublishLoad(int players, int rooms) {
  std::lock_guard lock(mutex_);
  players_ = players;
  rooms_ = rooms;
}

// The worker replaces the pointer and does not edit a snapshot it has published, so the caller can
// read what it got without the lock for as long as it likes.
std::shared_ptr<const DirectorySnapshot> PgDirectory::Snapshot() {
  std::lock_guard lock(mutex_);
  return snapshot_;
}

void PgDirectory::LookUpFriends(uint64_t request, std::vector<std::string> userIds) {
  {
    std::lock_guard lock(mutex_);
    lookups_.push_back({request, std::move(userIds)});
  }
  // Wakes the worker so that the request need not wait out its pause, and does so after the lock
  // is released, so that the worker does not wake just to wait for the mutex.
  wake_.notify_all();
}

void PgDirectory::ClaimRoom(uint64_t request, const std::string& partition, const std::string& name,
                            const std::string& serverId) {
  {
    std::lock_guard lock(mutex_);
    claims_.push_back({request, partition, name, serverId});
  }
  wake_.notify_all();
}

// Hands over what has gathered and leaves the list empty, so an answer is delivered once. The
// caller matches answers to requests by their number.
std::vector<DirectoryAnswer> PgDirectory::TakeAnswers() {
  std::lock_guard lock(mutex_);
  return std::exchange(answers_, {});
}

// The two counters are atomics that the worker raises without the mutex; the times in cost_ are
// plain values and need it.
DirectoryCost PgDirectory::cost() const {
  std::lock_guard lock(mutex_);
  DirectoryCost cost = cost_;
  cost.queries = queries_;
  cost.bytesSent = bytes_;
  return cost;
}

// ---------------------------------------------------------------- the worker

void PgDirectory::Run() {
  const Clock::time_point start = Clock::now();
  // With all due times set to the start, the first pass connects and registers at once.
  Clock::time_point nextHeartbeat = start, nextWrite = start, nextRefresh = start, nextAttempt = start;
  Clock::time_point lastSample = start;
  auto after = [](Clock::time_point t, double seconds) {
    return t + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  };
  while (true) {
    std::vector<Claim> claims;
    std::vector<Lookup> lookups;
    {
      std::unique_lock lock(mutex_);
      // Requests and the stop flag end the pause early; published state does not. The timers below
      // are looked at once per pass, so their intervals are accurate to roughly these 20
      // milliseconds.
      wake_.wait_for(lock, std::chrono::milliseconds(20), [&] { return stop_ || !claims_.empty() || !lookups_.empty(); });
      // Changes not yet written are left behind, since the deregistration below deletes this
      // process's rows anyway.
      if (stop_) break;
      // The requests and the news are moved out under the lock so that the slow database work can
      // run without it.
      claims.swap(claims_);
      lookups.swap(lookups_);
      // listings_ holds the full state and unwrittenListings_ merely the keys to write. A room
      // published three times between two writes costs one statement, and a key no longer in
      // listings_ tells WriteChanges to delete the row.
      for (auto& [key, room] : newListings_) {
        if (room) listings_[key] = std::move(*room);
        else listings_.erase(key);
        unwrittenListings_.insert(key);
      }
      newListings_.clear();
      for (auto& [userId, presence] : newPresence_) {
        if (presence) presence_[userId] = std::move(*presence);
        else presence_.erase(userId);
        unwrittenPresence_.insert(userId);
      }
      newPresence_.clear();
      const Clock::time_point now = Clock::now();
      cost_.seconds = Seconds(now - start);
      // Adds up rooms times elapsed time: 4 rooms over a pass of 0.02 seconds add 0.08 room
      // seconds.
      cost_.roomSeconds += rooms_ * Seconds(now - lastSample);
      lastSample = now;
    }
    const Clock::time_point now = Clock::now();
    if (!connection_) {
      // Before the next attempt is due Connect is not called at all. Waiting requests are failed
      // right away in either case, so that players get an error instead of an open-ended wait.
      if (now < nextAttempt || !Connect()) {
        if (now >= nextAttempt) nextAttempt = after(now, options_.retryInterval);
        FailRequests(claims, lookups, "the room directory cannot be reached");
        continue;
      }
      nextHeartbeat = now;  // registers at once
    }
    try {
      // The heartbeat goes first because listings, presence and claims refer to this process's row
      // in room_servers; the database would refuse them if that row were missing.
      if (now >= nextHeartbeat) {
        Heartbeat();
        nextHeartbeat = after(now, options_.heartbeat);
      }
      // Requests come before the batch of changes, as somebody is waiting for their answers.
      Answer(claims, lookups);
      if (now >= nextWrite && (!unwrittenListings_.empty() || !unwrittenPresence_.empty())) {
        WriteChanges();
        nextWrite = after(now, options_.publishInterval);
      }
      // A room process does not read snapshots, so its Snapshot() stays null.
      if (options_.lobbyFront && now >= nextRefresh) {
        ReadSnapshot();
        nextRefresh = after(now, options_.refreshInterval);
      }
      lastError_.clear();
    } catch (const DbError& error) {
      // Only a broken connection is thrown away. After a refused statement it is still good, and
      // its prepared statements are kept.
      if (connection_ && PQstatus(connection_->conn) == CONNECTION_BAD) {
        Disconnected(error.message);
        nextAttempt = after(Clock::now(), options_.retryInterval);
      } else {
        // A statement refused (not a lost link): told once until the next success, and tried
        // again after the retry interval, heartbeat first.
        if (error.message != lastError_) Log(LogLevel::Warning, "room directory: " + error.message);
        lastError_ = error.message;
        nextHeartbeat = nextWrite = after(Clock::now(), options_.retryInterval);
      }
      FailRequests(claims, lookups, "the room directory failed a request");
    }
  }
  // A clean stop takes this process out of the directory at once.
  if (connection_) {
    // If this fails, nothing more needs doing: the heartbeats have stopped, so the others cease to
    // see the process once the timeout has passed.
    try {
      connection_->Run(kDeregister, {options_.serverId});
    } catch (const DbError&) {
    }
    connection_.reset();
  }
}

bool PgDirectory::Connect() {
  // A database that stops answering (a lost route, a stalled server) must not hold the worker
  // for long: bounded connect and keepalive times, unless the URL sets its own.
  const char* keywords[] = {"connect_timeout", "keepalives", "keepalives_idle", "keepalives_interval", "keepalives_count",
                            "tcp_user_timeout", "dbname", nullptr};
  const char* values[] = {"5", "1", "5", "2", "2", "10000", options_.url.c_str(), nullptr};
  // The 1 lets dbname hold a whole connection URL, and because it comes last its settings override
  // the defaults before it. With those defaults a silent peer is noticed after about 9 seconds on
  // an idle link: 5 until the first probe, then 2 probes 2 seconds apart.
  PGconn* conn = PQconnectdbParams(keywords, values, 1);
  if (PQstatus(conn) != CONNECTION_OK) {
    std::string message = PQerrorMessage(conn);
    // A failed attempt still returns an object that must be freed, after its message has been
    // copied.
    PQfinish(conn);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    // Set with the first message of an outage and cleared by the next successful connect, so
    // repeated attempts stay quiet.
    if (!downLogged_) {
      Log(LogLevel::Error, "room directory unreachable (" + message + "); the rooms play on, retrying every " +
                               std::to_string(options_.retryInterval).substr(0, 4) + " s");
      downLogged_ = true;
    }
    return false;
  }
  // From here the connection has an owner: when a step below throws, it is closed on the way out,
  // which also rolls back an open transaction and frees the migration lock.
  auto connection = std::make_unique<Connection>(conn, queries_, bytes_);
  try {
    connection->Script("SET client_min_messages = warning");
    // Limits how long one statement can hold up the worker. Being set before the lock is
    // requested, it also ends a wait for another process's migration after 10 seconds.
    connection->Script("SET statement_timeout = '10s'");
    // Locking, reading the version and migrating form one transaction. If the version were read
    // before the lock was held, two processes starting together could both see 0 and both try to
    // create the tables.
    connection->Script("BEGIN");
    connection->Script(kMigrationLock);
    connection->Script("CREATE TABLE IF NOT EXISTS room_directory_version (version INTEGER NOT NULL)");
    auto version = connection->Run({"schema_version", "SELECT version FROM room_directory_version"}, {});
    int current = version->rows() ? std::stoi(version->at(0, 0)) : 0;
    // A newly created version table has no row; it needs one for the UPDATE below to change.
    if (!version->rows()) connection->Script("INSERT INTO room_directory_version (version) VALUES (0)");
    if (current > kSchemaVersion) {
      connection->Script("ROLLBACK");
      throw DbError{"the directory's tables are of version " + std::to_string(current) + ", newer than this program's " +
                    std::to_string(kSchemaVersion)};
    }
    // The version is also the index of the next step: at version 0 kMigrations[0] runs, and at
    // kSchemaVersion the loop does nothing. PostgreSQL undoes table changes with the transaction,
    // so a failed step leaves no half-made schema.
    for (int step = current; step < kSchemaVersion; ++step) connection->Script(kMigrations[step]);
    connection->Script("UPDATE room_directory_version SET version = " + std::to_string(kSchemaVersion));
    connection->Script("COMMIT");
  } catch (const DbError& error) {
    if (!downLogged_) Log(LogLevel::Error, "room directory: " + error.message + "; retrying");
    downLogged_ = true;
    return false;
  }
  connection_ = std::move(connection);
  if (downLogged_) Log(LogLevel::Info, "room directory reachable again");
  downLogged_ = false;
  // Whatever the database had of this process may be gone: all of it is written again.
  for (const auto& [key, room] : listings_) unwrittenListings_.insert(key);
  for (const auto& [userId, presence] : presence_) unwrittenPresence_.insert(userId);
  connected_ = true;
  return true;
}

// Drops the connection but leaves listings_ and presence_ alone, as Connect uses them to write the
// state anew. Setting downLogged_ silences the failed attempts that follow and lets the next
// success be reported.
void PgDirectory::Disconnected(const std::string& error) {
  std::string message = error;
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  Log(LogLevel::Error, "lost the room directory (" + message + "); the rooms play on, retrying every " +
                           std::to_string(options_.retryInterval).substr(0, 4) + " s");
  downLogged_ = true;
  connected_ = false;
  connection_.reset();
}

void PgDirectory::Heartbeat() {
  int players, rooms;
  {
    // The figures are copied so that the mutex is free while the statement runs.
    std::lock_guard lock(mutex_);
    players = players_;
    rooms = rooms_;
  }
  auto result = connection_->Run(kHeartbeat, {options_.serverId, options_.address, options_.region, Bool(options_.lobbyFront),
                                              std::to_string(players), std::to_string(rooms),
                                              std::to_string(options_.serverTimeout)});
  // In PostgreSQL a row just inserted has xmax 0 and one updated by the conflict clause does not,
  // so "t" means that the row did not exist before.
  const bool inserted = result->rows() && result->at(0, 0) == "t";
  // A missing row means the process was swept, or is new, and the cascade has taken its listings
  // and presence along. They are marked to be written again in full.
  if (inserted) {
    for (const auto& [key, room] : listings_) unwrittenListings_.insert(key);
    for (const auto& [userId, presence] : presence_) unwrittenPresence_.insert(userId);
  }
  // Announced once in the life of the process; coming back after being swept is not announced
  // again.
  if (inserted && !registered_) {
    registered_ = true;
    const std::string text = std::string(options_.lobbyFront ? "serving as lobby front" : "registered in the room directory") +
                             " as '" + options_.serverId + "' (" + options_.address + ", region " + options_.region + ")";
    if (options_.registered) options_.registered(text);
    else Log(LogLevel::Info, text);
  }
}

// Writes the marked keys in one transaction, so that readers see the batch as a whole and the
// database commits once for it. The state is looked up at this moment, not when the key was
// marked: a key still present is upserted, one that is gone is deleted.
void PgDirectory::WriteChanges() {
  const std::string& me = options_.serverId;
  // Outside the try block, since there is nothing to roll back when BEGIN itself fails.
  connection_->Script("BEGIN");
  try {
    for (const RoomKey& key : unwrittenListings_) {
      auto it = listings_.find(key);
      if (it == listings_.end()) {
        connection_->Run(kDeleteListing, {me, key.first, key.second});
        continue;
      }
      const net::RoomInfo& room = it->second;
      const std::vector<uint8_t> props = net::EncodeTable(room.customProperties);
      // The encoded properties can contain zero bytes, at which a text parameter would end, so the
      // ninth parameter is sent as binary. The list of flags has to keep step with the parameters.
      connection_->Run(kUpsertListing,
                       {me, key.first, key.second, std::to_string(room.playerCount), std::to_string(room.maxPlayers),
                        Bool(room.isOpen), Bool(room.isVisible), Bool(room.hasSecret), std::string(props.begin(), props.end())},
                       {false, false, false, false, false, false, false, false, true});
    }
    for (const std::string& userId : unwrittenPresence_) {
      auto it = presence_.find(userId);
      if (it == presence_.end()) {
        connection_->Run(kDeletePresence, {userId, me});
      } else {
        connection_->Run(kUpsertPresence, {userId, me, it->second.partition, it->second.room});
      }
    }
    connection_->Script("COMMIT");
  } catch (const DbError&) {
    // After a failed statement PostgreSQL refuses everything else until the transaction is rolled
    // back; without this, the next heartbeat on the same connection would fail too. A broken
    // connection has no transaction left to end.
    if (PQstatus(connection_->conn) != CONNECTION_BAD) {
      try {
        connection_->Script("ROLLBACK");
      } catch (const DbError&) {
      }
    }
    throw;
  }
  // Cleared only after the commit, so a failed batch keeps its marks and is written whole at the
  // next try.
  unwrittenListings_.clear();
  unwrittenPresence_.clear();
}

// Builds a new snapshot without holding the mutex and takes it just to swap the pointer, so the
// server is not kept waiting by the queries. If a query fails, the previous snapshot stays in
// place.
void PgDirectory::ReadSnapshot() {
  const std::string timeout = std::to_string(options_.serverTimeout);
  auto snapshot = std::make_shared<DirectorySnapshot>();
  // Raised before the reads, so a failed one leaves a gap in the numbers and not a repeat.
  snapshot->serial = ++snapshotSerial_;
  auto servers = connection_->Run(kLiveServers, {timeout});
  for (int i = 0; i < servers->rows(); ++i) {
    snapshot->servers.push_back({servers->at(i, 0), servers->at(i, 1), servers->at(i, 2), servers->at(i, 3) == "t",
                                 std::stoi(servers->at(i, 4)), std::stoi(servers->at(i, 5))});
  }
  auto rooms = connection_->Run(kLiveListings, {timeout});
  std::set<RoomKey> seen;
  for (int i = 0; i < rooms->rows(); ++i) {
    DirectorySnapshot::Room room;
    room.serverId = rooms->at(i, 0);
    room.listing.partition = rooms->at(i, 1);
    net::RoomInfo& info = room.listing.room;
    info.name = rooms->at(i, 2);
    // A name held twice (a process that had lost the directory for a while) is listed once.
    if (!seen.insert({room.listing.partition, info.name}).second) continue;
    info.playerCount = std::stoi(rooms->at(i, 3));
    info.maxPlayers = std::stoi(rooms->at(i, 4));
    info.isOpen = rooms->at(i, 5) == "t";
    info.isVisible = rooms->at(i, 6) == "t";
    info.hasSecret = rooms->at(i, 7) == "t";
    size_t length = 0;
    // In text form a bytea column arrives escaped, for example \x0102 for the two bytes 1 and 2.
    // The unescaped copy is allocated by libpq and has to go back through PQfreemem. Properties
    // that cannot be decoded leave the room listed without them.
    unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(rooms->result, i, 8)), &length);
    if (bytes) {
      auto props = net::DecodeTable(std::span<const uint8_t>(bytes, length), net::WireLimits{});
      if (props) info.customProperties = std::move(*props);
      PQfreemem(bytes);
    }
    snapshot->rooms.push_back(std::move(room));
  }
  std::lock_guard lock(mutex_);
  snapshot_ = std::move(snapshot);
}

void PgDirectory::Answer(std::vector<Claim>& claims, std::vector<Lookup>& lookups) {
  std::vector<DirectoryAnswer> answers;
  for (const Claim& claim : claims) {
    // The statement returns a row only if the claim was inserted or took over an expired one. A
    // name already held is thus a normal answer, with ok true and claimed false. The expiry frees
    // the name again if the process ends before it lists the room.
    auto result = connection_->Run(kClaim, {claim.partition, claim.name, claim.serverId, std::to_string(options_.claimSeconds),
                                            std::to_string(options_.serverTimeout)});
    DirectoryAnswer answer;
    answer.request = claim.request;
    answer.ok = true;
    answer.claimed = result->rows() > 0;
    answers.push_back(std::move(answer));
  }
  claims.clear();
  if (!lookups.empty()) {
    // Every lookup waiting is answered by one query.
    std::vector<std::string> ids;
    // An id asked for in several lookups may appear repeatedly; the query tests membership only,
    // so that adds no rows.
    for (const Lookup& lookup : lookups) ids.insert(ids.end(), lookup.userIds.begin(), lookup.userIds.end());
    auto result = connection_->Run(kFriends, {TextArray(ids), std::to_string(options_.serverTimeout)});
    std::map<std::string, std::string> found;  // user id -> listed room ("" when in none)
    for (int i = 0; i < result->rows(); ++i) {
      // A user can have a row at several processes, and the first room name that is not empty is
      // kept: rows with "" and then "Arena" give "Arena".
      std::string& room = found[result->at(i, 0)];
      if (room.empty()) room = result->at(i, 1);
    }
    for (const Lookup& lookup : lookups) {
      DirectoryAnswer answer;
      answer.request = lookup.request;
      answer.ok = true;
      for (const std::string& id : lookup.userIds) {
        // An empty id counts as not found without being looked up. The friends come back in the
        // order in which they were asked for, including those with no row.
        auto it = id.empty() ? found.end() : found.find(id);
        answer.friends.push_back({id, it != found.end(), it != found.end() ? it->second : std::string()});
      }
      answers.push_back(std::move(answer));
    }
    lookups.clear();
  }
  // The answers are collected first and posted together, so the mutex is held for the move alone
  // and not during the queries.
  std::lock_guard lock(mutex_);
  for (auto& answer : answers) answers_.push_back(std::move(answer));
}

// Turns the requests still in the two lists into answers with ok false and the error text, then
// empties the lists so that none is answered a second time. With both lists empty it does nothing,
// so the worker can call it after a failure without checking.
void PgDirectory::FailRequests(std::vector<Claim>& claims, std::vector<Lookup>& lookups, const std::string& error) {
  std::lock_guard lock(mutex_);
  for (const Claim& claim : claims) answers_.push_back({claim.request, false, error, {}, false});
  for (const Lookup& lookup : lookups) answers_.push_back({lookup.request, false, error, {}, false});
  claims.clear();
  lookups.clear();
}

}  // namespace room
