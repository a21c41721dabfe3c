// The shop's list, previews and coin checks, the class screen's locks and stored choices, and the
// stored skins, on one device with the shipped catalogue and a signed-in account (no backend:
// purchases against the real one are in the accounts tests).
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "accounts/database.h"
#include "economy/class_customize.h"
#include "economy/class_manager.h"
#include "economy/shop_manager.h"
#include "economy/skin_data.h"
#include "match/game_data.h"
#include "match/player_properties.h"
#include "platform/engine/game_object.h"
#include "platform/engine/prefs.h"

namespace {

using engine::PlayerPrefs;

// Reads each line and writes it back, which shows both what is accepted and the normal form: two
// numbers with a comma between them, each pair closed by a hyphen.
TEST(PurchaseLine, ReadsAndWritesItsFormats) {
  struct Case {
    const char* line;
    std::optional<std::string> readBack;  // the line written from what was read; none: unreadable
  };
  const Case cases[] = {
      {"", ""},
      {"0,5-", "0,5-"},
      {"0,5-0,12", "0,5-0,12-"},  // the last piece without its hyphen
      {"0,5--0,12-", "0,5-0,12-"},  // empty pieces are skipped
      {"0,5,9-", "0,5-"},           // what follows the second part is not read
      {"2,7-0,5-", "2,7-0,5-"},     // the order of the line
      {"0,5-12-", std::nullopt},    // a piece without a comma
      {"0,x-", std::nullopt},
      {"a,5-", std::nullopt},
      {"0,-", std::nullopt},
  };
  for (const Case& c : cases) {
    auto read = DecompilePurchases(c.line);
    // Has to stop the test on a mismatch: the next line dereferences readBack whenever something
    // was read.
    ASSERT_EQ(read.has_value(), c.readBack.has_value()) << c.line;
    if (read) EXPECT_EQ(CompilePurchases(*read), *c.readBack) << c.line;
  }
  vx_ShopUserData record;
  // The first piece alone would be readable, but one bad piece empties the whole list. The source
  // line is kept as it came, so the unreadable record is not lost.
  record.SetLine("0,5-12-");
  EXPECT_TRUE(record.ShopPurchases.empty()) << "no partial list";
  EXPECT_EQ(record.PurchasesSource, "0,5-12-");
}

// A signed-in player on a fresh device. The tests keep the account pointer and change Score, Coins
// and ShopData through it; the screens see the change because the same object was handed to the
// store.
class Economy : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = &engine::GameObject::Create("DataBase").AddComponent<vx_DataBase>();
    account_ = std::make_shared<LoginUserInfo>();
    account_->LoginName = "ann";
    account_->ID = 7;
    store_->OnLogin(account_);
    // The class manager is reached through a static instance. Clearing it stops a test from seeing
    // the choices and the preferences of the one before.
    vx_ClassManager::SetInstance(nullptr);
  }
  // Steps the device until the shop is ready, at most 5 times 0.05 s. The check is an EXPECT
  // because gtest's ASSERT returns without a value and can't be used in a function that returns a
  // reference.
  vx_ShopManager& OpenShop() {
    auto& shop = engine::GameObject::Create("Shop").AddComponent<vx_ShopManager>();
    for (int i = 0; i < 5 && !shop.Ready(); ++i) device_.Step(0.05f);
    EXPECT_TRUE(shop.Ready());
    return shop;
  }
  vx_ClassCustomize& OpenClassScreen() {
    // The new component needs one step of the device before the tests use it.
    auto& screen = engine::GameObject::Create("ClassScreen").AddComponent<vx_ClassCustomize>();
    device_.Step(0.05f);
    return screen;
  }
  // Returns null when the weapon is not listed, which some tests expect. The pointer goes into
  // PanelWeaponList, so fetch it again after each ShowList.
  const vx_ClassInfoUI* ListEntry(vx_ClassCustomize& screen, int weaponId) {
    for (const auto& entry : screen.PanelWeaponList)
      if (entry.ID == weaponId) return &entry;
    return nullptr;
  }

  // Declared before the scope, which makes this device current; the reverse order of destruction
  // ends the scope first.
  engine::Device device_;
  engine::DeviceScope scope_{device_};
  vx_DataBase* store_ = nullptr;
  std::shared_ptr<LoginUserInfo> account_;
};

// Goes through the state of an entry step by step: unowned and level-locked, owned, unlocked by
// score, and unlocked by switching the level rule off.
TEST_F(Economy, TheShopListsPricedWeaponsWithOwnedMarksAndLevelLocks) {
  account_->Score = 0;  // level 0
  // In this line the 0 goes with a weapon and 13 is its id. Weapon 13 stays in the list below:
  // owned weapons are marked, not removed.
  account_->ShopData.SetLine("0,13-");
  vx_ShopManager& shop = OpenShop();
  std::vector<int> listed;
  for (const auto& entry : shop.Entries) listed.push_back(entry.ID);
  EXPECT_EQ(listed, (std::vector<int>{1, 2, 4, 6, 8, 10, 13, 14})) << "free weapons are not listed";
  EXPECT_FALSE(shop.infoPreviewData) << "weapon 0 is free and hidden: no preview";

  const vx_ShopItemUI& barrett = *shop.EntryOf(8);
  EXPECT_EQ(barrett.NameText, "BARRETT M82");
  EXPECT_EQ(barrett.ClassText, "Recon");
  EXPECT_EQ(barrett.PriceText, "$3500");
  EXPECT_TRUE(barrett.BuyUI && !barrett.OwnedUI && !barrett.isOwned);
  EXPECT_TRUE(barrett.LevelLock);
  EXPECT_EQ(barrett.LevelLockText, "REQUIRE LEVEL: 10");
  // Hovering has to leave the preview empty here; the same call on an unlocked entry fills it
  // further down.
  shop.OnPointerEnter(barrett);
  EXPECT_FALSE(shop.infoPreviewData) << "a level-locked entry does not preview";

  const vx_ShopItemUI& smoke = *shop.EntryOf(13);
  EXPECT_TRUE(smoke.isOwned && smoke.OwnedUI && !smoke.BuyUI && !smoke.selectable);
  EXPECT_EQ(smoke.ClassText, "All");
  const vx_ShopItemUI& ak = *shop.EntryOf(1);
  EXPECT_TRUE(ak.LevelLock) << "level 3 needed";
  account_->Score = 1350;  // level 3
  // The entries are made anew so that the new score counts, and the weapon is looked up again
  // instead of using the earlier reference.
  shop.InstanceItems();
  EXPECT_FALSE(shop.EntryOf(1)->LevelLock);
  shop.OnPointerEnter(*shop.EntryOf(1));
  ASSERT_TRUE(shop.infoPreviewData);
  EXPECT_EQ(shop.PreviewNameText, "AK-47");
  EXPECT_EQ(shop.PreviewPriceText, "PRICE $1500");
  EXPECT_EQ(shop.PreviewBars[0].label, "DAMAGE:");
  EXPECT_TRUE(shop.BuyPreviewButton);

  // With the rule off, weapon 8 is unlocked although it requires level 10 and the account has only
  // level 3.
  vx_GameData::Instance()->LockWeaponsByLevel = false;
  shop.InstanceItems();
  EXPECT_FALSE(shop.EntryOf(8)->LevelLock);
}

// The limit is inclusive: with a price of 1500, a balance of 1500 opens the buy window and 1499
// opens the other one.
TEST_F(Economy, BuyingNeedsCoinsEqualToThePriceAndASignedInAccount) {
  vx_ShopManager& shop = OpenShop();
  struct Case {
    int coins;
    bool window, noCoins;
  };
  for (const Case& c : {Case{1500, true, false}, Case{1499, false, true}, Case{99999, true, false}}) {
    account_->Coins = c.coins;
    // Both windows and the preview are reset for each case, or a window left open by the case
    // before would pass for a result of this one.
    shop.BuyWindow = shop.NoCoinsWindow = false;
    shop.previewData.reset();
    shop.OnBuy(*shop.EntryOf(1));  // 1500 coins
    EXPECT_EQ(shop.BuyWindow, c.window) << c.coins;
    EXPECT_EQ(shop.NoCoinsWindow, c.noCoins) << c.coins;
    if (c.window) EXPECT_EQ(shop.CurrentPrice, 1500);
  }
  // Ten steps make 0.5 s, well past the opening time, so the scale has to have stopped at exactly
  // 1.
  for (int i = 0; i < 10; ++i) device_.Step(0.05f);
  EXPECT_FLOAT_EQ(shop.BuyWindowScale, 1.0f) << "the window has opened after 0.2 s";

  // The last purchase was opened with enough coins. Lowering the balance afterwards shows that
  // BuyCurrent checks again when the purchase is confirmed and doesn't rely on the check made by
  // OnBuy.
  account_->Coins = 1499;
  shop.BuyCurrent();
  EXPECT_TRUE(shop.NoCoinsWindow);
  EXPECT_FALSE(shop.bussy) << "no request without the coins";

  // A guest gets neither window, not even the one about missing coins, though the balance is too
  // low as well.
  store_->SetGuest(true);
  shop.BuyWindow = shop.NoCoinsWindow = false;
  shop.OnBuy(*shop.EntryOf(1));
  EXPECT_FALSE(shop.BuyWindow || shop.NoCoinsWindow) << "a guest can't buy";
}

// Two conditions are told apart: LevelLock is the overlay and its text, selectable is whether the
// entry can be pressed. A choice then has to reach the preferences, the class manager and the
// display together.
TEST_F(Economy, TheClassScreenLocksUnboughtAndHighLevelWeaponsAndStoresEveryChoice) {
  vx_ClassCustomize& screen = OpenClassScreen();
  EXPECT_EQ(screen.ClassText, "ASSAULT CLASS");
  screen.ShowList(0);
  EXPECT_FALSE(ListEntry(screen, 2)) << "a Burst weapon is never listed";
  EXPECT_TRUE(ListEntry(screen, 0) && ListEntry(screen, 0)->selectable);

  // LockWeaponsByLevel on: the level decides the overlay; an unbought weapon stays unpressable.
  account_->Score = 1350;  // level 3: weapon 1 needs 3
  screen.ShowList(0);
  const vx_ClassInfoUI* ak = ListEntry(screen, 1);
  ASSERT_TRUE(ak);
  EXPECT_FALSE(ak->LevelLock);
  EXPECT_FALSE(ak->selectable);
  // Level 0 is below the 3 needed, so the overlay names the level; with the level rule switched
  // off the same overlay names the price instead.
  account_->Score = 0;
  screen.ShowList(0);
  EXPECT_EQ(ListEntry(screen, 1)->LevelLockText, "REQUIRE LEVEL: 3");
  vx_GameData::Instance()->LockWeaponsByLevel = false;
  screen.ShowList(0);
  EXPECT_TRUE(ListEntry(screen, 1)->LevelLock);
  EXPECT_EQ(ListEntry(screen, 1)->LevelLockText, "PRICE: $1500");

  account_->ShopData.SetLine("0,1-");  // bought
  screen.ShowList(0);
  // Ownership alone is enough here: the score is still 0, but the level rule is off.
  ASSERT_TRUE(ListEntry(screen, 1)->selectable);
  screen.Press(*ListEntry(screen, 1));
  // The fallback of -1 tells a key that was never written from any real weapon id.
  EXPECT_EQ(PlayerPrefs::GetInt("PrimaryIDAssault", -1), 1) << "stored at once";
  EXPECT_TRUE(screen.PanelWeaponList.empty()) << "the list closes after the choice";
  EXPECT_EQ(screen.HUD[0].WeaponNameText, "AK-47");
  EXPECT_EQ(vx_ClassManager::Instance().LoadOutOf(PlayerClass::Assault).primary, 1);

  screen.ChangeClass(PlayerClass::Recon);
  // Recon is stored as 3. The lines after it check that the player properties, the title and the
  // class manager agree with the stored number.
  EXPECT_EQ(PlayerPrefs::GetInt("ClassID", -1), 3);
  EXPECT_EQ(PlayerProperties::GetSavePlayerClass(), PlayerClass::Recon);
  EXPECT_EQ(screen.ClassText, "RECON CLASS");
  EXPECT_EQ(vx_ClassManager::Instance().m_Class, PlayerClass::Recon);
  EXPECT_EQ(screen.ShownSoldier, 2);
  screen.ChangeClass(PlayerClass::Support);
  EXPECT_EQ(screen.ShownSoldier, 2) << "Support leaves the soldier shown before";
  screen.ChangeKit(2);
  EXPECT_EQ(PlayerPrefs::GetInt("class.kit.id", -1), 2);
}

// First the stored line of four skin ids, then the skin list on the class screen, where a locked
// skin can be tried on but is saved only after its reward.
TEST_F(Economy, StoredSkinsAndTheirUnlock) {
  struct Case {
    const char* line;
    std::optional<SkinArray> ids;
  };
  const Case cases[] = {
      {"0,2,0,1", SkinArray{0, 2, 0, 1}},
      {"3,0,0,1,9", SkinArray{3, 0, 0, 1}},  // pieces after the fourth are ignored
      {"1,2,3", std::nullopt},
      {"1,a,0,0", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(SkinData::DecompileLine(c.line), c.ids) << c.line;
  // A missing key means four zeros, while the unreadable line stored next gives no array; the two
  // must not be mixed up.
  EXPECT_EQ(SkinData::LoadSkin(), (SkinArray{0, 0, 0, 0})) << "a fresh install";
  PlayerPrefs::SetString(SkinData::CustomizerKey, "1,x");
  EXPECT_FALSE(SkinData::LoadSkin());

  // Removes the unreadable line so that the screen starts from the default skins.
  PlayerPrefs::DeleteKey(SkinData::CustomizerKey);
  vx_ClassCustomize& screen = OpenClassScreen();
  screen.ShowSkins();
  ASSERT_EQ(screen.cacheButtons.size(), 4u);
  EXPECT_FALSE(screen.cacheButtons[0].adImage);
  EXPECT_FALSE(screen.cacheButtons[0].selectable) << "the skin worn";
  EXPECT_TRUE(screen.cacheButtons[2].adImage) << "locked until its advertisement pays out";

  screen.OnSelectSkin(2, false, screen.cacheButtons[2]);  // a locked skin is only previewed
  EXPECT_TRUE(screen.adButton);
  // The preview changes only what is rendered; the missing key below shows that nothing was
  // stored.
  EXPECT_EQ(screen.SkinRender[0], 2);
  EXPECT_FALSE(PlayerPrefs::HasKey(SkinData::CustomizerKey));
  // Closing the list ends the preview: the rendered skin goes back to the one worn, 0.
  screen.ClearSkinList();
  EXPECT_EQ(screen.m_skins[0], 0);
  EXPECT_EQ(screen.SkinRender[0], 0);

  screen.ShowSkins();
  screen.OnSelectSkin(2, false, screen.cacheButtons[2]);
  // The reward applies to the skin selected just before, so the selection has to come first. It
  // stores the unlock as 1 under the skin's name and wears the skin at once, giving "2,0,0,0".
  screen.OnRewardedVideo(-1);
  EXPECT_FALSE(screen.adButton);
  EXPECT_FALSE(screen.cacheButtons[2].adImage);
  EXPECT_EQ(PlayerPrefs::GetInt("Urban Night", 0), 1);
  EXPECT_EQ(PlayerPrefs::GetString(SkinData::CustomizerKey), "2,0,0,0");
}

}  // namespace
