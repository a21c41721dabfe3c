// A room service spread over several processes: redirect tickets, the directory in PostgreSQL
// (its writer and reader), and real vxfps-room processes (a lobby front and three room
// processes) on loopback with clients following redirects.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <libpq-fe.h>

#include <atomic>
#include <set>

#include "platform/net/room_tables.h"
#include "room/pg_directory.h"
#include "room_process.h"

namespace {

using namespace std::chrono_literals;
using net::ErrorCode;

// ---------------------------------------------------------------- redirect tickets

TEST(RedirectTicket, IsGoodOnlyWithItsKeyUntilItExpires) {
  // Both signing and checking take the time as a number, so expiry is tested with no sleeping: the
  // ticket made here ends at 1,800,000,030 and is checked at 1,800,000,000.
  const int64_t now = 1'800'000'000;
  // The room name has a space, a dot and a newline on purpose. Dots also separate the fields of a
  // ticket, so a name copied in as it stands could not be told from the fields around it.
  const room::RedirectTicket made{"alice", "Room with. dots\nand lines", false, now + 30};
  const std::string ticket = room::SignRedirectTicket("key", made);
  std::string reason;
  auto checked = room::CheckRedirectTicket("key", ticket, now, reason);
  ASSERT_TRUE(checked) << reason;
  EXPECT_EQ(checked->userId, "alice");
  EXPECT_EQ(checked->room, made.room);
  EXPECT_FALSE(checked->guest);

  // The guest flag has to survive the round trip too, since the first ticket only shows that it
  // stays false.
  auto guest = room::CheckRedirectTicket("key", room::SignRedirectTicket("key", {"guest-1-ab", "r", true, now + 5}), now, reason);
  ASSERT_TRUE(guest) << reason;
  EXPECT_TRUE(guest->guest);

  // Any change to what the ticket says breaks its signature.
  auto swap = [&](const std::string& from, const std::string& to) {
    // The text to replace must occur in the ticket: otherwise find gives npos and replace throws,
    // so a wrong pattern ends the test instead of leaving the ticket unchanged.
    std::string changed = ticket;
    changed.replace(changed.find(from), from.size(), to);
    return changed;
  };
  // The tag ".s." stands between the user and the room, and ".g." takes its place for a guest. The
  // room follows in hex, two digits a byte, so the eight characters taken after the tag cover
  // "Room", and "41414141" would put "AAAA" there.
  const std::string sTag = ".s.", roomHex = ticket.substr(ticket.find(sTag) + 3, 8);
  // Each row gives the key, the ticket and the time of one check, with a piece of the reason it
  // must produce. The "expired" row checks at exactly now + 30, so a ticket is already refused in
  // the second it names as its expiry.
  const struct {
    const char* what;
    std::string key, ticket;
    int64_t at;
    const char* reason;
  } refused[] = {
      {"another key", "other key", ticket, now, "signature"},
      {"no key", "", ticket, now, "signature"},
      {"another user", "key", swap(".alice", ".bob"), now, "signature"},
      {"another room", "key", swap(roomHex, "41414141"), now, "signature"},
      {"made a guest", "key", swap(sTag, ".g."), now, "signature"},
      {"a later expiry", "key", swap(std::to_string(now + 30), std::to_string(now + 3000)), now, "signature"},
      {"expired", "key", ticket, now + 30, "expired"},
      {"a sign-in ticket", "key", room::SignTicket("key", "alice", now + 30), now, "unreadable"},
      {"garbage", "key", "12.zz.q.zz.", now, "unreadable"},
      {"empty", "key", "", now, "unreadable"},
  };
  for (const auto& c : refused) {
    // Cleared each time, so that the text left by the row before cannot satisfy the search below.
    reason.clear();
    EXPECT_FALSE(room::CheckRedirectTicket(c.key, c.ticket, c.at, reason)) << c.what;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
  }
  // And a redirect ticket is no sign-in ticket.
  EXPECT_FALSE(room::CheckTicket("key", ticket, now, reason));
}

// ---------------------------------------------------------------- the test database

// A schema of its own on the test PostgreSQL; null without VXFPS_TEST_PG_URL.
class TestSchema {
 public:
  // Null means that the variable is unset or empty, and the fixture then skips its cases.
  // Otherwise the schema is created here and dropped by the destructor, so it lives exactly as
  // long as the returned object.
  static std::unique_ptr<TestSchema> Create() {
    const char* admin = std::getenv("VXFPS_TEST_PG_URL");
    if (!admin || !*admin) return nullptr;
    static std::atomic<int> serial{0};
    // Plain new, because the constructor is private and std::make_unique could not reach it.
    auto schema = std::unique_ptr<TestSchema>(new TestSchema);
    schema->admin_ = admin;
    // The process id keeps test programs that run at the same time apart, and the serial keeps
    // apart the schemas made within one program.
    schema->name_ = "directory_test_" + std::to_string(getpid()) + "_" + std::to_string(++serial);
    schema->Run(schema->admin_, "CREATE SCHEMA " + schema->name_);
    // Adds a libpq option to the URL, after "?" or, if the URL already has a query, after "&". The
    // "%3D" is an escaped "=", so the server receives -csearch_path=NAME, and unqualified table
    // names resolve to this schema on every connection opened with url(). This needs the URL form
    // of a connection string, not the "key=value" form.
    schema->url_ = schema->admin_ + (schema->admin_.find('?') == std::string::npos ? "?" : "&") +
                   "options=-csearch_path%3D" + schema->name_;
    return schema;
  }
  // The fixture owns the schema, so this runs after the test body has ended and the directories
  // declared in it are gone. CASCADE takes the tables along with the schema.
  ~TestSchema() { Run(admin_, "DROP SCHEMA " + name_ + " CASCADE"); }
  const std::string& url() const { return url_; }
  // Runs a statement in the schema; the first value of its first row, if any.
  std::string Sql(const std::string& sql) { return Run(url_, sql); }

 private:
  TestSchema() = default;
  // Opens a connection of its own for each call, so it shares no session state with the
  // directories under test. A failure is reported through EXPECT and gives an empty string, and
  // the test goes on.
  static std::string Run(const std::string& url, const std::string& sql) {
    PGconn* conn = PQconnectdb(url.c_str());
    EXPECT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
    // Several statements in one string run as a single transaction unless they say otherwise, and
    // the result is that of the last one. The case that inserts a dead process with its rows
    // relies on this.
    PGresult* result = PQexec(conn, sql.c_str());
    const auto status = PQresultStatus(result);
    EXPECT_TRUE(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) << sql << ": " << PQresultErrorMessage(result);
    // The value is copied into a string here because PQclear frees the memory that PQgetvalue
    // points to.
    std::string value = status == PGRES_TUPLES_OK && PQntuples(result) ? PQgetvalue(result, 0, 0) : "";
    PQclear(result);
    PQfinish(conn);
    return value;
  }
  std::string admin_, name_, url_;
};

// Polls every 5 ms until the condition holds or the time is up. The last call after the loop
// catches a condition that came true during the final sleep.
bool Eventually(const std::function<bool()>& condition, double seconds = 5) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return condition();
}

// Short intervals keep the cases quick, yet a live process still has room for about five
// heartbeats (0.1 s) within the timeout (0.5 s), so one late beat does not make it look dead.
room::PgDirectoryOptions Options(const std::string& url, const std::string& id, bool lobbyFront) {
  room::PgDirectoryOptions options;
  options.url = url;
  options.serverId = id;
  options.address = "127.0.0.1:" + std::to_string(lobbyFront ? 1000 : 2000);
  options.lobbyFront = lobbyFront;
  options.heartbeat = 0.1;
  options.serverTimeout = 0.5;
  options.publishInterval = 0.02;
  options.refreshInterval = 0.05;
  // Lower levels are the graver ones, so this prints warnings and worse. The id is captured by
  // value because the callback outlives this call.
  options.log = [id](room::LogLevel level, const std::string& line) {
    if (level <= room::LogLevel::Warning) std::cerr << id << ": " << line << std::endl;
  };
  return options;
}

// Waits for the answer to one request.
std::optional<room::DirectoryAnswer> AnswerTo(room::Directory& directory, uint64_t request) {
  // Answers to other requests that arrive in the same batch are dropped here, so a test must not
  // have two requests open on one directory and wait for them in turn. Stays empty if no answer
  // comes within Eventually's five seconds.
  std::optional<room::DirectoryAnswer> found;
  Eventually([&] {
    for (auto& answer : directory.TakeAnswers()) {
      if (answer.request == request) found = std::move(answer);
    }
    return found.has_value();
  });
  return found;
}

// This fixture takes the plain name Directory, which is why the cases write room::Directory in
// full for the interface.
class Directory : public testing::Test {
 protected:
  // A skip in SetUp keeps the test body from running, so the bodies use schema_ without checking
  // it for null.
  void SetUp() override {
    schema_ = TestSchema::Create();
    if (!schema_) GTEST_SKIP() << "the directory's cases need VXFPS_TEST_PG_URL (scripts/test sets it)";
  }
  // Null stands both for "no snapshot yet" and for "no such room", which lets callers poll with it
  // from the start. Only the name is compared; partition and process are for the caller to check.
  const room::DirectorySnapshot::Room* Listed(room::Directory& front, const std::string& name) {
    auto snapshot = front.Snapshot();
    if (!snapshot) return nullptr;
    for (const auto& room : snapshot->rooms) {
      if (room.listing.room.name == name) return &room;
    }
    return nullptr;
  }
  std::unique_ptr<TestSchema> schema_;
};

TEST_F(Directory, ListingsAndPresenceOfAProcessReachTheLobbyFrontAndLeaveWithIt) {
  // The two directories meet only in the database: what "process" publishes can reach "front"
  // through the tables alone.
  room::PgDirectory process(Options(schema_->url(), "room-a", false));
  room::PgDirectory front(Options(schema_->url(), "front", true));
  net::RoomInfo info;
  info.name = "arena";
  info.playerCount = 2;
  info.maxPlayers = 8;
  info.hasSecret = true;
  // One text and one number, so that the comparison further down shows that the types survive
  // storage and not just the printed values.
  info.customProperties.Set("map", net::Value(std::string("docks")));
  info.customProperties.Set("mode", net::Value(int32_t{3}));
  process.PublishListing("eu/1.0", "arena", info);
  net::RoomInfo hidden = info;
  hidden.name = "hidden";
  hidden.isVisible = false;
  process.PublishListing("eu/1.0", "hidden", hidden);
  process.PublishPresence("alice", room::Directory::Presence{"eu/1.0", "arena"});
  process.PublishPresence("carol", room::Directory::Presence{"eu/1.0", "hidden"});
  process.PublishLoad(2, 2);

  // Publishing and refreshing run at intervals of their own (0.02 s and 0.05 s), so the listings
  // have to be waited for.
  ASSERT_TRUE(Eventually([&] { return Listed(front, "arena") && Listed(front, "hidden"); }));
  const auto snapshot = front.Snapshot();
  const auto* arena = Listed(front, "arena");
  EXPECT_EQ(arena->serverId, "room-a");
  EXPECT_EQ(arena->listing.partition, "eu/1.0");
  EXPECT_EQ(arena->listing.room.playerCount, 2);
  EXPECT_EQ(arena->listing.room.maxPlayers, 8);
  EXPECT_TRUE(arena->listing.room.hasSecret);
  EXPECT_EQ(arena->listing.room.customProperties, info.customProperties);  // types kept
  EXPECT_FALSE(Listed(front, "hidden")->listing.room.isVisible);
  ASSERT_TRUE(snapshot->FindServer("room-a"));
  EXPECT_EQ(snapshot->FindServer("room-a")->address, "127.0.0.1:2000");
  EXPECT_TRUE(snapshot->FindServer("front")->lobbyFront);
  // The join secret has no column to be stored in.
  EXPECT_EQ(schema_->Sql("SELECT count(*) FROM information_schema.columns WHERE table_schema = current_schema() "
                         "AND column_name LIKE '%secret%' AND column_name <> 'has_secret'"),
            "0");

  // A friend in a hidden room is online, with no room named.
  front.LookUpFriends(7, {"alice", "carol", "nobody", ""});
  auto friends = AnswerTo(front, 7);
  ASSERT_TRUE(friends && friends->ok);
  // One entry comes back for each name asked, in the order asked. Unknown and empty names count
  // too, which is why the entries can be checked by index.
  ASSERT_EQ(friends->friends.size(), 4u);
  EXPECT_TRUE(friends->friends[0].isOnline);
  EXPECT_EQ(friends->friends[0].room, "arena");
  EXPECT_TRUE(friends->friends[1].isOnline);
  EXPECT_EQ(friends->friends[1].room, "");
  EXPECT_FALSE(friends->friends[2].isOnline);
  EXPECT_FALSE(friends->friends[3].isOnline);

  // Changes and removals follow.
  info.playerCount = 3;
  // Publishing under the same partition and name replaces the listing, and std::nullopt withdraws
  // it. Presence works the same way, by user.
  process.PublishListing("eu/1.0", "arena", info);
  process.PublishListing("eu/1.0", "hidden", std::nullopt);
  process.PublishPresence("carol", std::nullopt);
  EXPECT_TRUE(Eventually([&] {
    const auto* now = Listed(front, "arena");
    return now && now->listing.room.playerCount == 3 && !Listed(front, "hidden");
  }));
  EXPECT_TRUE(Eventually([&] { return schema_->Sql("SELECT count(*) FROM room_presence WHERE user_id = 'carol'") == "0"; }));

  // A process whose heartbeat stopped is ignored at once by readers, and swept with its rows.
  // Its heartbeat is past the timeout (0.5 s) but not yet past the sweep (twice that); one
  // statement string, so that no sweep comes between its rows.
  schema_->Sql("INSERT INTO room_servers (id, address, region, lobby_front, players, rooms, heartbeat) "
               "VALUES ('dead', '127.0.0.1:9', 'eu', false, 1, 1, now() - interval '0.6 seconds'); "
               "INSERT INTO room_listings (server_id, partition, name, players, max_players, open, visible, has_secret, "
               "lobby_props) VALUES ('dead', 'eu/1.0', 'ghost', 1, 8, true, true, false, ''); "
               "INSERT INTO room_presence VALUES ('dave', 'dead', 'eu/1.0', 'ghost')");
  // Dave has a presence row, but his process last beat 0.6 s ago, past the 0.5 s timeout. The row
  // alone must therefore not make him online.
  front.LookUpFriends(8, {"dave"});
  auto dave = AnswerTo(front, 8);
  ASSERT_TRUE(dave && dave->ok);
  EXPECT_FALSE(dave->friends.at(0).isOnline);
  EXPECT_FALSE(Listed(front, "ghost"));
  EXPECT_FALSE(front.Snapshot()->FindServer("dead"));
  // The sweep comes at twice the timeout, so the row should go about 0.4 s after it was inserted
  // (0.6 + 0.4 = 1.0 s), well within the five seconds allowed.
  EXPECT_TRUE(Eventually([&] { return schema_->Sql("SELECT count(*) FROM room_presence WHERE server_id = 'dead'") == "0"; }));
  // Read once without waiting: the listings must already be gone when the presence rows are.
  EXPECT_EQ(schema_->Sql("SELECT count(*) FROM room_listings WHERE server_id = 'dead'"), "0");
}

TEST_F(Directory, ANameIsClaimedOnceUntilItsRoomIsGone) {
  room::PgDirectory process(Options(schema_->url(), "room-a", false));
  room::PgDirectory front(Options(schema_->url(), "front", true));
  room::PgDirectory secondFront(Options(schema_->url(), "front-2", true));
  // The claims below name room-a as their process, so its registration has to be visible first.
  ASSERT_TRUE(Eventually([&] { return front.Snapshot() && front.Snapshot()->FindServer("room-a"); }));
  // Two fronts claim one name at once: one wins.
  front.ClaimRoom(1, "eu/1.0", "duel", "room-a");
  // Sent before the first answer is awaited, so that the two claims can really overlap.
  secondFront.ClaimRoom(2, "eu/1.0", "duel", "room-a");
  auto first = AnswerTo(front, 1), second = AnswerTo(secondFront, 2);
  ASSERT_TRUE(first && second && first->ok && second->ok);
  // Which front wins is left open. Both requests must have been carried out (ok), and exactly one
  // of them may hold the name (claimed).
  EXPECT_NE(first->claimed, second->claimed);
  // Another partition is another name.
  front.ClaimRoom(3, "us/1.0", "duel", "room-a");
  EXPECT_TRUE(AnswerTo(front, 3)->claimed);

  // The room appears: its listing holds the name from now on (the claim has served).
  net::RoomInfo info;
  info.name = "duel";
  info.maxPlayers = 2;
  process.PublishListing("eu/1.0", "duel", info);
  // Counts one partition only, because the claim in us/1.0 never gets a room and its row may still
  // be there.
  ASSERT_TRUE(Eventually([&] { return schema_->Sql("SELECT count(*) FROM room_claims WHERE partition = 'eu/1.0'") == "0"; }));
  front.ClaimRoom(4, "eu/1.0", "duel", "room-a");
  // No claim is left for the name at this point, so the refusal has to come from the listing.
  EXPECT_FALSE(AnswerTo(front, 4)->claimed);
  // Closed, the name is free again.
  process.PublishListing("eu/1.0", "duel", std::nullopt);
  // The removal is written some time after the call. Claiming before the row is gone could still
  // meet the old listing and be refused.
  ASSERT_TRUE(Eventually([&] { return schema_->Sql("SELECT count(*) FROM room_listings") == "0"; }));
  front.ClaimRoom(5, "eu/1.0", "duel", "room-a");
  EXPECT_TRUE(AnswerTo(front, 5)->claimed);
}

TEST_F(Directory, AProcessSweptWhileAwayWritesItsStateAgain) {
  room::PgDirectory process(Options(schema_->url(), "room-a", false));
  net::RoomInfo info;
  info.name = "arena";
  process.PublishListing("eu/1.0", "arena", info);
  process.PublishPresence("alice", room::Directory::Presence{"eu/1.0", "arena"});
  // Sql reports a failed statement as a test failure, so polling a table that is not there yet
  // would fail the case even if the table came a moment later.
  ASSERT_TRUE(Eventually([&] { return process.connected(); }));  // the tables exist
  ASSERT_TRUE(Eventually([&] { return schema_->Sql("SELECT count(*) FROM room_listings") == "1"; }));
  // Another process swept it (its heartbeat had been late): its next heartbeat registers it
  // again, and everything it holds is written again.
  schema_->Sql("DELETE FROM room_servers WHERE id = 'room-a'");
  // The test publishes nothing after the delete, so the rows must come from the state the
  // directory object still holds. Both counts are read in one condition, since listing and
  // presence need not return together.
  EXPECT_TRUE(Eventually([&] {
    return schema_->Sql("SELECT count(*) FROM room_listings") == "1" && schema_->Sql("SELECT count(*) FROM room_presence") == "1";
  }));
}

TEST(DirectoryDown, IsToldOnceAndRequestsFailQuickly) {
  // Declared before the directory, and so destroyed after it: the log callback holds references to
  // both and may be called from another thread.
  std::vector<std::string> lines;
  std::mutex mutex;
  // Needs no test database, hence a plain TEST: nothing is expected to listen on port 1 of
  // loopback, and connect_timeout bounds the attempt in case it hangs instead of being refused.
  room::PgDirectoryOptions options = Options("postgresql://postgres@127.0.0.1:1/none?connect_timeout=1", "room-a", true);
  options.retryInterval = 0.05;
  options.log = [&](room::LogLevel, const std::string& line) {
    std::lock_guard lock(mutex);
    lines.push_back(line);
  };
  room::PgDirectory directory(options);
  directory.LookUpFriends(1, {"alice"});
  auto answer = AnswerTo(directory, 1);
  ASSERT_TRUE(answer);
  // The request is answered with an error while the directory goes on retrying; it does not wait
  // for the database to come back.
  EXPECT_FALSE(answer->ok);
  EXPECT_NE(answer->error.find("cannot be reached"), std::string::npos) << answer->error;
  // At a retry interval of 0.05 s this leaves time for up to about six attempts, and together they
  // may log just one line.
  std::this_thread::sleep_for(300ms);  // several retries
  // Taken after the directory was made and so released before its destructor runs, which leaves
  // the callback free to take the lock during shutdown.
  std::lock_guard lock(mutex);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("room directory unreachable"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("retrying"), std::string::npos) << lines[0];
  EXPECT_FALSE(directory.Snapshot());
}

}  // namespace

namespace {

// Runs vxfps-room to its end or for at most `seconds`; its exit code (-1: still running, then
// stopped) and everything it printed.
std::pair<int, std::string> RunRoomProgram(std::vector<std::string> arguments,
                                           const std::vector<std::pair<std::string, std::string>>& environment = {},
                                           const std::string& until = "", double seconds = 10) {
  arguments.insert(arguments.begin(), std::string(VXFPS_BINARY_DIR) + "/bin/vxfps-room");
  const testsupport::Child child = testsupport::StartChild(arguments, true, environment);
  EXPECT_GE(child.pid, 0);
  std::string output;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int status = 0;
  bool exited = false;
  // Without this, a read from a child that prints nothing would block, and neither its exit nor
  // the deadline would be noticed.
  fcntl(child.output, F_SETFL, O_NONBLOCK);
  while (std::chrono::steady_clock::now() < end) {
    char buffer[512];
    const ssize_t got = read(child.output, buffer, sizeof buffer);
    if (got > 0) output.append(buffer, static_cast<size_t>(got));
    // Leaves "exited" false, so a program that has printed the awaited text is stopped below and
    // reported as -1.
    if (!until.empty() && output.find(until) != std::string::npos) break;
    // A successful waitpid reaps the child, after which its pid may belong to another process. The
    // flag keeps the code below from signalling or waiting for it again.
    if (waitpid(child.pid, &status, WNOHANG) == child.pid) {
      exited = true;
      break;
    }
    std::this_thread::sleep_for(5ms);
  }
  if (!exited) {
    kill(child.pid, SIGTERM);
    waitpid(child.pid, &status, 0);
  }
  // Picks up what was printed between the last read and the end of the program. The loop stops at
  // the end of the pipe (0) or when the pipe is empty (-1, as it does not block).
  char buffer[4096];
  ssize_t got;
  while ((got = read(child.output, buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<size_t>(got));
  close(child.output);
  // A child that was ended by a signal has no exit code, so it gives -1 as well.
  return {exited && WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(DirectorySettings, ThoseThatCannotWorkAreRefusedAtStart) {
  const std::vector<std::pair<std::string, std::string>> noKey = {{"VXFPS_REDIRECT_KEY", ""}, {"VXFPS_DIRECTORY_URL", ""}};
  const std::vector<std::pair<std::string, std::string>> key = {{"VXFPS_REDIRECT_KEY", "k"}};
  // Each row breaks one rule and meets the ones checked before it, as with a heartbeat of 2 s
  // against a timeout of 1 s. The text is searched for anywhere in the output.
  const struct {
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> environment;
    const char* says;
  } cases[] = {
      {{"--lobby-front"}, noKey, "--lobby-front needs --directory"},
      {{"--directory", "postgresql://127.0.0.1:1/x"}, noKey, "needs the key of redirect tickets"},
      {{"--directory", "postgresql://127.0.0.1:1/x", "--redirect-key-file", "/nonexistent/key"}, noKey,
       "cannot read a key from '/nonexistent/key'"},
      {{"--directory", "postgresql://127.0.0.1:1/x", "--bind", "0.0.0.0"}, key, "give --public-address"},
      {{"--directory", "postgresql://127.0.0.1:1/x", "--heartbeat", "2", "--server-timeout", "1"}, key,
       "--server-timeout must be longer than --heartbeat"},
  };
  for (const auto& c : cases) {
    auto [code, output] = RunRoomProgram(c.arguments, c.environment);
    // A program that accepted the settings would still be running after ten seconds and give -1,
    // so 2 shows that it refused them by itself.
    EXPECT_EQ(code, 2) << output;
    EXPECT_NE(output.find(c.says), std::string::npos) << output;
  }
}

TEST_F(Directory, TheProgramTakesItsUrlAndKeyFromTheEnvironment) {
  // Kept out of the command line, so that `ps` does not show them.
  auto [code, output] = RunRoomProgram({"--port", "0", "--log-level", "warning"},
                                       {{"VXFPS_DIRECTORY_URL", schema_->url()}, {"VXFPS_REDIRECT_KEY", "from-env"}},
                                       "registered in the room directory");
  // The log level is "warning", yet this [info] line and the registration line are expected: both
  // must appear whatever the level.
  EXPECT_NE(output.find("[info] vxfps-room listening on 127.0.0.1:"), std::string::npos) << output;
  EXPECT_NE(output.find("registered in the room directory as '"), std::string::npos) << output;
  EXPECT_EQ(output.find(schema_->url()), std::string::npos) << "the URL is not logged";
}

}  // namespace
