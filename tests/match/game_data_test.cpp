// The game catalogue: the shipped asset, loading (synchronous, asynchronous, bad files), weapon
// lookups, staff names and passwords, the role tag, the version and device-local coins.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include <nlohmann/json.hpp>

#include "match/game_data.h"
#include "match/game_texts.h"
#include "platform/engine/application.h"
#include "platform/engine/game_object.h"
#include "platform/engine/prefs.h"

namespace {

// An empty path keeps the data folder that DeviceOptions starts with. The device is built directly
// in the caller's variable, so it is neither copied nor moved.
engine::Device MakeDevice(const std::filesystem::path& dataDir = {}) {
  engine::DeviceOptions options;
  if (!dataDir.empty()) options.dataDir = dataDir;
  return engine::Device(options);
}

// A data folder of its own holding one GameData.json.
class DataFolder {
 public:
  explicit DataFolder(const std::string& json) {
    // Named after the running test so that tests do not overwrite each other's file. The object
    // must therefore be created inside a test: outside one, current_test_info returns null.
    dir_ = std::filesystem::path(VXFPS_BINARY_DIR) / "test-data" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(dir_);
    // The directory has to exist first, as ofstream does not create it. The temporary stream
    // closes at the end of this statement, so the file is complete before a device reads it.
    std::ofstream(dir_ / "GameData.json") << json;
  }
  const std::filesystem::path& path() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

// Parses a record without a device or a file; whatever from_json throws reaches the caller, which
// the refusal test relies on.
vx_GameData Catalogue(const nlohmann::json& json) {
  vx_GameData data;
  from_json(json, data);
  return data;
}

// A minimal valid catalogue, as the weapon list may not be empty. The first weapon leaves out its
// type to show the default, the second names one.
const nlohmann::json kTwoWeapons = {{"AllWeapons", {{{"Name", "Rifle"}}, {{"Name", "Pistol"}, {"Type", "Pistol"}}}}};

TEST(ShippedCatalogue, CoversEveryWeaponTypeTheSixMapsAndTheModes) {
  engine::Device device;
  engine::DeviceScope scope(device);
  vx_GameData* data = vx_GameData::Instance();
  ASSERT_NE(data, nullptr);

  std::set<GunType> types;
  for (const vx_GunInfo& weapon : data->AllWeapons) types.insert(weapon.Type);
  EXPECT_EQ(types.size(), 7u);
  // Checked before GetWeapon, because an unknown name yields the first entry there and would hide
  // a missing weapon.
  EXPECT_NE(data->GetWeaponID("Molotov"), -1);
  EXPECT_EQ(data->GetWeapon("Molotov").Type, GunType::Grenade);

  // Pairs of displayed name and scene name, in catalogue order; they differ for City and Base. The
  // order counts because the lobby picks maps by index.
  const std::pair<const char*, const char*> maps[] = {{"Warehouses", "Warehouses"}, {"Rooftop", "Rooftop"},
                                                      {"City", "CityDay"},          {"Base", "BaseDay"},
                                                      {"Hangar", "Hangar"},         {"Factory", "Factory"}};
  ASSERT_EQ(data->AllScenes.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(data->AllScenes[i].ShowName, maps[i].first);
    EXPECT_EQ(data->AllScenes[i].RealSceneName, maps[i].second);
  }
  for (const GameModesEnabled& mode : data->m_GameModesAvailables) EXPECT_EQ(mode.ModeName, ToString(mode.m_GameMode));
  // Staff passwords are stored as Argon2id digests only.
  ASSERT_FALSE(data->GameTeam.empty());
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  for (const GameTeamInfo& member : data->GameTeam) EXPECT_EQ(member.Password.rfind("$argon2id$", 0), 0u);
  EXPECT_EQ(vx_GameTexts::RandomNames.size(), 87u);
  // A set drops duplicates, so an unchanged size of 87 means that no name occurs twice.
  EXPECT_EQ(std::set<std::string_view>(vx_GameTexts::RandomNames.begin(), vx_GameTexts::RandomNames.end()).size(), 87u);
}

TEST(CatalogueRecord, AbsentFieldsKeepTheirDefaults) {
  // The record names nothing but weapons, so the other values read below are defaults.
  const vx_GameData data = Catalogue(kTwoWeapons);
  EXPECT_TRUE(data.UseLobbyChat);
  EXPECT_FALSE(data.CanChangeTeam);
  EXPECT_EQ(data.AmmoType, AmmunitionType::Bullets);
  EXPECT_EQ(data.ScoreReward.ScorePerKill, 50);
  EXPECT_EQ(data.ScoreReward.ScorePerHeadShot, 25);
  EXPECT_EQ(data.VirtualCoins.CoinScoreValue, 1000);
  EXPECT_EQ(data.gameVersionName, "1.0");
  EXPECT_FLOAT_EQ(data.PlayerRespawnTime, 5);
  EXPECT_EQ(data.MaxChangeTeamTimes, 3);
  EXPECT_EQ(data.MainMenuScene, "MainMenu");
  EXPECT_EQ(data.DefaultSettings.DefaultWeaponFoV, 60);
  EXPECT_EQ(data.Team2Name, "Recon");
  // The hex form is red, green, blue, alpha: opaque blue gives 0000FFFF.
  EXPECT_EQ(ColorToHex(data.Team1Color), "0000FFFF");
  EXPECT_EQ(ColorToHex(data.Team2Color), "00FF00FF");
  const vx_GunInfo& rifle = data.GetWeapon(0);
  EXPECT_EQ(rifle.Type, GunType::Machinegun);
  EXPECT_FLOAT_EQ(rifle.FireRate, 0.1f);
  EXPECT_FLOAT_EQ(rifle.ReloadTime, 2.5f);
}

TEST(CatalogueRecord, BadFieldsAreRefusedByName) {
  struct Case {
    nlohmann::json json;
    const char* field;
  };
  // Apart from the empty weapon list and the unknown type, each case pairs a valid list with a
  // single bad field, so the error can come from that field alone.
  const Case cases[] = {
      {{{"AllWeapons", nlohmann::json::array()}}, "AllWeapons"},
      {{{"AllWeapons", {{{"Name", "X"}, {"Type", "Laser"}}}}}, "Type"},
      {{{"AllWeapons", kTwoWeapons["AllWeapons"]}, {"AmmoType", "Shells"}}, "AmmoType"},
      {{{"AllWeapons", kTwoWeapons["AllWeapons"]}, {"PlayerRespawnTime", "soon"}}, "PlayerRespawnTime"},
      {{{"AllWeapons", kTwoWeapons["AllWeapons"]}, {"Team1Color", {1, 0}}}, "Team1Color"},
  };
  for (const Case& c : cases) {
    try {
      Catalogue(c.json);
      // Not fatal, so the remaining cases are still tried after one is wrongly accepted.
      ADD_FAILURE() << "accepted " << c.json.dump();
    } catch (const std::exception& e) {
      // The message has to name the field, since that is what leads a reader of the log to the bad
      // entry.
      EXPECT_NE(std::string(e.what()).find(c.field), std::string::npos) << e.what();
    }
  }
}

TEST(CatalogueLoading, MissingOrMalformedAssetGivesNoCatalogueAndALogLine) {
  // Well-formed JSON with an unknown weapon type: the file can be read and parsed, but the record
  // is refused.
  const DataFolder folder(R"({"AllWeapons": [{"Name": "X", "Type": "Laser"}]})");
  engine::Device device = MakeDevice(folder.path());
  engine::DeviceScope scope(device);
  EXPECT_EQ(vx_GameData::Instance(), nullptr);
  EXPECT_TRUE(device.log().Contains("GameData.json", engine::LogLevel::Error));
  EXPECT_TRUE(device.log().Contains("Type", engine::LogLevel::Error));

  engine::Device empty = MakeDevice(folder.path() / "nothing-here");
  // Opened inside the first scope, so from here on Instance asks the second device, whose data
  // folder does not exist.
  engine::DeviceScope emptyScope(empty);
  EXPECT_EQ(vx_GameData::Instance(), nullptr);
  EXPECT_GT(empty.log().Count(engine::LogLevel::Error), 0u);
}

TEST(CatalogueLoading, WithoutACatalogueReadersGetTheDefaults) {
  engine::Device loaded;
  {
    engine::DeviceScope scope(loaded);
    ASSERT_NE(vx_GameData::Instance(), nullptr);
    // Compares addresses: with a catalogue loaded, readers get that very object and not a copy or
    // the defaults.
    EXPECT_EQ(&vx_GameData::LoadedOrDefaults(), vx_GameData::Instance());
  }
  engine::Device empty = MakeDevice(std::filesystem::path(VXFPS_BINARY_DIR) / "test-data" / "no-catalogue-here");
  engine::DeviceScope scope(empty);
  ASSERT_EQ(vx_GameData::Instance(), nullptr);
  const vx_GameData& data = vx_GameData::LoadedOrDefaults();
  EXPECT_EQ(data.ScoreReward.ScorePerKill, 50);
  EXPECT_EQ(data.VirtualCoins.InitialCoins, 1000);
  EXPECT_EQ(data.MainMenuScene, "MainMenu");
  EXPECT_EQ(data.Team1Name, "Delta");
  EXPECT_TRUE(data.DropGunOnDeath);
  // No weapons: every lookup is an empty record, not a read past the list.
  EXPECT_EQ(data.GetWeapon(0).Name, "");
  EXPECT_EQ(data.GetWeapon("Rifle").Name, "");
  EXPECT_EQ(data.GetWeaponID("Rifle"), -1);
}

// Runs the asynchronous load on a scene object, as the lobby does.
class Loader : public engine::Behaviour {
 public:
  // The load is a coroutine, so it moves on only while a device steps the object that runs it.
  void Start() override { StartCoroutine(vx_GameData::AsyncLoadData()); }
};

TEST(CatalogueLoading, InstanceWhileLoadingAsynchronouslyIsNoneThenTheLoadedCatalogue) {
  engine::Device device;
  engine::DeviceScope scope(device);
  engine::GameObject::Create("Loader").AddComponent<Loader>();
  device.Step(0.02f);
  ASSERT_TRUE(vx_GameData::isCaching.get());
  EXPECT_EQ(vx_GameData::Instance(), nullptr);  // no second, synchronous load
  // The limit of 20 frames turns a load that never ends into a failed assertion instead of a hang.
  for (int i = 0; i < 20 && !vx_GameData::isDataCached.get(); ++i) device.Step(0.02f);
  ASSERT_TRUE(vx_GameData::isDataCached.get());
  EXPECT_FALSE(vx_GameData::isCaching.get());
  vx_GameData* loaded = vx_GameData::Instance();
  ASSERT_NE(loaded, nullptr);

  // Unloaded by the engine: the next asynchronous load only reports it again.
  vx_GameData::OnAssetUnloaded();
  EXPECT_FALSE(vx_GameData::isDataCached.get());
  engine::GameObject::Create("Loader").AddComponent<Loader>();
  // One step is enough this time, because the catalogue is still held and nothing has to be read
  // again.
  device.Step(0.02f);
  EXPECT_TRUE(vx_GameData::isDataCached.get());
  EXPECT_EQ(vx_GameData::Instance(), loaded);
}

TEST(CatalogueLoading, EachDeviceHasItsOwnCatalogue) {
  engine::Device first, second;
  // Kept beyond its scope for the comparison below. Both devices are still alive then, so two
  // catalogues cannot share an address.
  vx_GameData* a = nullptr;
  {
    engine::DeviceScope scope(first);
    a = vx_GameData::Instance();
    a->isChating = true;
  }
  engine::DeviceScope scope(second);
  ASSERT_NE(vx_GameData::Instance(), nullptr);
  EXPECT_NE(vx_GameData::Instance(), a);
  EXPECT_FALSE(vx_GameData::Instance()->isChating);
}

TEST(WeaponLookups, OutOfRangeIdsAndUnknownNamesGiveTheFirstEntry) {
  // "Rifle" stands at 0 and again at 2, to show which of two equal names a lookup returns.
  vx_GameData data = Catalogue({{"AllWeapons", {{{"Name", "Rifle"}}, {{"Name", "Pistol"}}, {{"Name", "Rifle"}}}}});
  struct Case {
    int id;
    const char* name;
  };
  // Valid ids are 0 to 2, so -1 and 3 fall back to entry 0, while 2 is the third entry itself and
  // merely has the same name.
  for (Case c : {Case{-1, "Rifle"}, Case{3, "Rifle"}, Case{1, "Pistol"}, Case{2, "Rifle"}})
    EXPECT_EQ(data.GetWeapon(c.id).Name, c.name) << c.id;
  EXPECT_EQ(data.GetWeaponID("Rifle"), 0);  // the lower of two equal names
  EXPECT_EQ(data.GetWeaponID("Pistol"), 1);
  EXPECT_EQ(data.GetWeaponID("pistol"), -1);
  // The lookup is case-sensitive and finds nothing, so the first entry is returned.
  EXPECT_EQ(data.GetWeapon("pistol").Name, "Rifle");
  // Order and duplicates are kept, so a position in this list is also a weapon id.
  EXPECT_EQ(data.AllWeaponStringList(), (std::vector<std::string>{"Rifle", "Pistol", "Rifle"}));
}

class Staff : public ::testing::Test {
 protected:
  Staff() {
    GameTeamInfo admin;
    admin.UserName = "Boss";
    admin.m_Role = Role::Admin;
    admin.m_Color = engine::Color::red();
    admin.Password = StaffPasswordDigest("correct horse");
    GameTeamInfo moderator;
    // The brackets show that an exact staff name is matched before the bracket rule. Role and
    // colour stay unset, which gives the white Moderator tag expected below.
    moderator.UserName = "Mod[1]";
    moderator.Password = StaffPasswordDigest("battery staple");
    GameTeamInfo plain;  // a password stored in the clear never verifies
    plain.UserName = "Clear";
    plain.Password = "secret";
    data.GameTeam = {admin, moderator, plain};
  }
  vx_GameData data;
};

TEST_F(Staff, PlayerNameChecks) {
  struct Case {
    const char* name;
    int result;
  };
  // 1 means a staff name, 2 a forbidden bracket and 0 a plain nickname. "[Boss]" is no exact
  // match, so its bracket decides; "boss" differs in case and counts as plain.
  for (Case c : {Case{"Boss", 1}, Case{"Mod[1]", 1}, Case{"[Boss]", 2}, Case{"a{b", 2}, Case{"boss", 0},
                 Case{"Player", 0}}) {
    EXPECT_EQ(data.CheckPlayerName(c.name), c.result) << c.name;
  }
}

TEST_F(Staff, PasswordsVerifyAgainstDigestsAndSetTheStaffTag) {
  EXPECT_EQ(data.RolePrefix(), "");
  EXPECT_FALSE(data.CheckPasswordUse("Boss", "wrong"));
  EXPECT_FALSE(data.CheckPasswordUse("Mod[1]", "correct horse"));  // another member's password
  EXPECT_FALSE(data.CheckPasswordUse("Clear", "secret"));
  EXPECT_FALSE(data.CurrentTeamUser.has_value());

  ASSERT_TRUE(data.CheckPasswordUse("Boss", "correct horse"));
  // The tag starts with a space and carries the member's colour with its alpha, so red becomes
  // FF0000FF.
  EXPECT_EQ(data.RolePrefix(), " <color=#FF0000FF>[Admin]</color>");
  EXPECT_FALSE(data.CheckPasswordUse("Mod[1]", "wrong"));  // a failed check keeps the tag
  EXPECT_EQ(data.CurrentTeamUser->UserName, "Boss");

  ASSERT_TRUE(data.CheckPasswordUse("Mod[1]", "battery staple"));
  EXPECT_EQ(data.RolePrefix(), " <color=#FFFFFFFF>[Moderator]</color>");
  // A staff name keeps the tag; a plain nickname drops it.
  EXPECT_EQ(data.CheckPlayerName("Boss"), 1);
  EXPECT_TRUE(data.CurrentTeamUser.has_value());
  EXPECT_EQ(data.CheckPlayerName("Player"), 0);
  // CheckPlayerName is more than a query: a result of 0 also clears CurrentTeamUser, and the
  // prefix goes with it.
  EXPECT_EQ(data.RolePrefix(), "");
}

TEST(GameVersion, VersionNameFollowedByTheApplicationVersion) {
  engine::Device device;
  engine::DeviceScope scope(device);
  // The application state belongs to the current device, so it is set after the scope is opened.
  engine::Application::State().version = "2.3";
  vx_GameData data = Catalogue(kTwoWeapons);
  // The two parts are joined without a separator: "1.0" and "2.3" make "1.02.3".
  EXPECT_EQ(data.GameVersion(), "1.02.3");
  data.gameVersionName = "";
  EXPECT_EQ(data.GameVersion(), "2.3");
}

TEST(VirtualCoins, BalancePerNicknameStartsWithTheInitialCoins) {
  engine::Device device;
  engine::DeviceScope scope(device);
  // The balance is stored under a key built from this saved username and the nickname, so it must
  // be set before the first LoadCoins.
  engine::PlayerPrefs::SetString("kest.game.username", "Ana");
  VirtualCoin coins;
  coins.InitialCoins = 300;
  coins.LoadCoins("Ana");
  EXPECT_EQ(coins.UserCoins, 300);
  // SetCoins adds to the balance instead of replacing it: 300 + 45 = 345.
  coins.SetCoins(45, "Ana");
  EXPECT_EQ(coins.UserCoins, 345);
  EXPECT_EQ(engine::PlayerPrefs::GetInt("Ana.Ana.kest.coins"), 345);
  coins.LoadCoins("Ben");
  EXPECT_EQ(coins.UserCoins, 300);
  // Loading Ben replaced the balance in memory, so 345 can only come back from the preferences.
  coins.LoadCoins("Ana");
  EXPECT_EQ(coins.UserCoins, 345);
}

TEST(Texts, PlaceholdersAreFilledInOrder) {
  EXPECT_EQ(FormatText(vx_GameTexts::WaitingPlayers, {"1", "4"}), "WAITING FOR PLAYERS <b>1 OF 4</b>");
  // {1} takes "b" and {0} takes "a" wherever they stand; {2} has no argument and is left as it is.
  EXPECT_EQ(FormatText("{1}-{0}-{2}", {"a", "b"}), "b-a-{2}");
  // Braces without a number are ordinary text and pass through unchanged.
  EXPECT_EQ(FormatText("{x} {}", {"a"}), "{x} {}");
  EXPECT_EQ(vx_GameTexts::JoinIn, "Join in ");
}

}  // namespace
