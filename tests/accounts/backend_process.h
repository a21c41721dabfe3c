// The real vxfps-backend program on a loopback port over a fresh database (SQLite, or a schema
// of the PostgreSQL server named by VXFPS_TEST_PG_URL), and a device whose account settings
// point at it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backend/storage.h"
#include "backend/backend_fixture.h"
#include "platform/engine/device.h"

namespace accounts_test {

using backend_test::StorageKind;
inline constexpr const char* kSecret = "client-test-secret";

class BackendClientTest : public testing::TestWithParam<StorageKind> {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Steps the device (0.05 s a frame) until the condition holds; false after 30 s of real time.
  bool StepUntil(const std::function<bool()>& condition);
  void StepSeconds(float seconds);
  // The last e-mail queued to the address.
  std::string LastMailTo(const std::string& address);
  // Ends the backend program at once (SIGKILL), as a crash or a pulled cable would.
  void KillBackend();
  // The first text in the mail after `marker`, up to the end of its line.
  static std::string After(const std::string& mail, const std::string& marker);
  // Stops the program (SIGTERM) and starts it again over the same database, on a new port.
  void RestartBackend();
  // Runs the program with these arguments (after the --db of the test's database) to its end;
  // its exit code, with what it printed on stdout and stderr in `output`.
  int RunProgram(const std::vector<std::string>& arguments, std::string& output);
  // Writes a settings file: the shipped one with these keys changed; returns its path.
  std::string WriteSettings(const std::string& jsonObjectOfChanges);
  int backendPort() const;
  const std::string& databaseUrl() const;

  std::string backendUrl_;  // http://127.0.0.1:PORT (https with TLS)
  std::vector<std::string> extraArguments_;  // more options for the program, set before SetUp
  std::unique_ptr<backend::Storage> storage_;
  std::unique_ptr<engine::Device> device_;
  std::unique_ptr<engine::DeviceScope> scope_;

 private:
  void StartBackend();
  std::unique_ptr<backend_test::TestDatabase> database_;
  std::filesystem::path folder_;
  int pid_ = -1;
};

std::string StorageName(const testing::TestParamInfo<StorageKind>& info);

}  // namespace accounts_test
