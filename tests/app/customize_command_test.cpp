// `vxfps customize` as a person runs it: choices stored in the device storage that a match
// reads, options by name or number, a locked camo refused until its unlock key is set, an
// unreadable stored choice shown as such and replaced, and the exit codes of bad options.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "economy/customizer_data.h"
#include "platform/engine/device.h"
#include "platform/engine/prefs.h"
#include "support/child_process.h"

namespace {

// Runs the built vxfps program in a child process on a data folder of the test's own, then opens
// the same folder in this process as a device to see what was stored. Customize and OnDevice take
// turns on that folder: the child has ended before a device is opened, and blocks that write call
// PlayerPrefs::Save so that the next child finds their values. A child that does not exit normally
// gives status -1, which matches no expected code.
struct Outcome {
  int status = -1;
  std::string output;  // standard output and error
};

class CustomizeCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid keeps test processes running at the same time apart. Tests within one process share
    // the name, so the folder is removed both before and after each; it is not created here.
    dir = std::filesystem::path(::testing::TempDir()) / ("customize-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Wraps the given words: {"show"} runs as vxfps customize show --data-dir DIR. An empty list
  // still gets the data folder.
  Outcome Customize(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {std::string(VXFPS_BINARY_DIR) + "/bin/vxfps", "customize"});
    arguments.insert(arguments.end(), {"--data-dir", dir.string()});
    testsupport::Child child = testsupport::StartChild(arguments, true);
    Outcome run;
    char buffer[4096];
    // Reads until the child closes its output and only then waits for it; waiting first could hang
    // on a child blocked by a full pipe.
    for (ssize_t n; (n = read(child.output, buffer, sizeof buffer)) > 0;) run.output.append(buffer, n);
    close(child.output);
    int status = 0;
    waitpid(child.pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }
  // The device as a match sees it.
  template <class F>
  auto OnDevice(F f) {
    // A new device is made for each call and destroyed on return, so the values seen come from the
    // folder and not from an earlier call.
    engine::Device device(engine::DeviceOptions{"phone", 1, VXFPS_DATA_DIR, dir});
    engine::DeviceScope scope(device);
    return f();
  }

  std::filesystem::path dir;
};

TEST_F(CustomizeCommand, ShowingMakesNoStorageAndListsTheDefaults) {
  Outcome show = Customize({"show"});
  EXPECT_EQ(show.status, 0);
  EXPECT_NE(show.output.find("M4A1\n  Suppressor: No suppressor"), std::string::npos) << show.output;
  EXPECT_NE(show.output.find("Desert Eagle"), std::string::npos);
  // Holds only because SetUp leaves the folder uncreated, which makes any write by `show` visible.
  EXPECT_FALSE(std::filesystem::exists(dir));
}

TEST_F(CustomizeCommand, SetStoresTheChoiceAMatchReads) {
  // Mixes the accepted forms: names in any letter case and a number for the magazine.
  Outcome set = Customize({"set", "ak-47", "--suppressor", "Suppressor", "--magazine", "1", "--sight", "red DOT"});
  ASSERT_EQ(set.status, 0) << set.output;
  EXPECT_NE(set.output.find("Magazine: Extended magazine"), std::string::npos) << set.output;
  // The ids stand in the order suppressor, sight, foregrip, magazine, camo, with 0 as the default
  // of a slot.
  EXPECT_EQ(OnDevice([] { return vx_CustomizerData::LoadAttachmentsForWeapon("AK-47"); }), (AttachmentIds{1, 1, 0, 1, 0}));
  // The name is stored as the weapon list spells it, not as typed.
  EXPECT_EQ(OnDevice([] { return engine::PlayerPrefs::GetString("cmz.cweapon"); }), "AK-47");
  // Slots not named keep their choice.
  ASSERT_EQ(Customize({"set", "AK-47", "--foregrip", "2"}).status, 0);
  EXPECT_EQ(OnDevice([] { return vx_CustomizerData::LoadAttachmentsForWeapon("AK-47"); }), (AttachmentIds{1, 1, 2, 1, 0}));
}

TEST_F(CustomizeCommand, ALockedCamoIsRefusedUntilItIsUnlocked) {
  // The suppressor alone would be accepted. Paired with a locked camo it must not be stored
  // either: the command is carried out whole or not at all.
  Outcome refused = Customize({"set", "M4A1", "--camo", "Desert", "--suppressor", "1"});
  EXPECT_EQ(refused.status, 3);
  EXPECT_NE(refused.output.find("the camo Desert of M4A1 is locked"), std::string::npos) << refused.output;
  EXPECT_EQ(OnDevice([] { return engine::PlayerPrefs::HasKey("cmz.att.M4A1"); }), false);  // nothing stored
  OnDevice([] {
    // Camo 2 is Desert, as the listing below shows.
    vx_CustomizerData::UnlockCamo("M4A1", 2);
    engine::PlayerPrefs::Save();
    return 0;
  });
  EXPECT_NE(Customize({"show", "M4A1"}).output.find("2 Desert,"), std::string::npos);
  ASSERT_EQ(Customize({"set", "M4A1", "--camo", "desert"}).status, 0);
  EXPECT_EQ(OnDevice([] { return vx_CustomizerData::LoadAttachmentsForWeapon("M4A1"); }), (AttachmentIds{0, 0, 0, 0, 2}));
}

TEST_F(CustomizeCommand, AnUnreadableStoredChoiceIsShownAndReplaced) {
  OnDevice([] {
    // The second id is not a number, which makes the whole stored text unreadable.
    engine::PlayerPrefs::SetString("cmz.att.AWP", "1,x");
    engine::PlayerPrefs::Save();
    return 0;
  });
  Outcome show = Customize({"show", "AWP"});
  EXPECT_EQ(show.status, 0);
  EXPECT_NE(show.output.find("AWP  (the stored choice is unreadable: the defaults are used)"), std::string::npos)
      << show.output;
  ASSERT_EQ(Customize({"set", "AWP", "--sight", "1"}).status, 0);
  // The sight is set on top of the defaults: the readable 1 at the start of the old text is not
  // kept as a suppressor.
  EXPECT_EQ(OnDevice([] { return vx_CustomizerData::LoadAttachmentsForWeapon("AWP"); }), (AttachmentIds{0, 1, 0, 0, 0}));
}

TEST_F(CustomizeCommand, BadOptionsExitWithTwo) {
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  };
  // The cases cover an unknown weapon, unknown names, a number past the end, a negative number,
  // which must be taken as the camo's value and not as another option, and missing words.
  const Case cases[] = {
      {{"set", "Knife"}, "no customizable weapon \"Knife\""},
      {{"set", "AK-47", "--sight", "laser"}, "AK-47 has no sight \"laser\""},
      {{"set", "AK-47", "--magazine", "7"}, "AK-47 has no magazine \"7\""},
      {{"set", "AK-47", "--camo", "-1"}, "AK-47 has no camo \"-1\""},
      {{"show", "Nothing"}, "no customizable weapon"},
      {{"set"}, "weapon is required"},
      {{}, "A subcommand is required"},
  };
  for (const Case& c : cases) {
    Outcome run = Customize(c.arguments);
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
  }
}

}  // namespace
