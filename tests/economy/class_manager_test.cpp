/*
 * Checks how the class manager moves the chosen class, the kit and the weapon ids between a key
 * store and its own fields, and how it hands them to a match. Most tests put raw values into an
 * in-memory store, call GetID, SaveClass or DeleteKeys, and then look at the fields or at the
 * store. SetUpClasses is run against a small fake gun manager, which shows the loadouts and the
 * order of the equipment. The last test goes through the shared instance and the device
 * preferences instead, and has to write the preferences before it asks for the instance.
 */
#include "economy/class_manager.h"

#include <gtest/gtest.h>

#include "platform/engine/prefs.h"

#include <map>
#include <string>
#include <vector>

namespace {

// Key store over a plain map. The map is public so that a test can plant a raw value, or compare
// the whole content and so notice a key too many.
class TestStore final : public vx_IntKeyStore {
 public:
  bool HasKey(const std::string& key) const override { return values.count(key) != 0; }
  int GetInt(const std::string& key, int fallback) const override {
    auto it = values.find(key);
    return it == values.end() ? fallback : it->second;
  }
  void SetInt(const std::string& key, int value) override { values[key] = value; }
  void DeleteKey(const std::string& key) override { values.erase(key); }
  std::map<std::string, int> values;
};

// The order of the members matters: the scope needs the device, and the manager keeps reading from
// the store it is given, so each must be built before, and destroyed after, its user.
class ClassManagerTest : public ::testing::Test {
 protected:
  engine::Device device;
  engine::DeviceScope scope{device};
  TestStore store;
  vx_ClassManager manager{store};
};

// The spellings are part of the stored format. Correcting "Enginner" or "Secundary", or trimming
// the blank after "Support", would make existing saved choices unreadable.
TEST_F(ClassManagerTest, KeysAreSpelledAsStored) {
  const std::vector<std::string> expected = {
      "PrimaryIDAssault",  "SecundaryIDAssault",  "KnifeIDAssault",  "GrenadeIDAssault",
      "PrimaryIDEnginner", "SecundaryIDEnginner", "KnifeIDEnginner", "GrenadeIDEnginner",
      "PrimaryIDSupport ", "SecundaryIDSupport ", "KnifeIDSupport ", "GrenadeIDSupport ",
      "PrimaryIDRecon",    "SecundaryIDRecon",    "KnifeIDRecon",    "GrenadeIDRecon"};
  EXPECT_EQ(std::vector<std::string>(vx_ClassManager::kWeaponKeys.begin(), vx_ClassManager::kWeaponKeys.end()),
            expected);
  // 9 characters of "PrimaryID", 7 of "Support" and the trailing blank make 17; a trimmed key
  // would have 16.
  EXPECT_EQ(std::string(vx_ClassManager::kWeaponKeys[8]).size(), 17u);
}

TEST_F(ClassManagerTest, FreshInstallGivesAssaultAndTheDefaults) {
  // Starts from Recon so that Assault below can only be the work of GetID. The changed default
  // shows that a missing key falls back to the field's current value, not to a constant.
  manager.m_Class = PlayerClass::Recon;
  manager.DefaulPrimaryRecon = 9;
  manager.GetID();
  EXPECT_EQ(manager.m_Class, PlayerClass::Assault);
  EXPECT_EQ(manager.ClassKit, 0);
  EXPECT_EQ(manager.PrimaryRecon, 9);
  EXPECT_EQ(manager.SecundaryAssault, 1);
  EXPECT_EQ(manager.KnifeSupport, 2);
  EXPECT_EQ(manager.GrenadeEnginner, 3);
}

// Fixes the numbers behind ClassID: stored saves depend on them, whatever the order of the enum.
// StoredClassValue is the way back, so Engineer has to give 1 again.
TEST_F(ClassManagerTest, StoredClassHasItsOwnOrder) {
  const std::pair<int, PlayerClass> cases[] = {{0, PlayerClass::Assault},
                                               {1, PlayerClass::Engineer},
                                               {2, PlayerClass::Support},
                                               {3, PlayerClass::Recon}};
  for (auto [stored, expected] : cases) {
    store.values["ClassID"] = stored;
    manager.GetID();
    EXPECT_EQ(manager.m_Class, expected) << stored;
  }
  // An unknown value leaves the class as it was.
  manager.m_Class = PlayerClass::Support;
  store.values["ClassID"] = 7;
  manager.GetID();
  EXPECT_EQ(manager.m_Class, PlayerClass::Support);
  EXPECT_EQ(vx_ClassManager::StoredClassValue(PlayerClass::Engineer), 1);
}

// The near-miss key is ignored and the field gets its default of 0; once the key with the blank
// exists, the same call reads 12.
TEST_F(ClassManagerTest, SupportKeyWithoutTheBlankIsNotRead) {
  store.values["PrimaryIDSupport"] = 12;
  store.values["class.kit.id"] = 2;
  manager.GetID();
  EXPECT_EQ(manager.PrimarySupport, 0);
  EXPECT_EQ(manager.ClassKit, 2);
  store.values["PrimaryIDSupport "] = 12;
  manager.GetID();
  EXPECT_EQ(manager.PrimarySupport, 12);
}

TEST_F(ClassManagerTest, SaveWritesTheSixteenIdsAndDeleteRemovesThem) {
  manager.PrimaryRecon = 7;
  manager.GrenadeSupport = 5;
  manager.SaveClass();
  // Four classes with four slots each give 16. The store was empty, so the count also shows that
  // SaveClass writes neither ClassID nor the kit.
  EXPECT_EQ(store.values.size(), 16u);
  EXPECT_EQ(store.values.at("PrimaryIDRecon"), 7);
  EXPECT_EQ(store.values.at("GrenadeIDSupport "), 5);
  EXPECT_TRUE(device.log().Contains("Class saved!"));
  store.values["ClassID"] = 3;
  store.values["class.kit.id"] = 1;
  manager.DeleteKeys();
  // The class and the kit survive the deletion; only the weapon ids go.
  EXPECT_EQ(store.values, (std::map<std::string, int>{{"ClassID", 3}, {"class.kit.id", 1}}));
  EXPECT_TRUE(device.log().Contains("Keys Cleaned!"));
}

struct FakeGun {
  int GunID;
};

// Has the gun list, the four loadouts, the equipment and the lookup that SetUpClasses works with.
struct FakeGunManager {
  std::vector<FakeGun> AllGuns;
  PlayerClassLoadOut m_AssaultClass, m_EngineerClass, m_ReconClass, m_SupportClass;
  std::vector<FakeGun*> PlayerEquip;
  // Returns a pointer into AllGuns, so the list must not grow while PlayerEquip is in use. An
  // unknown id gives null, which ends up as the empty entry checked below.
  FakeGun* GetGunOnListById(int id) {
    for (auto& g : AllGuns)
      if (g.GunID == id) return &g;
    return nullptr;
  }
};

// The equipment order is primary, secondary, grenade, knife, here 6, 5, 8, 4. The Recon loadout is
// filled as well although Support is played, and it keeps the id 42 even though no gun has it.
TEST_F(ClassManagerTest, HandsTheMatchClassLoadoutWithGrenadeThenKnife) {
  FakeGunManager gm;
  for (int id = 0; id < 10; ++id) gm.AllGuns.push_back({id});
  manager.PrimarySupport = 6;
  manager.SecundarySupport = 5;
  manager.KnifeSupport = 4;
  manager.GrenadeSupport = 8;
  manager.PrimaryRecon = 42;  // no such gun: an empty entry
  manager.SetUpClasses(gm, PlayerClass::Support);
  ASSERT_EQ(gm.PlayerEquip.size(), 4u);
  EXPECT_EQ(gm.PlayerEquip[0]->GunID, 6);
  EXPECT_EQ(gm.PlayerEquip[1]->GunID, 5);
  EXPECT_EQ(gm.PlayerEquip[2]->GunID, 8);
  EXPECT_EQ(gm.PlayerEquip[3]->GunID, 4);
  EXPECT_EQ(gm.m_SupportClass.Special, 8);
  EXPECT_EQ(gm.m_ReconClass.primary, 42);
  // A second call replaces the equipment instead of adding to it: entry 0 is now Recon's missing
  // gun.
  manager.SetUpClasses(gm, PlayerClass::Recon);
  EXPECT_EQ(gm.PlayerEquip[0], nullptr);
}

}  // namespace

namespace {

TEST(ClassManagerInstance, LoadsFromTheDevicePreferences) {
  engine::Device device;
  engine::DeviceScope scope(device);
  // Written before Instance is called, because the test never calls GetID itself and expects the
  // values to be loaded already.
  engine::PlayerPrefs::SetInt("ClassID", 3);
  engine::PlayerPrefs::SetInt("KnifeIDRecon", 6);
  vx_ClassManager& manager = vx_ClassManager::Instance();
  EXPECT_EQ(manager.m_Class, PlayerClass::Recon);
  EXPECT_EQ(manager.KnifeRecon, 6);
  manager.PrimaryAssault = 4;
  manager.SaveClass();
  EXPECT_EQ(engine::PlayerPrefs::GetInt("PrimaryIDAssault"), 4);
}

}  // namespace
