// scripts/cluster: the service on loopback is started, listed and stopped, with its keys kept
// from other users and nothing left running or on disk after the stop.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <sstream>

#include "accounts/protocol/protocol.h"
#include "accounts/protocol/replies.h"

namespace {

// Each test runs the cluster script as a shell command and judges it from outside: by exit code,
// merged output, the files in the test's folder and the state of the processes. A start leaves
// cluster.env with the addresses and a processes file with the pids, which the helpers read back
// to talk to the backends and to watch processes end. The fixture picks a fresh folder name for
// each test, and the script is left to create the folder. ExpectStopEndsEverything comes last in
// the tests that start a cluster, since it expects the folder, with the secrets and pids in it, to
// be gone.
const std::string kScript = std::string(VXFPS_DATA_DIR) + "/../scripts/cluster";
const std::string kBin = std::string(VXFPS_BINARY_DIR) + "/bin";

// exitCode stays -1 when the shell could not be started, and is also -1 when it did not end by a
// normal exit, so it never equals a code the tests expect.
struct Outcome {
  int exitCode = -1;
  std::string output;  // standard output and error
};

// The arguments reach the shell unquoted: one string with spaces becomes several arguments, so
// "stop DIR" works as written and a path in it must hold no spaces.
Outcome Cluster(const std::string& arguments) {
  Outcome outcome;
  FILE* pipe = popen(("VXFPS_BIN=" + kBin + " " + kScript + " " + arguments + " 2>&1").c_str(), "r");
  if (!pipe) return outcome;
  char buffer[4096];
  // Reads to end of file before pclose. The end comes only when every holder of the pipe's write
  // end has closed it, so a background process that kept the script's output open would hold up
  // this loop.
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) outcome.output.append(buffer, got);
  int status = pclose(pipe);
  // pclose gives a wait status, not the exit code, and WEXITSTATUS has a meaning only after
  // WIFEXITED.
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

bool PostgresInstalled() {
  std::error_code ignored;
  // With the error_code overload a missing directory is an empty range instead of an exception, so
  // the answer is simply false.
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ignored))
    if (std::filesystem::exists(entry.path() / "bin/initdb")) return true;
  return false;
}

// Asks the built program itself, by looking for the option in its help text; its exit status plays
// no part. Tests that need the lobby and room processes skip when it is absent.
bool RoomServerHasDirectory() {
  FILE* pipe = popen((kBin + "/vxfps-room --help 2>&1").c_str(), "r");
  if (!pipe) return false;
  std::string help;
  char buffer[4096];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) help.append(buffer, got);
  pclose(pipe);
  return help.find("--directory") != std::string::npos;
}

// NAME=VALUE lines of the cluster's file.
std::map<std::string, std::string> ReadEnvFile(const std::filesystem::path& path) {
  // Splits at the first '=', so A=b=c gives A the value b=c. Lines without '=' are dropped, a
  // repeated name keeps its last value, and a missing file gives an empty map.
  std::map<std::string, std::string> values;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (auto at = line.find('='); at != std::string::npos) values[line.substr(0, at)] = line.substr(at + 1);
  return values;
}

// The pids of the cluster's processes (DIR/processes: "NAME PID" lines).
std::vector<pid_t> Pids(const std::filesystem::path& dir) {
  std::vector<pid_t> pids;
  std::ifstream in(dir / "processes");
  std::string name;
  // Keeps the order of the file, which the lost-process test relies on when it picks a pid by
  // index. Reading stops at the first pair that does not parse.
  for (pid_t pid; in >> name >> pid;) pids.push_back(pid);
  return pids;
}

// Running, and not a zombie left for a parent that does not reap it.
bool Alive(pid_t pid) {
  // The stat entry disappears once a process has ended and been reaped, so a failed read means not
  // alive.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) return false;
  // The name in parentheses may itself hold spaces or parentheses, so the state is found from the
  // last ')'. In "42 (a b) Z 1" that is position 7, and the state letter is at 9.
  return line.substr(line.rfind(')') + 2, 1) != "Z";
}

// The line break is dropped, so a secret or password comes back bare. A missing file gives an
// empty string.
std::string FirstLine(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

class ClusterScript : public testing::Test {
 protected:
  // A skip here keeps the test body from running. The folder is only named, not created, because
  // the usage test needs a stop on a folder that does not exist yet.
  void SetUp() override {
    if (!PostgresInstalled()) GTEST_SKIP() << "needs a PostgreSQL server (package postgresql)";
    dir_ = std::filesystem::temp_directory_path() / ("vxfps-cluster-test-" + std::to_string(std::random_device{}()));
  }
  // Catches tests that left early on a failed ASSERT with a cluster still running. After a good
  // stop cluster.env is gone and nothing happens here.
  void TearDown() override {
    if (std::filesystem::exists(dir_ / "cluster.env")) Cluster("stop " + dir_.string());
  }
  // The backends answer, and an account made on one signs in on the other.
  void ExpectBackendsShareAccounts(const std::string& first, const std::string& second) {
    const std::string secret = FirstLine(dir_ / "backend-secret");
    auto client = [](const std::string& url) {
      std::smatch match;
      EXPECT_TRUE(std::regex_match(url, match, std::regex(R"(http://([0-9.]+):(\d+)/)"))) << url;
      return std::make_unique<httplib::Client>(match[1].str(), std::stoi(match[2]));
    };
    auto one = client(first), two = client(second);
    auto init = one->Get("/vx_Init.php");
    // A failed ASSERT returns from this helper only, so the calling test still goes on to stop the
    // cluster.
    ASSERT_TRUE(init);
    EXPECT_EQ(init->status, 200);
    // The hash covers name and password joined, "ann" + "secret1", together with the secret the
    // cluster wrote to its folder.
    httplib::Params registration{{"name", "ann"}, {"nick", "Ann"}, {"password", "secret1"}, {"kills", "0"},
                                 {"deaths", "0"}, {"score", "0"}, {"coins", "0"}, {"email", "none"},
                                 {"multiemail", "0"}, {"emailVerification", "1"}, {"uIP", "x"},
                                 {"hash", account_protocol::RequestDigest("annsecret1", secret)}};
    auto registered = one->Post("/vx_Register.php", registration);
    ASSERT_TRUE(registered);
    EXPECT_EQ(registered->body, "success");
    // The account was posted to the first backend only, so this sign-in can succeed only if the
    // second one sees the same accounts.
    auto signedIn = two->Post("/vx_Login.php", httplib::Params{{"name", "ann"}, {"password", "secret1"},
                                                                {"hash", account_protocol::RequestDigest("annsecret1", secret)}});
    ASSERT_TRUE(signedIn);
    EXPECT_TRUE(account_protocol::ParseSignInReply(signedIn->body)) << signedIn->body;
  }
  // Stops the cluster: every process ends and the folder goes.
  void ExpectStopEndsEverything() {
    // The pids have to be read before the stop, because the file that lists them goes with the
    // folder.
    auto pids = Pids(dir_);
    auto stop = Cluster("stop " + dir_.string());
    EXPECT_EQ(stop.exitCode, 0) << stop.output;
    // There is no waiting here: the stop command may return only when the processes have already
    // ended.
    for (pid_t pid : pids) EXPECT_FALSE(Alive(pid)) << pid;
    EXPECT_FALSE(std::filesystem::exists(dir_));
  }

  std::filesystem::path dir_;
};

// Exit code 2 stands for a command line that is wrong in itself, 1 for a well-formed command that
// cannot be carried out on the given folder.
TEST_F(ClusterScript, UsageErrorsAndHelp) {
  auto help = Cluster("--help");
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.output.find("scripts/cluster start DIR"), std::string::npos);
  EXPECT_EQ(Cluster("").exitCode, 2);
  EXPECT_EQ(Cluster("launch " + dir_.string()).exitCode, 2);
  EXPECT_EQ(Cluster("start").exitCode, 2);
  auto stopNothing = Cluster("stop " + dir_.string());
  EXPECT_EQ(stopNothing.exitCode, 1);
  EXPECT_NE(stopNothing.output.find("no cluster in"), std::string::npos);
  // A folder that holds something else is neither used nor removed.
  std::filesystem::create_directories(dir_);
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // script runs.
  std::ofstream(dir_ / "notes.txt") << "mine";
  EXPECT_EQ(Cluster("start " + dir_.string()).exitCode, 1);
  EXPECT_EQ(Cluster("stop " + dir_.string()).exitCode, 1);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "notes.txt"));
  // TearDown acts only on a folder with cluster.env, so this one must be removed by hand.
  std::filesystem::remove_all(dir_);
}

TEST_F(ClusterScript, TheBackendsOnOneDatabaseStartServeAndStop) {
  auto start = Cluster("start " + dir_.string() + " --backends-only");
  ASSERT_EQ(start.exitCode, 0) << start.output;
  auto env = ReadEnvFile(dir_ / "cluster.env");
  // Checked with count first, since operator[] would add an empty value for a missing name.
  ASSERT_TRUE(env.count("VXFPS_CLUSTER_BACKEND1") && env.count("VXFPS_CLUSTER_BACKEND2")) << start.output;
  EXPECT_NE(env["VXFPS_CLUSTER_BACKEND1"], env["VXFPS_CLUSTER_BACKEND2"]);
  EXPECT_NE(start.output.find("vxfps client --backend " + env["VXFPS_CLUSTER_BACKEND1"]), std::string::npos)
      << start.output;
  for (const char* key : {"backend-secret", "room-ticket.key", "redirect.key", "postgres-password", "pgpass"}) {
    struct stat info {};
    ASSERT_EQ(stat((dir_ / key).c_str(), &info), 0) << key;
    // The mask drops the file type bits: a regular file with mode 0100600 leaves 0600, readable
    // and writable by its owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << key;
  }
  EXPECT_EQ(start.output.find(FirstLine(dir_ / "postgres-password")), std::string::npos) << "the password is not shown";
  auto status = Cluster("status " + dir_.string());
  EXPECT_EQ(status.exitCode, 0) << status.output;
  EXPECT_TRUE(std::regex_search(status.output, std::regex("postgresql +[0-9]+ +running"))) << status.output;
  EXPECT_TRUE(std::regex_search(status.output, std::regex("backend2 +[0-9]+ +running"))) << status.output;
  // The refused start must also leave the running cluster untouched, as the next steps still use
  // it.
  EXPECT_EQ(Cluster("start " + dir_.string() + " --backends-only").exitCode, 1) << "a second start in the folder";
  ExpectBackendsShareAccounts(env["VXFPS_CLUSTER_BACKEND1"], env["VXFPS_CLUSTER_BACKEND2"]);
  ExpectStopEndsEverything();
}

TEST_F(ClusterScript, TheWholeClusterStartsListsALostProcessAndStops) {
  if (!RoomServerHasDirectory()) GTEST_SKIP() << "vxfps-room has no --directory option in this build";
  auto start = Cluster("start " + dir_.string());
  ASSERT_EQ(start.exitCode, 0) << start.output;
  auto env = ReadEnvFile(dir_ / "cluster.env");
  for (const char* name : {"LOBBY", "ROOM1", "ROOM2", "ROOM3"})
    EXPECT_TRUE(std::regex_match(env["VXFPS_CLUSTER_" + std::string(name)], std::regex(R"(127\.0\.0\.1:\d+)"))) << name;
  EXPECT_NE(start.output.find("vxfps client --server " + env["VXFPS_CLUSTER_LOBBY"] + " --backend "),
            std::string::npos)
      << start.output;
  auto status = Cluster("status " + dir_.string());
  EXPECT_EQ(status.exitCode, 0) << status.output;
  const std::regex running(" running ");
  // Counts the matches of " running " in the listing. The number is one more than the six entries
  // expected in the processes file below.
  EXPECT_EQ(std::distance(std::sregex_iterator(status.output.begin(), status.output.end(), running),
                          std::sregex_iterator()),
            7)
      << status.output;
  ExpectBackendsShareAccounts(env["VXFPS_CLUSTER_BACKEND1"], env["VXFPS_CLUSTER_BACKEND2"]);
  // A room process lost: the listing shows it stopped, and the stop still ends the rest.
  auto pids = Pids(dir_);
  // Guards the index on the next line; the check for room1 further down shows that entry 3 is that
  // process.
  ASSERT_EQ(pids.size(), 6u);
  kill(pids[3], SIGKILL);
  // SIGKILL takes effect a moment later, so the status is polled until it stops being 0, for at
  // most 100 pauses of 20 ms, 2 s plus the script's own time.
  for (int i = 0; i < 100 && Cluster("status " + dir_.string()).exitCode == 0; ++i) usleep(20'000);
  // The loop throws its outputs away, so the listing is taken once more for the checks.
  status = Cluster("status " + dir_.string());
  EXPECT_EQ(status.exitCode, 1);
  EXPECT_TRUE(std::regex_search(status.output, std::regex("room1 +[0-9]+ +stopped"))) << status.output;
  ExpectStopEndsEverything();
}

// Two players who start at the same moment and ask for one room by name meet in it: the first
// makes it on a room process, the second, refused the name while the room is on its way into the
// directory, sees it in the list a moment later and joins it.
TEST_F(ClusterScript, TwoClientsAskingForOneRoomAtOnceMeetInItBehindTheLobbyFront) {
  if (!RoomServerHasDirectory()) GTEST_SKIP() << "vxfps-room has no --directory option in this build";
  auto start = Cluster("start " + dir_.string());
  ASSERT_EQ(start.exitCode, 0) << start.output;
  auto env = ReadEnvFile(dir_ / "cluster.env");
  const std::string command = "VXFPS_BACKEND_SECRET_FILE=" + (dir_ / "backend-secret").string() + " " + kBin +
                              "/vxfps client --server " + env["VXFPS_CLUSTER_LOBBY"] + " --backend " +
                              env["VXFPS_CLUSTER_BACKEND1"] + " --room Duel --time 10 --no-bots 2>&1";
  // popen does not wait for its command, so both clients are running before either output is read.
  // They differ only in nickname and seed.
  FILE* first = popen((command + " --nickname One --seed 1").c_str(), "r");
  FILE* second = popen((command + " --nickname Two --seed 2").c_str(), "r");
  ASSERT_TRUE(first && second);
  std::string outputs;
  for (FILE* pipe : {first, second}) {
    std::string output;
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_NE(output.find("done: 1 match played"), std::string::npos) << output;
    outputs += output;
  }
  // The outputs are searched together because either client may be the one that creates the room.
  EXPECT_NE(outputs.find("room: created Duel 1"), std::string::npos) << outputs;
  EXPECT_NE(outputs.find("room: joined Duel 1"), std::string::npos) << outputs;
  ExpectStopEndsEverything();
}

}  // namespace
