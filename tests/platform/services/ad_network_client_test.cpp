// The advertisement network stand-ins: requests fill after the load delay at the fill rate, a
// loaded advertisement shows once and reports whether it was watched to the end, the draws
// follow the device's seed, and every call is recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/engine/device.h"
#include "platform/services/ad_network_client.h"

namespace {

using services::AdFormat;
using services::AdShowResult;

// With the default step of 0.1 s, three frames make 0.3 s and seven make 0.7 s, which is how the
// tests below place themselves before or after a load delay.
void Frames(engine::Device& device, int count, float dt = 0.1f) {
  for (int i = 0; i < count; ++i) device.Step(dt);
}

TEST(AdNetworkClient, ARequestFillsAfterItsLoadDelayAndShowsOnce) {
  engine::Device device;
  engine::DeviceScope scope(device);
  auto& ad = device.System<services::AdAdsClient>();
  ad.settings.loadDelay = 0.5f;
  int loadedEvents = 0;
  ad.loaded.Subscribe(&ad, [&](AdFormat, const std::string&) { ++loadedEvents; });

  ad.Request(AdFormat::Interstitial, "zone");
  EXPECT_FALSE(ad.IsReady("zone")) << "not set up yet: nothing loads";
  ad.Initialize("app", {"zone"}, {});
  ad.Request(AdFormat::Interstitial, "zone");
  ad.Request(AdFormat::Interstitial, "zone");  // one in flight already
  // Request was called three times, but the call before Initialize and the repeat while one is in
  // flight add nothing, so the count is 1.
  EXPECT_EQ(ad.requests(), 1);
  // 0.3 s is short of the 0.5 s delay. The four frames after it reach 0.7 s, well past the delay,
  // so rounding in the summed steps cannot decide the outcome.
  Frames(device, 3);
  EXPECT_FALSE(ad.IsReady("zone"));
  Frames(device, 4);
  ASSERT_TRUE(ad.IsReady("zone"));
  EXPECT_EQ(loadedEvents, 1);

  // A list instead of a single value, so a second callback for the same show would make the
  // comparison fail.
  std::vector<AdShowResult> results;
  EXPECT_TRUE(ad.Show(AdFormat::Interstitial, "zone", [&](AdShowResult r) { results.push_back(r); }));
  EXPECT_FALSE(ad.Show(AdFormat::Interstitial, "zone", nullptr)) << "a shown advertisement is used up";
  EXPECT_TRUE(ad.isShowing());
  Frames(device, 1);
  EXPECT_FALSE(ad.isShowing());
  EXPECT_EQ(results, std::vector<AdShowResult>{AdShowResult::Finished});
  EXPECT_EQ(ad.Shown(AdFormat::Interstitial), 1);
  EXPECT_FALSE(ad.IsReady("zone")) << "AD does not reload by itself";
}

// This test never calls Request: naming the placements in Initialize is enough to load them, and a
// shown placement loads again without being asked.
TEST(AdNetworkClient, UnKeepsItsPlacementsLoadedAndRecordsItsConsent) {
  engine::Device device;
  engine::DeviceScope scope(device);
  auto& un = device.System<services::UnAdsClient>();
  un.settings.loadDelay = 0;
  un.Initialize("game", {"video", "rewardedVideo"}, {{"gdpr.consent", "true"}});
  // Even with a load delay of 0 the test gives the client a frame before it expects the placements
  // to be ready.
  Frames(device, 1);
  EXPECT_TRUE(un.IsReady("video"));
  EXPECT_TRUE(un.IsReady("rewardedVideo"));
  EXPECT_EQ(un.consent().at("gdpr.consent"), "true");
  ASSERT_TRUE(un.Show(AdFormat::Rewarded, "rewardedVideo", nullptr));
  Frames(device, 2);
  EXPECT_TRUE(un.IsReady("rewardedVideo")) << "reloaded after the show";
  ASSERT_FALSE(un.calls().empty());
  EXPECT_EQ(un.calls().front().operation, "initialize");
  // The recorded detail joins the game id and the consent pair, so a change in that text format
  // breaks this line.
  EXPECT_EQ(un.calls().front().detail, "game gdpr.consent=true");
}

// Rates are drawn from the device's seeded generator: the same seed gives the same fills and
// views, and the shares follow the rates.
TEST(AdNetworkClient, FillAndWatchedRatesFollowTheDeviceSeed) {
  // Each run builds its own device and client, so nothing but the seed can make two runs differ.
  auto run = [](std::uint64_t seed) {
    engine::DeviceOptions options;
    options.seed = seed;
    engine::Device device(options);
    engine::DeviceScope scope(device);
    auto& ch = device.System<services::ChAdsClient>();
    // With no load delay and no show duration, one step of 0.02 s is enough for a request to
    // settle and another for a show.
    ch.settings = {.fillRate = 0.5f, .loadDelay = 0, .watchedToEndRate = 0.25f, .showDuration = 0};
    ch.Initialize("", {}, {});
    std::vector<int> outcomes;  // 0 no fill, 1 skipped, 2 finished
    for (int i = 0; i < 400; ++i) {
      ch.Request(AdFormat::Rewarded, "Default");
      device.Step(0.02f);
      if (!ch.IsReady("Default")) {
        // A request without a fill leaves the placement not ready, and the next round simply asks
        // again.
        outcomes.push_back(0);
        continue;
      }
      AdShowResult result = AdShowResult::Failed;
      ch.Show(AdFormat::Rewarded, "Default", [&](AdShowResult r) { result = r; });
      device.Step(0.02f);
      outcomes.push_back(result == AdShowResult::Finished ? 2 : 1);
    }
    return outcomes;
  };
  const std::vector<int> a = run(7);
  EXPECT_EQ(a, run(7));
  EXPECT_NE(a, run(8));
  const auto count = [&](int v) { return static_cast<int>(std::count(a.begin(), a.end(), v)); };
  // At a fill rate of 0.5, 400 requests leave about 200 unfilled. Of the 200 filled, a quarter,
  // about 50, are watched to the end. The margins are close to four standard deviations (10 and
  // about 6.6).
  EXPECT_NEAR(count(0), 200, 40);
  EXPECT_NEAR(count(2), 50, 25);
}

TEST(AdNetworkClient, ExpiringAdvertisementIsNoLongerReady) {
  engine::Device device;
  engine::DeviceScope scope(device);
  auto& ad = device.System<services::AdAdsClient>();
  ad.settings.loadDelay = 0;
  ad.Initialize("app", {"zone"}, {});
  ad.Request(AdFormat::Rewarded, "zone");
  Frames(device, 1);
  int expired = 0;
  // The comparison adds 1 only for a rewarded advertisement. Expire is given just the zone, so the
  // client has to supply the format it loaded there.
  ad.expiring.Subscribe(&ad, [&](AdFormat f, const std::string&) { expired += f == AdFormat::Rewarded; });
  ad.Expire("zone");
  EXPECT_EQ(expired, 1);
  EXPECT_FALSE(ad.IsReady("zone"));
}

}  // namespace
