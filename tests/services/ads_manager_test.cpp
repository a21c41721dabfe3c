// The advertisement manager over the three stand-in networks: consent as each network takes
// it, the first 9 seconds without interstitials, the gap between interstitials, the rotation
// UN, AD, CH and its fallback, the Amazon build, rewarded videos and their rewards, timed
// interstitials and "NOAD".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/game_object.h"
#include "platform/engine/prefs.h"
#include "platform/engine/scene.h"
#include "services/ads_manager.h"
#include "services/ads_periodically.h"
#include "services/rewarded_video_receiver.h"
#include "services/social_instance.h"
#include "services/utils.h"

namespace {

using services::AdFormat;

// Stands in for a screen that can be rewarded and keeps each reward type in order of arrival. The
// tests just add it to an object and do not register it with the manager.
class RewardScreen : public engine::Behaviour, public vx_RewardedVideoReceiver {
 public:
  void OnRewardedVideo(int rewardType) override { rewards.push_back(rewardType); }
  std::vector<int> rewards;
};

// Runs the manager on a simulated device whose clock moves only when a test steps it, so delays
// and gaps are exact. The networks are reached through the manager's static accessors and judged
// by how many advertisements they have shown. Tests that go through several cases open a device
// and scope for each, which keeps one case's manager and counters out of the next.
class Ads : public ::testing::Test {
 protected:
  Ads() : scope_(device_) {
    // Without a loading delay an advertisement is ready as soon as it is requested, so an empty
    // result means "refused" or "not filled", not "still loading".
    for (services::AdNetworkClient* network : networks()) network->settings.loadDelay = 0;
  }

  AdsManager& Start(Market market = Market::GooglePlay, bool consent = true, float delayBetweenAds = 0) {
    auto& ads = engine::GameObject::Create("AdsManager").AddComponent<AdsManager>();
    // Market and gap are set before Init, which sets the networks up according to the market and
    // the consent.
    ads.market = market;
    ads.delayBetweenAds = delayBetweenAds;
    ads.Init(consent);
    // Gets past the 9 seconds without interstitials, so tests that use Start can show one
    // immediately.
    Seconds(9.1f);
    return ads;
  }
  void Seconds(float seconds) {
    // Advances in whole 0.1 s frames and rounds up: 2.25 s takes 23 frames.
    for (float t = 0; t < seconds; t += 0.1f) device_.Step(0.1f);
  }
  std::vector<services::AdNetworkClient*> networks() { return {&AdsManager::UN(), &AdsManager::AD(), &AdsManager::CH()}; }
  // Which network showed an interstitial during `show` ("" when none).
  template <class F>
  std::string Shows(F&& show) {
    std::vector<int> before;
    // Both formats are counted, which lets the same helper serve interstitials and rewarded
    // videos.
    for (auto* n : networks()) before.push_back(n->Shown(AdFormat::Interstitial) + n->Shown(AdFormat::Rewarded));
    show();
    std::string shown;
    // The codes of all networks that showed something are joined, so a comparison with a single
    // code also fails when two of them showed at once.
    for (std::size_t i = 0; i < before.size(); ++i)
      if (networks()[i]->Shown(AdFormat::Interstitial) + networks()[i]->Shown(AdFormat::Rewarded) > before[i])
        shown += networks()[i]->code();
    Seconds(0.3f);  // closes, and the networks load again
    return shown;
  }
  std::vector<std::string> Interstitials(AdsManager& ads, int count) {
    std::vector<std::string> order;
    for (int i = 0; i < count; ++i) order.push_back(Shows([&] { ads.ShowAds(); }));
    return order;
  }

  // Has to be declared before scope_: members are built in this order, and the scope needs a
  // finished device.
  engine::Device device_;
  engine::DeviceScope scope_;
};

TEST_F(Ads, ConsentReachesEachNetworkAsItTakesIt) {
  struct Case {
    Market market;
    bool consent;
    // Means that UN is set up, and is compared directly with isInitialized. It is false on Amazon
    // and without consent.
    bool unSetUp;
    std::size_t adOptions;
    const char* chConsent;
  };
  const Case cases[] = {
      {Market::GooglePlay, true, true, 3, "true"},
      {Market::GooglePlay, false, false, 0, "false"},
      {Market::Amazon, true, false, 3, "true"},
      {Market::AppStore, true, true, 3, "true"},
  };
  for (const Case& c : cases) {
    engine::Device device;
    engine::DeviceScope scope(device);
    auto& ads = engine::GameObject::Create("AdsManager").AddComponent<AdsManager>();
    ads.market = c.market;
    ads.Init(c.consent);
    SCOPED_TRACE(std::string(MarketName(c.market)) + (c.consent ? " consent" : " no consent"));
    EXPECT_EQ(AdsManager::UN().isInitialized(), c.unSetUp);
    // The consent entry is read only where UN is set up, because at() throws when the key is
    // missing.
    if (c.unSetUp) {
      EXPECT_EQ(AdsManager::UN().consent().at("gdpr.consent"), "true");
    }
    // AD receives three options with consent and none at all without it, so a refusal shows as an
    // empty set and not as a "0".
    EXPECT_EQ(AdsManager::AD().consent().size(), c.adOptions);
    if (c.adOptions) {
      EXPECT_EQ(AdsManager::AD().consent().at("gdprConsentString"), "1");
    }
    // CH is told in either case, as the text "true" or "false".
    EXPECT_EQ(AdsManager::CH().consent().at("personalData"), c.chConsent);
    EXPECT_EQ(ads.adInUse.appId, ads.adIdentifiers[static_cast<std::size_t>(c.market)].appId);
    EXPECT_EQ(SocialInstance::Instance() != nullptr, c.market != Market::Amazon) << "the game-services bridge";
  }
}

TEST_F(Ads, NoInterstitialInTheFirstNineSeconds) {
  // Does not use Start, which would already have let the quiet time run out.
  auto& ads = engine::GameObject::Create("AdsManager").AddComponent<AdsManager>();
  ads.Init(true);
  Seconds(0.5f);
  EXPECT_EQ(Shows([&] { ads.ShowAds(); }), "");
  // The clock is then at 0.5 + 0.3 (spent inside Shows) + 8.7 = 9.5 s, just past the limit.
  Seconds(8.7f);
  // Still UN: the refused request did not use up a turn in the rotation.
  EXPECT_EQ(Shows([&] { ads.ShowAds(); }), "UN");
}

TEST_F(Ads, InterstitialsKeepTheirGap) {
  AdsManager& ads = Start(Market::GooglePlay, true, /*delayBetweenAds=*/60);
  EXPECT_EQ(Shows([&] { ads.ShowAds(); }), "UN");
  Seconds(30);
  EXPECT_EQ(Shows([&] { ads.ShowAds(); }), "") << "30 s after the last one";
  // With the 0.3 s that each Shows adds, about 60.6 s have passed since UN's interstitial, just
  // over the gap of 60.
  Seconds(30);
  // AD follows UN directly, so the request refused in between neither took a turn nor restarted
  // the gap.
  EXPECT_EQ(Shows([&] { ads.ShowAds(); }), "AD");
}

TEST_F(Ads, InterstitialsRotateAndFallBack) {
  struct Case {
    const char* name;
    Market market;
    bool consent;
    // A rate of 1 fills each request and 0 fills none, which leaves nothing to chance in these
    // cases.
    float unFill, adFill, chFill;
    std::vector<std::string> order;
  };
  // Each list gives the network expected for successive requests. With UN empty, for example, AD
  // and CH show first, then the turn is UN's again and falls through to AD.
  const Case cases[] = {
      {"every network ready", Market::GooglePlay, true, 1, 1, 1, {"UN", "AD", "CH", "UN", "AD"}},
      {"Amazon build", Market::Amazon, true, 1, 1, 1, {"AD", "CH", "AD", "CH"}},
      {"no consent: UN not set up", Market::GooglePlay, false, 1, 1, 1, {"AD", "CH", "AD"}},
      {"UN empty", Market::GooglePlay, true, 0, 1, 1, {"AD", "CH", "AD"}},
      {"only CH fills", Market::GooglePlay, true, 0, 0, 1, {"CH", "CH"}},
      {"nothing fills", Market::GooglePlay, true, 0, 0, 0, {"", ""}},
  };
  for (const Case& c : cases) {
    engine::Device device;
    engine::DeviceScope scope(device);
    SCOPED_TRACE(c.name);
    // Set inside the case's own scope and before Init, so that the first loads already follow
    // these rates.
    AdsManager::UN().settings = {.fillRate = c.unFill, .loadDelay = 0};
    AdsManager::AD().settings = {.fillRate = c.adFill, .loadDelay = 0};
    AdsManager::CH().settings = {.fillRate = c.chFill, .loadDelay = 0};
    auto& ads = engine::GameObject::Create("AdsManager").AddComponent<AdsManager>();
    ads.market = c.market;
    ads.delayBetweenAds = 0;
    ads.Init(c.consent);
    // 92 frames of 0.1 s are 9.2 s, past the time without interstitials. The fixture's Seconds
    // cannot be used here because it steps the fixture's device, not this one.
    for (int i = 0; i < 92; ++i) device.Step(0.1f);
    std::vector<std::string> order;
    for (std::size_t i = 0; i < c.order.size(); ++i) {
      int before[3];
      std::vector<services::AdNetworkClient*> nets{&AdsManager::UN(), &AdsManager::AD(), &AdsManager::CH()};
      for (int n = 0; n < 3; ++n) before[n] = nets[n]->Shown(AdFormat::Interstitial);
      ads.ShowAds();
      std::string shown;
      for (int n = 0; n < 3; ++n)
        if (nets[n]->Shown(AdFormat::Interstitial) > before[n]) shown += nets[n]->code();
      order.push_back(shown);
      // Three frames let the advertisement close and the networks load again, as Shows does for
      // the fixture's device.
      for (int f = 0; f < 3; ++f) device.Step(0.1f);
    }
    EXPECT_EQ(order, c.order);
    // Applies to the case in which nothing fills, where the manager should say so in the log.
    if (c.order.front().empty()) {
      EXPECT_TRUE(device.log().Contains("No Ads, sorry"));
    }
  }
}

TEST_F(Ads, UnWatcherLogsOnceTheAdvertisementIsDown) {
  AdsManager::UN().settings.showDuration = 8;
  AdsManager& ads = Start();
  EXPECT_EQ(Shows([&] { ads.ShowAds(); }), "UN");
  // About 6.3 s into an advertisement of 8 s; the 3 s below bring it to 9.3 s, after it has
  // closed.
  Seconds(6);
  EXPECT_FALSE(device_.log().Contains("UN_DOWN")) << "still on screen";
  Seconds(3);
  EXPECT_TRUE(device_.log().Contains("UN_DOWN"));
}

TEST_F(Ads, RewardedVideosRewardTheOpenScreensOnlyWhenWatchedToTheEnd) {
  AdsManager& ads = Start();
  auto& lobby = engine::GameObject::Create("Lobby").AddComponent<RewardScreen>();
  auto& customizer = engine::GameObject::Create("Customizer").AddComponent<RewardScreen>();
  ASSERT_TRUE(ads.CheckVideo());

  EXPECT_EQ(Shows([&] { ads.ShowAdsReward(7); }), "UN");
  // One video rewards both open screens, each with the type given to ShowAdsReward.
  EXPECT_EQ(lobby.rewards, std::vector<int>{7});
  EXPECT_EQ(customizer.rewards, std::vector<int>{7});
  EXPECT_TRUE(device_.log().Contains("The ad was successfully shown."));

  AdsManager::AD().settings.watchedToEndRate = 0;  // the player closes it early
  EXPECT_EQ(Shows([&] { ads.ShowAdsReward(); }), "AD");
  EXPECT_EQ(lobby.rewards.size(), 1u) << "a skipped video gives nothing";
  // A request without a type uses -1.
  EXPECT_EQ(ads.rewardType, -1);

  // The skipped video still took AD's turn, so CH is next.
  EXPECT_EQ(Shows([&] { ads.ShowAdsReward(2); }), "CH");
  EXPECT_EQ(lobby.rewards, (std::vector<int>{7, 2}));

  AdsManager::UN().settings.watchedToEndRate = 0;
  EXPECT_EQ(Shows([&] { ads.ShowAdsReward(3); }), "UN");
  EXPECT_TRUE(device_.log().Contains("The ad was skipped before reaching the end."));
  EXPECT_EQ(lobby.rewards.size(), 2u);
  // Counts videos watched to the end, here types 7 and 2, and not the screens that were told about
  // them.
  EXPECT_EQ(ads.rewardsDelivered, 2);
  EXPECT_EQ(ads.timeToShowAdsDelay, 0.0f) << "rewarded videos leave the interstitial gap alone";
}

TEST_F(Ads, NoRewardedVideoAnywhereLogsFail) {
  // Set before Start, so that no network has a video in store from an earlier load.
  for (auto* n : networks()) n->settings.fillRate = 0;
  AdsManager& ads = Start();
  EXPECT_FALSE(ads.CheckVideo());
  EXPECT_EQ(Shows([&] { ads.ShowAdsReward(1); }), "");
  EXPECT_TRUE(device_.log().Contains("Fail"));
}

TEST_F(Ads, DirectShowsAndTheTimerReset) {
  AdsManager& ads = Start();
  // Direct numbers differ from the rotation's order: 0 is UN, 1 is CH and 2 is AD. A number
  // without a network, such as 9 below, shows nothing.
  EXPECT_EQ(Shows([&] { ads.ShowAds(1); }), "CH");
  EXPECT_EQ(Shows([&] { ads.ShowAds(2); }), "AD");
  EXPECT_EQ(Shows([&] { ads.ShowAds(0); }), "UN");
  EXPECT_EQ(Shows([&] { ads.ShowAds(9); }), "");
  ads.curAdsId = 1;
  ads.ResetAdsTimer(true);
  // The reset moves on from 1 to 2, which is above 1 and therefore becomes 0.
  EXPECT_EQ(ads.curAdsId, 0) << "values above 1 wrap to UN";
  EXPECT_EQ(ads.timeToShowAdsDelay, ads.delayBetweenAds);
}

TEST_F(Ads, TimedInterstitialsStopAtTheirLimitAndRespectNoAds) {
  AdsManager& ads = Start(Market::GooglePlay, true, 0);
  AdsManager::AD().settings.fillRate = 0;
  auto& timed = engine::GameObject::Create("Timed").AddComponent<AdsPeriodically>();
  timed.timeToShowAds = 10;
  timed.showImmediate = true;
  timed.delayImmediate = 2;
  timed.limited = true;
  timed.numberOfLimit = 3;
  Seconds(2.2f);
  EXPECT_EQ(timed.curNumber, 1);
  EXPECT_EQ(AdsManager::UN().Shown(AdFormat::Interstitial), 1);
  // Countdowns end at about 2, 12 and 22 s. Without the limit more would follow within these 40 s.
  Seconds(40);
  EXPECT_EQ(timed.curNumber, 3) << "three countdowns, also those that found nothing";
  (void)ads;

  // Stored before the next timer is created, which then has to stay at 0 although 5 s would cover
  // several of its 1 s countdowns.
  engine::PlayerPrefs::SetInt("NOAD", 1);
  auto& quiet = engine::GameObject::Create("Quiet").AddComponent<AdsPeriodically>();
  quiet.timeToShowAds = 1;
  const int shown = AdsManager::UN().Shown(AdFormat::Interstitial) + AdsManager::CH().Shown(AdFormat::Interstitial);
  Seconds(5);
  EXPECT_EQ(quiet.curNumber, 0);
  EXPECT_EQ(AdsManager::UN().Shown(AdFormat::Interstitial) + AdsManager::CH().Shown(AdFormat::Interstitial), shown);
  auto& buttons = engine::GameObject::Create("Buttons").AddComponent<Utils>();
  EXPECT_EQ(Shows([&] { buttons.ShowAds(1); }), "CH") << "a button's direct show still shows";
}

TEST_F(Ads, StopAdsTurnsTheSceneTimersOff) {
  Start();
  auto& timed = engine::GameObject::Create("Timed").AddComponent<AdsPeriodically>();
  timed.timeToShowAds = 1;
  auto& buttons = engine::GameObject::Create("Buttons").AddComponent<Utils>();
  // Lets the timer start running first, so the test covers stopping an active timer and not just
  // one that never began.
  device_.Step(0.1f);
  buttons.StopADs();
  // The choice is also stored, which keeps timers created later quiet, as the "NOAD" test above
  // shows.
  EXPECT_EQ(engine::PlayerPrefs::GetInt("NOAD"), 1);
  Seconds(3);
  EXPECT_EQ(timed.curNumber, 0);
}

TEST_F(Ads, OneManagerPerDeviceSurvivesSceneLoads) {
  // An empty scene is enough: loading it clears the old scene, and only what was made to outlive
  // it remains.
  engine::Scenes().RegisterScene("A", [](engine::Scene&) {});
  engine::Scenes().SetBuildScenes({"A"});
  AdsManager& first = Start();
  // Held by handle because this manager is expected to be destroyed. The handle then tests false,
  // while a plain reference would dangle.
  const engine::Handle<AdsManager> second(&engine::GameObject::Create("Another").AddComponent<AdsManager>());
  engine::Scenes().LoadScene("A");
  device_.Step(0.1f);
  EXPECT_EQ(AdsManager::Instance(), &first);
  EXPECT_FALSE(second) << "the later one destroyed itself";
}

}  // namespace
