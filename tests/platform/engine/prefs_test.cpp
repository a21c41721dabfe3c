/*
 * Checks that PlayerPrefs values are held in memory by the current device, written to prefs.json
 * at certain moments and read back by a later device. A restart is played by building a second
 * Device on the same directory and making it current with its own DeviceScope. Damage is played by
 * placing bad content at the file's path before a device is built. The error count in the device's
 * log then tells whether the problem was reported, and how often.
 */
#include "platform/engine/prefs.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/engine/device.h"
#include "temp_dir.h"

using namespace engine;

namespace {

class Prefs : public ::testing::Test {
 protected:
  // Every device built from these options uses the same directory, so the second one in a test
  // finds what the first one wrote.
  DeviceOptions Options() const {
    DeviceOptions options;
    options.name = "phone";
    options.storageDir = dir.path();
    return options;
  }
  std::filesystem::path File() const { return dir.path() / "prefs.json"; }
  void WriteFile(const std::string& text) const { std::ofstream(File()) << text; }
  // Collects the files that were moved out of the way, recognised by ".corrupt-" in their name;
  // prefs.json itself never matches.
  std::vector<std::filesystem::path> Aside() const {
    std::vector<std::filesystem::path> out;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      if (entry.path().filename().string().find(".corrupt-") != std::string::npos) out.push_back(entry.path());
    return out;
  }
  TempDir dir;
};

// The inner block neither steps a frame nor calls Save, so the values must reach the disk by the
// time the first device is destroyed at its end.
TEST_F(Prefs, ValuesSurviveARestartWithTheirTypes) {
  {
    Device device(Options());
    DeviceScope scope(device);
    PlayerPrefs::SetInt("kest.settings.quality", 2);
    PlayerPrefs::SetFloat("kest.settings.volume", 0.35f);
    PlayerPrefs::SetString("kest.game.username", "Ann \"the\" 1st/\xC3\xA9");
    PlayerPrefs::SetInt("gone", 1);
    PlayerPrefs::DeleteKey("gone");
  }
  Device device(Options());
  DeviceScope scope(device);
  EXPECT_EQ(PlayerPrefs::GetInt("kest.settings.quality", 3), 2);
  EXPECT_EQ(PlayerPrefs::GetFloat("kest.settings.volume", 1.0f), 0.35f);
  EXPECT_EQ(PlayerPrefs::GetString("kest.game.username"), "Ann \"the\" 1st/\xC3\xA9");
  EXPECT_FALSE(PlayerPrefs::HasKey("gone"));
  // A getter of another type answers its default; setting with another type replaces the value.
  EXPECT_EQ(PlayerPrefs::GetInt("kest.settings.volume", 7), 7);
  // The key held the int 2 until now. Getting the default 3 back shows that the string replaced it
  // instead of being stored beside it.
  PlayerPrefs::SetString("kest.settings.quality", "high");
  EXPECT_EQ(PlayerPrefs::GetInt("kest.settings.quality", 3), 3);
  EXPECT_EQ(device.log().Count(LogLevel::Error), 0u);
}

TEST_F(Prefs, ChangesReachTheFileAtTheEndOfTheFrame) {
  Device device(Options());
  DeviceScope scope(device);
  PlayerPrefs::SetInt("NOAD", 1);
  EXPECT_FALSE(std::filesystem::exists(File())) << "nothing is written before the frame ends";
  device.Step(0.02f);
  ASSERT_TRUE(std::filesystem::exists(File()));
  // A second device reading the same storage (a restart after a crash) sees the change.
  Device restarted(Options());
  // The first device is still alive here, so the value can only have come from the file written by
  // Step, not from a write at destruction. This scope makes the new device current for the read
  // below.
  DeviceScope restartedScope(restarted);
  EXPECT_EQ(PlayerPrefs::GetInt("NOAD"), 1);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "prefs.json.tmp"));
}

TEST_F(Prefs, CorruptFileIsReportedOnceKeptAsideAndLaterSavesWork) {
  // JSON cut off in the middle of a value, as an interrupted write would leave it.
  const std::string garbage = "{\"format\":1,\"values\":{\"a\":{\"int\":";
  WriteFile(garbage);
  {
    Device device(Options());
    DeviceScope scope(device);
    EXPECT_EQ(PlayerPrefs::GetInt("a", 5), 5) << "defaults are used";
    EXPECT_EQ(PlayerPrefs::GetInt("b", 6), 6);
    // Two reads came before this, yet there is one error: the file is reported once, not once per
    // lookup.
    EXPECT_EQ(device.log().Count(LogLevel::Error), 1u);
    EXPECT_TRUE(device.log().Contains("prefs.json", LogLevel::Error));
    PlayerPrefs::SetInt("b", 2);
    PlayerPrefs::Save();
  }
  const auto aside = Aside();
  ASSERT_EQ(aside.size(), 1u);
  std::ifstream kept(aside[0]);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), garbage) << "kept for inspection, unchanged";

  Device device(Options());
  DeviceScope scope(device);
  EXPECT_EQ(PlayerPrefs::GetInt("b"), 2) << "the save after the corrupt file is not lost";
  EXPECT_EQ(device.log().Count(LogLevel::Error), 0u);
}

TEST_F(Prefs, EverySetAsideFileIsKept) {
  // Three different ways to be wrong: no JSON at all, JSON that is not an object, and the right
  // outline with a string where an int belongs. Each round puts a new bad prefs.json in place, so
  // three copies must have gathered by the end.
  for (const char* bad : {"not json", "[1,2,3]", "{\"format\":1,\"values\":{\"k\":{\"int\":\"x\"}}}"}) {
    WriteFile(bad);
    Device device(Options());
    DeviceScope scope(device);
    EXPECT_FALSE(PlayerPrefs::HasKey("k")) << bad;
    EXPECT_EQ(device.log().Count(LogLevel::Error), 1u) << bad;
  }
  EXPECT_EQ(Aside().size(), 3u) << "no earlier copy is overwritten";
}

TEST_F(Prefs, UnreadableFileFallsBackToDefaults) {
  std::filesystem::create_directories(File());  // a directory where the file should be
  Device device(Options());
  DeviceScope scope(device);
  EXPECT_EQ(PlayerPrefs::GetString("k", "default"), "default");
  EXPECT_EQ(device.log().Count(LogLevel::Error), 1u);
  PlayerPrefs::SetString("k", "v");
  // Saving has to work even though a directory occupies the file's path; the second device proves
  // it by reading the value while the first is still alive.
  PlayerPrefs::Save();
  Device restarted(Options());
  DeviceScope restartedScope(restarted);
  EXPECT_EQ(PlayerPrefs::GetString("k"), "v");
}

// A device with default options has an empty store path. The value set after DeleteAll must still
// survive the end of a frame, where a device with storage would write its file.
TEST(PrefsWithoutStorage, KeepValuesInMemoryOnly) {
  Device device;
  DeviceScope scope(device);
  PlayerPrefs::SetInt("x", 1);
  PlayerPrefs::DeleteAll();
  EXPECT_FALSE(PlayerPrefs::HasKey("x"));
  PlayerPrefs::SetInt("x", 2);
  device.Step(0.02f);
  EXPECT_EQ(PlayerPrefs::GetInt("x"), 2);
  EXPECT_TRUE(PlayerPrefs::Store().path().empty());
}

}  // namespace
