// The menus' helpers: the first-play tutorial steps, the loading cover, the store switch and
// the rating button.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/application.h"
#include "platform/engine/game_object.h"
#include "platform/engine/prefs.h"
#include "platform/engine/scene.h"
#include "services/ads_manager.h"
#include "services/amazon_switcher.h"
#include "services/hide_load.h"
#include "services/tutorial.h"
#include "services/utils.h"

namespace {

// Drives the menu components on a device of the test's own, moving time only through explicit
// steps. Objects are created and their fields filled first; the step that follows lets the
// components start with those values.
class MenuHelpers : public ::testing::Test {
 protected:
  MenuHelpers() : scope_(device_) {}
  void Seconds(float seconds) {
    // Steps until the summed time reaches the request, so a wait is never cut short but can run up
    // to about one 0.1 s step over. Waits near a time limit need more margin than that.
    for (float t = 0; t < seconds; t += 0.1f) device_.Step(0.1f);
  }
  engine::Device device_;
  engine::DeviceScope scope_;
};

// Shown blocks after StartTutor() for each stored step, and the step stored afterwards.
TEST_F(MenuHelpers, TheTutorialShowsTheBlockOfItsStep) {
  struct Case {
    int stored;  // -1: absent
    int block;   // -1: none
    int after;
  };
  // Steps 1 to 3 show the block at index step - 1, and an absent key counts as step 1. Showing
  // block 1 moves step 2 on to 3, and showing block 2 ends at 0, while step 1 stays 1. Steps 0 and
  // 7 match no block and are left unchanged.
  const Case cases[] = {{-1, 0, 1}, {1, 0, 1}, {2, 1, 2}, {3, 2, 0}, {0, -1, 0}, {7, -1, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE("FirstPlay " + std::to_string(c.stored));
    // The rows share one device, so the step stored by the row before has to be cleared, above all
    // for a row that needs the key absent.
    engine::PlayerPrefs::DeleteAll();
    if (c.stored >= 0) engine::PlayerPrefs::SetInt(kFirstPlayKey, c.stored);
    engine::GameObject& screen = engine::GameObject::Create("Screen");
    auto& tutorial = screen.AddComponent<TutorialManager>();
    tutorial.tutor = &engine::GameObject::Create("Tutor");
    for (int i = 0; i < 3; ++i) {
      tutorial.blocks.push_back({&engine::GameObject::Create("Mask"), &engine::GameObject::Create("Text"),
                                 &engine::GameObject::Create("Button")});
    }
    // The tutor is assigned after AddComponent() but before this step, in which the manager starts
    // and hides it.
    device_.Step(0.1f);
    EXPECT_FALSE(tutorial.tutor->activeSelf());
    tutorial.StartTutor();
    // The tutor object is shown even for steps 0 and 7, where no block is.
    EXPECT_TRUE(tutorial.tutor->activeSelf());
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(tutorial.blocks[static_cast<std::size_t>(i)].mask->activeSelf(), i == c.block) << i;
      EXPECT_EQ(tutorial.blocks[static_cast<std::size_t>(i)].text->activeSelf(), i == c.block) << i;
    }
    // Because the default is 1, the first row passes whether StartTutor() stored 1 or left the key
    // absent.
    EXPECT_EQ(engine::PlayerPrefs::GetInt(kFirstPlayKey, 1), c.after);
    // Otherwise this row's manager would stay in the scene beside the next one's.
    engine::Destroy(screen);
  }
}

TEST_F(MenuHelpers, TheScreensMoveTheTutorialOnUntilItEnds) {
  auto& tutorial = engine::GameObject::Create("Screen").AddComponent<TutorialManager>();
  tutorial.tutor = &engine::GameObject::Create("Tutor");
  auto makeClass = [](int id, int next) -> TutorialClass& {
    auto& c = engine::GameObject::Create("Class").AddComponent<TutorialClass>();
    c.tutor = &engine::GameObject::Create("ClassTutor");
    c.tutor->SetActive(false);
    c.ID = id;
    c.nextID = next;
    return c;
  };
  TutorialClass& classScreen = makeClass(1, 2);
  TutorialClass& weaponScreen = makeClass(2, 3);
  device_.Step(0.1f);
  EXPECT_TRUE(classScreen.tutor->activeSelf()) << "step 1 is the class screen's";
  EXPECT_FALSE(weaponScreen.tutor->activeSelf());
  // The stored step follows each screen's nextID: 1 becomes 2 here, then the weapon screen makes
  // it 3.
  classScreen.Next();
  weaponScreen.Next();
  EXPECT_EQ(TutorialStep(), 3);
  // No blocks were added to this manager, so step 3 has to end the tutorial even with an empty
  // list.
  tutorial.StartTutor();
  EXPECT_EQ(TutorialStep(), 0) << "the third block ends the tutorial";
  tutorial.Reset();
  EXPECT_EQ(TutorialStep(), 1);

  TutorialManager::next = true;
  engine::GameObject::Create("Touch").AddComponent<TutorialTouch>().OnTap();
  EXPECT_FALSE(TutorialManager::next.get());
  auto& pick = engine::GameObject::Create("Weapon").AddComponent<TutorialWeapon>();
  // Starts at a value that no entry uses here, so the 1 below can only come from the callback.
  int selected = -1;
  pick.entry = 1;
  pick.select = [&](int entry) { selected = entry; };
  pick.OnClick();
  EXPECT_EQ(selected, 1);
}

// The waits add up to 1.5 s and then 2.2 s, either side of the two-second limit. The second show
// gives 1.0 s and 2.2 s, so the count has to begin again when the cover is reactivated.
TEST_F(MenuHelpers, TheLoadingCoverHidesTwoSecondsAfterEachShow) {
  engine::GameObject& cover = engine::GameObject::Create("Cover");
  cover.AddComponent<HideLoad>();
  Seconds(1.5f);
  EXPECT_TRUE(cover.activeSelf());
  Seconds(0.7f);
  EXPECT_FALSE(cover.activeSelf());
  cover.SetActive(true);
  Seconds(1.0f);
  EXPECT_TRUE(cover.activeSelf());
  Seconds(1.2f);
  EXPECT_FALSE(cover.activeSelf());
}

TEST_F(MenuHelpers, TheStoreSwitchShowsObjectsByStore) {
  struct Case {
    bool manager;
    Market build;
    bool more;
    Market market;
    std::vector<Market> markets;
    bool shown;
  };
  // Without a manager the build column is unused and only the Google Play object shows. With
  // `more` set the list decides instead of the single market: the fifth row shows on Amazon
  // although its market is Google Play, and the last hides because AppStore is not listed.
  const Case cases[] = {
      {false, Market::GooglePlay, false, Market::GooglePlay, {}, true},
      {false, Market::GooglePlay, false, Market::Amazon, {}, false},
      {true, Market::Amazon, false, Market::Amazon, {}, true},
      {true, Market::Amazon, false, Market::GooglePlay, {}, false},
      {true, Market::Amazon, true, Market::GooglePlay, {Market::GooglePlay, Market::Amazon}, true},
      {true, Market::AppStore, true, Market::GooglePlay, {Market::GooglePlay, Market::Amazon}, false},
  };
  for (const Case& c : cases) {
    // A device for each row, hiding the fixture's, keeps the AdsManager of one row from being
    // found by the next.
    engine::Device device;
    engine::DeviceScope scope(device);
    if (c.manager) engine::GameObject::Create("Ads").AddComponent<AdsManager>().market = c.build;
    auto& switcher = engine::GameObject::Create("Switch").AddComponent<AmazonSwitcher>();
    switcher.more = c.more;
    switcher.market = c.market;
    switcher.markets = c.markets;
    device.Step(0.1f);
    // The pointer difference prints the index of the failing row.
    EXPECT_EQ(switcher.gameObject().activeSelf(), c.shown) << &c - cases;
  }
}

TEST_F(MenuHelpers, RatingOpensTheStorePageOnGooglePlayBuildsOnly) {
  auto& utils = engine::GameObject::Create("Utils").AddComponent<Utils>();
  utils.RateGame();
  EXPECT_TRUE(engine::Application::State().openedUrls.empty()) << "no advertisement manager";
  engine::GameObject::Create("Ads").AddComponent<AdsManager>();
  utils.RateGame();
  EXPECT_EQ(engine::PlayerPrefs::GetInt("Rate"), 1);
  ASSERT_EQ(engine::Application::State().openedUrls.size(), 1u);
  EXPECT_EQ(engine::Application::State().openedUrls[0], "market://details?id=com.vxfps.game");
  utils.market = Market::Amazon;
  // The key from the first rating has to go, or its presence below would say nothing about the
  // Amazon call.
  engine::PlayerPrefs::DeleteKey("Rate");
  utils.RateGame();
  EXPECT_FALSE(engine::PlayerPrefs::HasKey("Rate"));
  // Opening the store page directly still works for Amazon, and the address follows the market set
  // on utils.
  utils.OpenGameUrl();
  EXPECT_EQ(engine::Application::State().openedUrls.back(), "amzn://apps/android?p=com.vxfps.game");
  utils.Analytics("shop_open");
  utils.Quit();
  EXPECT_TRUE(engine::Application::State().quitRequested);
}

}  // namespace
