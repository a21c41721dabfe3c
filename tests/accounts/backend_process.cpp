/*
 * Runs the real backend as a child process for each test and gives the test a simulated device
 * that talks to it. SetUp works in a fixed order: database, temporary folder with the secret,
 * device, child process, and last the client settings, which need the address the child prints.
 * Tests then drive the device with StepUntil and StepSeconds and look into the same database
 * through storage_. Stopping or restarting the program leaves database and folder in place;
 * TearDown removes them after the process has ended.
 */
#include "accounts/backend_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <nlohmann/json.hpp>
#include <thread>

#include "accounts/login_pro_database.h"
#include "backend/secrets.h"
#include "match/game_data.h"
#include "support/child_process.h"

namespace accounts_test {

std::string StorageName(const testing::TestParamInfo<StorageKind>& info) { return backend_test::StorageName(info); }

void BackendClientTest::KillBackend() {
  // kill() with 0 or -1 would signal the whole process group or every process it may reach. So
  // pid_ is -1 whenever no child runs, and it is reset once waitpid has released the number.
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

void BackendClientTest::SetUp() {
  ASSERT_TRUE(backend::InitSecrets());
  database_ = backend_test::TestDatabase::Create(GetParam());
  if (!database_) GTEST_SKIP() << "PostgreSQL cases need VXFPS_TEST_PG_URL (scripts/test sets it)";
  folder_ = std::filesystem::temp_directory_path() / ("vxfps-accounts-" + backend::RandomToken(6));
  std::filesystem::create_directories(folder_);
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // child reads it.
  std::ofstream(folder_ / "secret") << kSecret << "\n";

  engine::DeviceOptions options;
  options.storageDir = folder_ / "device";
  device_ = std::make_unique<engine::Device>(options);
  scope_ = std::make_unique<engine::DeviceScope>(*device_);
  // StartBackend uses the game data without a check of its own.
  ASSERT_TRUE(vx_GameData::Instance());
  StartBackend();
  // A failed ASSERT inside StartBackend returns only from there.
  if (HasFatalFailure()) return;
  storage_ = backend::Storage::Open(database_->url());

  vx_LoginProDataBase::UseSecret(kSecret);
  vx_LoginProDataBase* settings = vx_LoginProDataBase::Instance();
  ASSERT_TRUE(settings);
  settings->PhpHostPath = backendUrl_ + "/";
}

void BackendClientTest::StartBackend() {
  vx_GameData* game = vx_GameData::Instance();
  std::string program = std::string(VXFPS_BINARY_DIR) + "/bin/vxfps-backend";
  // Port 0 lets the system pick a free port, which is then read from the line the program prints.
  std::vector<std::string> arguments{program, "--port", "0", "--db", database_->url(), "--secret-file",
                                     (folder_ / "secret").string(), "--game-version", game->GameVersion(),
                                     "--password-cost", "minimum", "--log-level", "warning"};
  arguments.insert(arguments.end(), extraArguments_.begin(), extraArguments_.end());
  const testsupport::Child child = testsupport::StartChild(std::move(arguments));
  ASSERT_GT(child.pid, 0) << "cannot start " << program;
  // Stored before the checks below, so TearDown stops the child even if its first line is not the
  // expected one.
  pid_ = child.pid;
  FILE* in = fdopen(child.output, "r");
  char line[256] = {};
  // Waits for the program's first line. If it ends without printing one, fgets returns null and
  // the assertion below fails.
  bool read = fgets(line, sizeof line, in) != nullptr;
  fclose(in);
  std::cmatch match;
  ASSERT_TRUE(read && std::regex_search(line, match, std::regex(R"(listening on (https?://[0-9.]+:\d+))"))) << line;
  backendUrl_ = match[1];
}

void BackendClientTest::RestartBackend() {
  ASSERT_GT(pid_, 0);
  kill(pid_, SIGTERM);
  int status = 0;
  // Waits for the old program to end, so two of them never work on the database together.
  waitpid(pid_, &status, 0);
  pid_ = -1;
  StartBackend();
  if (vx_LoginProDataBase* settings = vx_LoginProDataBase::Instance()) settings->PhpHostPath = backendUrl_ + "/";
}

int BackendClientTest::RunProgram(const std::vector<std::string>& arguments, std::string& output) {
  std::string command = std::string(VXFPS_BINARY_DIR) + "/bin/vxfps-backend";
  for (const std::string& argument : arguments) command += " '" + argument + "'";
  command += " --db '" + database_->url() + "' 2>&1";
  output.clear();
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char buffer[4096];
  while (size_t read = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, read);
  int status = pclose(pipe);
  // -1 stands for both a failed popen and an end that was not a normal exit.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string BackendClientTest::WriteSettings(const std::string& jsonObjectOfChanges) {
  std::ifstream shipped(std::string(VXFPS_DATA_DIR) + "/backend/backend.json");
  nlohmann::json settings = nlohmann::json::parse(shipped);
  // update() replaces whole top-level keys: an object given here takes the place of the shipped
  // one and is not merged into it.
  settings.update(nlohmann::json::parse(jsonObjectOfChanges));
  std::filesystem::path path = folder_ / ("settings-" + backend::RandomToken(4) + ".json");
  std::ofstream(path) << settings.dump(2);
  return path.string();
}

int BackendClientTest::backendPort() const { return std::stoi(backendUrl_.substr(backendUrl_.rfind(':') + 1)); }

const std::string& BackendClientTest::databaseUrl() const { return database_->url(); }

void BackendClientTest::TearDown() {
  // Also runs after a skipped or half-finished SetUp, so each step copes with what was never
  // created. The scope refers to the device and goes first.
  scope_.reset();
  device_.reset();
  storage_.reset();
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  database_.reset();
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

bool BackendClientTest::StepUntil(const std::function<bool()>& condition) {
  // The limit is real time because the backend is a real process. Game time runs much faster: with
  // 200 µs of sleep per 0.05 s frame, up to 250 game seconds pass in one real second.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    device_->Step(0.05f);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

void BackendClientTest::StepSeconds(float seconds) {
  // Whole frames only: 0.12 s takes three. Nothing sleeps here, so the backend gets little real
  // time to answer.
  for (float t = 0; t < seconds; t += 0.05f) device_->Step(0.05f);
}

std::string BackendClientTest::LastMailTo(const std::string& address) {
  std::string body;
  for (const auto& mail : storage_->Outbox())
    if (mail.recipient == address) body = mail.body;
  return body;
}

std::string BackendClientTest::After(const std::string& mail, const std::string& marker) {
  auto start = mail.find(marker);
  if (start == std::string::npos) return {};
  start += marker.size();
  // Without a line end, find gives npos and substr simply runs to the end of the mail.
  return mail.substr(start, mail.find('\n', start) - start);
}

}  // namespace accounts_test
