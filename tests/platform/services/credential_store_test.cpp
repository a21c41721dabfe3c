// The credential store keeps secrets sealed on disk, readable only by the user, and survives a
// restart of the device; a sealed file that no longer opens is set aside, not trusted.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/services/credential_store.h"

namespace {

// Each test works in a folder named after the process and the test, so parallel runs do not share
// files. It is cleared before the test as well as after, in case an earlier run ended without its
// TearDown.
class CredentialStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("vxfps-credentials-" + std::to_string(getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Every call opens the same folder, so destroying one device and making another plays the part
  // of a restart.
  std::unique_ptr<engine::Device> NewDevice() {
    engine::DeviceOptions options;
    options.storageDir = folder_;
    return std::make_unique<engine::Device>(options);
  }
  // Keeps only the permission bits. If stat fails, info stays zeroed and the result is 0, which
  // cannot pass for 0600.
  static unsigned Mode(const std::filesystem::path& path) {
    struct stat info{};
    stat(path.c_str(), &info);
    return info.st_mode & 0777;
  }
  static std::string Contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::filesystem::path folder_;
};

TEST_F(CredentialStoreTest, SecretsSurviveARestartSealedAndPrivate) {
  // The byte \xff occurs nowhere in valid UTF-8, so a store that treated secrets as text could not
  // return this one unchanged.
  const std::string password = "p\xc3\xa4ss|word\xff";  // any bytes, not only UTF-8
  {
    // The block ends the first device before the second opens the folder, so the values read later
    // must come from disk.
    auto device = NewDevice();
    engine::DeviceScope scope(*device);
    auto& store = services::CredentialStore::Current();
    ASSERT_TRUE(store.Store("login.remember.bool", password));
    ASSERT_TRUE(store.Store("other", "x"));
    ASSERT_TRUE(store.Remove("other"));
    EXPECT_EQ(Mode(store.sealedPath()), 0600u);
    EXPECT_EQ(Mode(store.keyPath()), 0600u);
    // Looks for a plain ASCII piece from the middle of the password, which would show up if the
    // bytes were written as they are.
    EXPECT_EQ(Contents(store.sealedPath()).find("ss|word"), std::string::npos) << "sealed, not in the clear";
  }
  auto device = NewDevice();
  engine::DeviceScope scope(*device);
  auto& store = services::CredentialStore::Current();
  EXPECT_EQ(store.Retrieve("login.remember.bool"), password);
  EXPECT_EQ(store.Retrieve("other"), std::nullopt);
  EXPECT_EQ(store.Retrieve("never stored"), std::nullopt);
}

TEST_F(CredentialStoreTest, AFileThatDoesNotOpenWithTheKeyIsSetAside) {
  {
    auto device = NewDevice();
    engine::DeviceScope scope(*device);
    services::CredentialStore::Current().Store("login.remember.bool", "secret1");
  }
  // The key goes while no device is alive, so the next one finds a sealed file but not the key
  // that sealed it.
  std::filesystem::remove(folder_ / "credentials.key");  // another installation's key from now on
  auto device = NewDevice();
  engine::DeviceScope scope(*device);
  auto& store = services::CredentialStore::Current();
  EXPECT_EQ(store.Retrieve("login.remember.bool"), std::nullopt);
  EXPECT_TRUE(device->log().Contains("set aside", engine::LogLevel::Warning));
  // The old file is kept under another name, and the store carries on empty and accepts new
  // secrets.
  EXPECT_TRUE(std::filesystem::exists(folder_ / "credentials.sealed.unreadable"));
  EXPECT_TRUE(store.Store("login.remember.bool", "secret2"));
  EXPECT_EQ(store.Retrieve("login.remember.bool"), "secret2");
}

TEST_F(CredentialStoreTest, WithoutAStorageDirSecretsStayInMemory) {
  // Default options name no storage folder, which is why sealedPath is empty below.
  engine::Device device;
  engine::DeviceScope scope(device);
  auto& store = services::CredentialStore::Current();
  EXPECT_TRUE(store.Store("login.remember.bool", "secret1"));
  EXPECT_EQ(store.Retrieve("login.remember.bool"), "secret1");
  EXPECT_TRUE(store.sealedPath().empty());
}

}  // namespace
