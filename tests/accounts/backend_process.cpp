#include "accounts/backend_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <thread>

#include "accounts/login_pro_database.h"
#include "backend/secrets.h"
#include "match/game_data.h"

namespace accounts_test {

std::string StorageName(const testing::TestParamInfo<StorageKind>& info) { return backend_test::StorageName(info); }

void BackendClientTest::KillBackend() {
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
  std::ofstream(folder_ / "secret") << kSecret << "\n";

  engine::DeviceOptions options;
  options.storageDir = folder_ / "device";
  device_ = std::make_unique<engine::Device>(options);
  scope_ = std::make_unique<engine::DeviceScope>(*device_);
  vx_GameData* game = vx_GameData::Instance();
  ASSERT_TRUE(game);

  int out[2];
  ASSERT_EQ(pipe(out), 0);
  std::string program = std::string(VXFPS_BINARY_DIR) + "/bin/vxfps-backend";
  std::vector<std::string> arguments{program, "--port", "0", "--db", database_->url(), "--secret-file",
                                     (folder_ / "secret").string(), "--game-version", game->GameVersion(),
                                     "--password-cost", "minimum", "--log-level", "warning"};
  arguments.insert(arguments.end(), extraArguments_.begin(), extraArguments_.end());
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  FILE* in = fdopen(out[0], "r");
  char line[256] = {};
  bool read = fgets(line, sizeof line, in) != nullptr;
  fclose(in);
  std::cmatch match;
  ASSERT_TRUE(read && std::regex_search(line, match, std::regex(R"(listening on (https?://[0-9.]+:\d+))"))) << line;
  backendUrl_ = match[1];
  storage_ = backend::Storage::Open(database_->url());

  vx_LoginProDataBase::UseSecret(kSecret);
  vx_LoginProDataBase* settings = vx_LoginProDataBase::Instance();
  ASSERT_TRUE(settings);
  settings->PhpHostPath = backendUrl_ + "/";
}

void BackendClientTest::TearDown() {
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
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    device_->Step(0.05f);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

void BackendClientTest::StepSeconds(float seconds) {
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
  return mail.substr(start, mail.find('\n', start) - start);
}

}  // namespace accounts_test
