// What the backend leaves on disk: database files readable by their owner only, expired sessions
// deleted; and the game version it serves, which the real client must accept.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "accounts/protocol/protocol.h"
#include "accounts/protocol/replies.h"
#include "backend/secrets.h"
#include "backend/storage.h"
#include "backend_process.h"

namespace backend_test {
namespace {

using namespace std::chrono_literals;

// Each test gets its own folder with a random name, so databases of parallel or earlier runs
// cannot mix. The tests look at the files from outside, next to a running backend process or an
// open storage.
class DataAtRest : public testing::Test {
 protected:
  void SetUp() override {
    // Has to come before RandomToken, which the next line uses for the folder's name.
    ASSERT_TRUE(backend::InitSecrets());
    folder_ = std::filesystem::temp_directory_path() / ("vxfps-at-rest-" + backend::RandomToken(6));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Returns nothing when either step fails. On success the database holds one account and one
  // session, which is the count that ExpiredSessionsAreDeleted begins with.
  static std::optional<account_protocol::SignInReply> RegisterAndSignIn(int port) {
    httplib::Client client("127.0.0.1", port);
    const char* form = "application/x-www-form-urlencoded";
    auto registered = client.Post("/vx_Register.php", RegistrationForm("ann", "pw123", kProcessSecret), form);
    if (!registered || registered->body != "success") return std::nullopt;
    auto signIn = client.Post("/vx_Login.php", "name=ann&password=pw123", form);
    return signIn ? account_protocol::ParseSignInReply(signIn->body) : std::nullopt;
  }

  // The permission bits of each of the database's files that exists.
  std::map<std::string, unsigned> Modes(const std::filesystem::path& db) const {
    std::map<std::string, unsigned> modes;
    for (const char* suffix : {"", "-wal", "-shm"}) {
      struct stat info {};
      // A file that does not exist is left out of the map, so comparing with kOwnerOnly also
      // demands that all three files are there. The mask drops the file type and keeps the nine
      // permission bits.
      if (stat((db.string() + suffix).c_str(), &info) == 0) modes[suffix] = info.st_mode & 0777;
    }
    return modes;
  }

  std::filesystem::path folder_;
};

const std::map<std::string, unsigned> kOwnerOnly = {{"", 0600}, {"-wal", 0600}, {"-shm", 0600}};

TEST_F(DataAtRest, DatabaseFilesAreTheOwnersAlone) {
  // Under this mask a file created in the usual way would get mode 0644, so 0600 can only come
  // from the backend's own doing. The child process inherits the mask, and the end of the test
  // restores it.
  const mode_t saved = umask(022);
  {
    BackendProcess process(folder_ / "new", {});
    ASSERT_TRUE(process.started()) << process.Output();
    ASSERT_TRUE(RegisterAndSignIn(process.port()));
    // Read while the process is running, because SQLite normally deletes the -wal and -shm files
    // when the last connection closes.
    EXPECT_EQ(Modes(folder_ / "new" / "backend.db"), kOwnerOnly);
  }
  // In-process, as the client's embedded backend opens it.
  {
    auto storage = backend::Storage::Open((folder_ / "embedded.db").string());
    // A write makes sure that there is something in the write-ahead log before the modes are read.
    storage->QueueMail({"a@b.c", "s", "b"}, 1);
    EXPECT_EQ(Modes(folder_ / "embedded.db"), kOwnerOnly);
  }
  // A database that an earlier version left readable by everyone is closed on start.
  for (const char* suffix : {"", "-wal", "-shm"}) chmod((folder_ / ("embedded.db" + std::string(suffix))).c_str(), 0644);
  {
    // The --db argument points this process at the file made above and not at a new one in its own
    // folder.
    BackendProcess process(folder_ / "old", {"--db", (folder_ / "embedded.db").string()});
    ASSERT_TRUE(process.started()) << process.Output();
    EXPECT_EQ(Modes(folder_ / "embedded.db"), kOwnerOnly);
    EXPECT_NE(process.Output().find("readable and writable by its owner only"), std::string::npos) << process.Output();
  }
  umask(saved);
}

TEST_F(DataAtRest, ExpiredSessionsAreDeleted) {
  std::string settingsFolder = (folder_ / "settings").string();
  std::filesystem::create_directories(settingsFolder);
  // A session ends after 2 seconds and pruning runs every second, so the row should be gone after
  // about 3. The loop below allows 60 waits of 100 ms, or 6 seconds.
  auto settings = BackendProcess::WriteSettings(settingsFolder, R"("SessionSeconds": 2, "Http": {"PruneSeconds": 1})");
  BackendProcess process(folder_, {"--settings", settings.string()});
  ASSERT_TRUE(process.started()) << process.Output();
  ASSERT_TRUE(RegisterAndSignIn(process.port()));
  // Counts through a separate read-only connection, so the check cannot change the backend's data.
  // If opening or preparing fails, the step yields no row and the result is -1, which matches
  // neither expected count.
  auto sessions = [&] {
    sqlite3* db = nullptr;
    sqlite3_open_v2((folder_ / "backend.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM sessions", -1, &statement, nullptr);
    int count = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return count;
  };
  // Must be read before the two seconds are over, or the session may already have been deleted.
  EXPECT_EQ(sessions(), 1);
  for (int i = 0; i < 60 && sessions() != 0; ++i) std::this_thread::sleep_for(100ms);
  EXPECT_EQ(sessions(), 0);
  EXPECT_NE(process.Output().find("deleted 1 expired sessions"), std::string::npos) << process.Output();
}

// Sessions, activation and reset keys are stored as the SHA-256 of the token in lower-case hex:
// tokens handed out before a restart, by any build, must still be found.
TEST_F(DataAtRest, TokensAreStoredAsTheirSha256InLowerCaseHex) {
  // The last text has 56 bytes. With the padding byte and the 8-byte length that makes 65, one
  // more than a 64-byte block holds, so it covers a digest over two blocks.
  const std::pair<const char*, const char*> kCases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (auto [token, digest] : kCases) EXPECT_EQ(backend::TokenHash(token), digest) << "token '" << token << "'";
}

// The client program's output and exit code for `vxfps guest` against the backend.
std::pair<int, std::string> RunClientAsGuest(const std::filesystem::path& home, int port) {
  // HOME and the emptied XDG_DATA_HOME keep the client away from the data of the user running the
  // tests. Input from /dev/null keeps a prompt from waiting forever, and 2>&1 puts error messages
  // into the output that is checked.
  std::string command = "HOME='" + home.string() + "' XDG_DATA_HOME= VXFPS_BACKEND_SECRET=" + kProcessSecret + " '" +
                        VXFPS_BINARY_DIR + "/bin/vxfps' guest --backend http://127.0.0.1:" + std::to_string(port) +
                        "/ 2>&1 </dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[512];
  while (size_t got = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
  // pclose gives a wait status, not an exit code, so it has to be unpacked; -1 stands for an end
  // other than a normal exit.
  int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST_F(DataAtRest, TheClientAcceptsTheDefaultGameVersionAndARefusalNamesBoth) {
  std::string served;
  {
    BackendProcess process(folder_ / "default", {});
    ASSERT_TRUE(process.started()) << process.Output();
    httplib::Client client("127.0.0.1", process.port());
    auto init = client.Get("/vx_Init.php");
    ASSERT_TRUE(init);
    served = account_protocol::Split(init->body, '|').at(1);
    auto [code, output] = RunClientAsGuest(folder_ / "home", process.port());
    EXPECT_EQ(code, 0) << output;
    EXPECT_NE(output.find("Playing as a guest."), std::string::npos) << output;
  }
  BackendProcess process(folder_ / "pinned", {"--game-version", "0.9"});
  ASSERT_TRUE(process.started()) << process.Output();
  auto [code, output] = RunClientAsGuest(folder_ / "home", process.port());
  EXPECT_NE(code, 0);
  EXPECT_NE(output.find("this game is version " + served + " but the backend at http://127.0.0.1:" +
                        std::to_string(process.port()) + "/ serves version 0.9"),
            std::string::npos)
      << output;
}

}  // namespace
}  // namespace backend_test
