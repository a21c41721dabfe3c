/*
 * Runs interstitials and rewarded videos over three networks, UN, AD and CH. Init() sets the
 * networks up and requests the first advertisements; the show calls then try the networks in a
 * circle, starting from a cursor that each successful show moves on. Interstitials and rewarded
 * videos have separate cursors, and only interstitials restart the gap that Update() counts down.
 * Events from AD and CH request replacements when an advertisement closes, and AD's events also
 * keep its loaded flags current.
 */
#include "services/ads_manager.h"

#include <algorithm>
#include <map>
#include <vector>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "services/rewarded_video_receiver.h"
#include "services/social_instance.h"

using services::AdFormat;
using services::AdShowResult;

engine::DeviceLocal<engine::Handle<AdsManager>> AdsManager::instance_;

AdsManager* AdsManager::Instance() { return instance_->get(); }

services::UnAdsClient& AdsManager::UN() { return engine::Device::Current().System<services::UnAdsClient>(); }
services::AdAdsClient& AdsManager::AD() { return engine::Device::Current().System<services::AdAdsClient>(); }
services::ChAdsClient& AdsManager::CH() { return engine::Device::Current().System<services::ChAdsClient>(); }

void AdsManager::Awake() {
  // A second manager, such as one placed in a scene loaded later, removes its whole object and
  // leaves the first in charge.
  if (Instance() && Instance() != this) {
    engine::Destroy(gameObject());
    return;
  }
  instance_ = engine::Handle<AdsManager>(this);
  engine::DontDestroyOnLoad(gameObject());
}

void AdsManager::OnEnable() {
  // The instance check keeps a duplicate awaiting destruction from subscribing, and listening_
  // keeps the subscription single.
  if (Instance() != this || listening_) return;
  listening_ = true;
  CH().closed.Subscribe(this, [this](AdFormat format, const std::string&) { OnChClosed(format); });
}

void AdsManager::OnDisable() {
  if (!listening_) return;
  listening_ = false;
  CH().closed.Unsubscribe(this);
}

// AD's subscriptions come from Init(), not OnEnable(), so they last through a disable and its
// loaded flags stay current until the manager is destroyed.
void AdsManager::OnDestroy() {
  AD().loaded.Unsubscribe(this);
  AD().expiring.Unsubscribe(this);
  AD().closed.Unsubscribe(this);
}

void AdsManager::Update() {
  // Stops at exactly 0, which the show checks read as "gap over".
  if (timeToShowAdsDelay > 0) timeToShowAdsDelay = std::max(0.0f, timeToShowAdsDelay - engine::Time::deltaTime());
}

// Despite how it reads, true means that network UN can be used: the build is for GooglePlay or
// AppStore and Init() ran with consent.
bool AdsManager::UnAvailable() const {
  return (market == Market::GooglePlay || market == Market::AppStore) && unInitialized;
}

void AdsManager::Init(bool g) {
  // The market's numeric value is the index, so adIdentifiers must keep the enum's order.
  adInUse = adIdentifiers[static_cast<std::size_t>(market)];
  if (market != Market::Amazon) {
    // Uses the existing instance, then one on this object, and adds a component only when both are
    // missing.
    SocialInstance* social = SocialInstance::Instance();
    if (!social) social = gameObject().GetComponent<SocialInstance>();
    if (!social) social = &gameObject().AddComponent<SocialInstance>();
    social->Init();
  }
  // Without consent UN is not set up at all, and its helpers then return false so the rotation
  // passes over it. AD and CH are set up either way and receive the consent as an option.
  if (g && (market == Market::GooglePlay || market == Market::AppStore)) {
    UN().Initialize(unGameId, {unInterstitialPlacement, unRewardedPlacement}, {{"gdpr.consent", "true"}});
    unInitialized = true;
  }
  if (!adInUse.appId.empty()) {
    std::vector<std::string> zones{adInUse.interstitialZone};
    if (!adInUse.rewardedZone.empty()) zones.push_back(adInUse.rewardedZone);
    std::map<std::string, std::string> options;
    if (g) options = {{"orientation", "any"}, {"gdprRequired", "true"}, {"gdprConsentString", "1"}};
    AD().Initialize(adInUse.appId, zones, std::move(options));
    // Dropping old subscriptions first keeps a repeated Init() from handling each event twice.
    AD().loaded.Unsubscribe(this);
    AD().expiring.Unsubscribe(this);
    AD().closed.Unsubscribe(this);
    AD().loaded.Subscribe(this, [this](AdFormat format, const std::string& zone) { OnAdLoaded(format, zone); });
    AD().expiring.Subscribe(this, [this](AdFormat format, const std::string& zone) { OnAdGone(format, zone); });
    AD().closed.Subscribe(this, [this](AdFormat format, const std::string& zone) { OnAdGone(format, zone); });
  }
  // ShowAds() therefore stays silent for the first 9 seconds after Init(), whatever
  // delayBetweenAds says.
  timeToShowAdsDelay = 9.0f;
  CH().Initialize("", {}, {});
  CH().SetConsent("personalData", g ? "true" : "false");
  CH().Request(AdFormat::Rewarded, kChRewarded);
  CH().Request(AdFormat::Interstitial, kChInterstitial);
  AD().Request(AdFormat::Interstitial, adInUse.interstitialZone);
  AD().Request(AdFormat::Rewarded, adInUse.rewardedZone);
  initialized = true;
}

void AdsManager::ShowAds() {
  if (timeToShowAdsDelay <= 0 && !test) ShowThreeAdsType();
}

// All three cases walk the same circle, UN, AD, CH, from different starting points, and || stops
// at the first success. With the cursor on UN and UN not ready, AD is shown and sets the cursor to
// CH, so the next call begins there. When nothing is ready, cursor and gap stay as they were. The
// gap is not checked here; callers do that.
void AdsManager::ShowThreeAdsType() {
  bool shown = false;
  switch (static_cast<Ads>(curAdsId)) {
    case Ads::UN: shown = ShowUnInterstitial() || ShowAdInterstitial() || ShowChInterstitial(); break;
    case Ads::CH: shown = ShowChInterstitial() || ShowUnInterstitial() || ShowAdInterstitial(); break;
    default: shown = ShowAdInterstitial() || ShowChInterstitial() || ShowUnInterstitial(); break;
  }
  if (!shown) engine::Debug::Log("No Ads, sorry");
}

bool AdsManager::ShowUnInterstitial() {
  if (!UnAvailable() || !UN().IsReady(unInterstitialPlacement)) return false;
  engine::Debug::Log("UN");
  UN().Show(AdFormat::Interstitial, unInterstitialPlacement, nullptr);
  curAdsId = static_cast<int>(Ads::AD);
  RestartGap();
  StartCoroutine(WatchUn());
  return true;
}

// Only logs the end of the advertisement. The 5 seconds come first so that isShowing() is not
// polled right after the show call.
engine::Routine AdsManager::WatchUn() {
  co_await engine::WaitForSecondsRealtime(5.0f);
  co_await engine::WaitWhile([] { return UN().isShowing(); });
  engine::Debug::Log("UN_DOWN");
}

bool AdsManager::ShowChInterstitial() {
  if (!CH().IsReady(kChInterstitial)) {
    // Asks now so that a later call may find one; this call falls through to the next network.
    CH().Request(AdFormat::Interstitial, kChInterstitial);
    return false;
  }
  engine::Debug::Log("CH");
  CH().Show(AdFormat::Interstitial, kChInterstitial, nullptr);
  curAdsId = static_cast<int>(Ads::UN);
  RestartGap();
  return true;
}

bool AdsManager::ShowAdInterstitial() {
  engine::Debug::Log("AD_REQUEST");
  // Needs both our flag, kept by OnAdLoaded() and OnAdGone(), and the client's own answer.
  if (!adInterstitialLoaded || !AD().IsReady(adInUse.interstitialZone)) {
    AD().Request(AdFormat::Interstitial, adInUse.interstitialZone);
    return false;
  }
  engine::Debug::Log("AD");
  // The flag stays down until OnAdLoaded() reports a new one; OnAdGone() requests it when this one
  // closes.
  adInterstitialLoaded = false;
  AD().Show(AdFormat::Interstitial, adInUse.interstitialZone, nullptr);
  curAdsId = static_cast<int>(Ads::CH);
  RestartGap();
  return true;
}

// Picks one network with no fallback, and consults neither the gap nor test. The rewarded kinds
// pay out with the rewardType already stored.
void AdsManager::ShowAds(int num) {
  switch (num) {
    case 0: UN().Show(AdFormat::Interstitial, unInterstitialPlacement, nullptr); break;
    case 1: ShowChInterstitial(); break;
    case 2: ShowAdInterstitial(); break;
    case 3: ShowUnRewarded(); break;
    case 4: ShowChRewarded(); break;
    case 5: ShowAdRewarded(); break;
    default: break;
  }
}

void AdsManager::ShowAdsReward(int type) {
  // Stored before showing because the reward is delivered later, from the completion callback,
  // which reads this member.
  rewardType = type;
  bool shown = false;
  switch (static_cast<Ads>(curAdsV4VCId)) {
    case Ads::UN: shown = ShowUnRewarded() || ShowAdRewarded() || ShowChRewarded(); break;
    case Ads::CH: shown = ShowChRewarded() || ShowUnRewarded() || ShowAdRewarded(); break;
    default: shown = ShowAdRewarded() || ShowChRewarded() || ShowUnRewarded(); break;
  }
  if (!shown) engine::Debug::Log("Fail");
}

bool AdsManager::ShowUnRewarded() {
  if (!UnAvailable() || !UN().IsReady(unRewardedPlacement)) return false;
  // The callback can outlive the manager, so it holds a handle and checks it instead of capturing
  // this.
  const engine::Handle<AdsManager> self(this);
  UN().Show(AdFormat::Rewarded, unRewardedPlacement, [self](AdShowResult result) {
    switch (result) {
      case AdShowResult::Failed: engine::Debug::LogError("The ad failed to be shown."); break;
      case AdShowResult::Skipped: engine::Debug::Log("The ad was skipped before reaching the end."); break;
      case AdShowResult::Finished:
        engine::Debug::Log("The ad was successfully shown.");
        // Only a video watched to the end pays; a failed or skipped one is just logged.
        if (self) self->RewardUser();
        break;
    }
  });
  curAdsV4VCId = static_cast<int>(Ads::AD);
  return true;
}

bool AdsManager::ShowChRewarded() {
  if (!CH().IsReady(kChRewarded)) return false;
  const engine::Handle<AdsManager> self(this);
  CH().Show(AdFormat::Rewarded, kChRewarded, [self](AdShowResult result) {
    if (result == AdShowResult::Finished && self) self->RewardUser();
  });
  // Moves the rewarded cursor only; the interstitial cursor and gap are untouched.
  curAdsV4VCId = static_cast<int>(Ads::UN);
  return true;
}

bool AdsManager::ShowAdRewarded() {
  if (!adRewardedLoaded || !AD().IsReady(adInUse.rewardedZone)) return false;
  adRewardedLoaded = false;
  const engine::Handle<AdsManager> self(this);
  AD().Show(AdFormat::Rewarded, adInUse.rewardedZone, [self](AdShowResult result) {
    if (result == AdShowResult::Finished && self) self->RewardUser();
  });
  curAdsV4VCId = static_cast<int>(Ads::CH);
  return true;
}

// The count goes up even when no receiver is open to take the reward.
void AdsManager::RewardUser() {
  ++rewardsDelivered;
  for (vx_RewardedVideoReceiver* screen : engine::FindObjectsOfType<vx_RewardedVideoReceiver>())
    screen->OnRewardedVideo(rewardType);
}

bool AdsManager::CheckVideo() {
  return adRewardedLoaded || (UnAvailable() && UN().IsReady(unRewardedPlacement)) || CH().IsReady(kChRewarded);
}

void AdsManager::ResetAdsTimer(bool plus) {
  if (plus) {
    ++curAdsId;
    if (curAdsId > 1) curAdsId = static_cast<int>(Ads::UN);
  }
  RestartGap();
  if (!adInterstitialLoaded) AD().Request(AdFormat::Interstitial, adInUse.interstitialZone);
}

// The zone, not the format, decides which flag is set.
void AdsManager::OnAdLoaded(AdFormat, const std::string& zone) {
  if (zone == adInUse.rewardedZone) adRewardedLoaded = true;
  if (zone == adInUse.interstitialZone) adInterstitialLoaded = true;
}

// Serves both expiry and closing: either way the advertisement is spent, so the flag drops and a
// replacement is requested, which OnAdLoaded() later reports.
void AdsManager::OnAdGone(AdFormat, const std::string& zone) {
  if (zone == adInUse.rewardedZone) {
    adRewardedLoaded = false;
    AD().Request(AdFormat::Rewarded, adInUse.rewardedZone);
  } else if (zone == adInUse.interstitialZone) {
    adInterstitialLoaded = false;
    AD().Request(AdFormat::Interstitial, adInUse.interstitialZone);
  }
}

// Keeps CH stocked by requesting the same kind that has just closed.
void AdsManager::OnChClosed(AdFormat format) {
  if (format == AdFormat::Interstitial) {
    CH().Request(AdFormat::Interstitial, kChInterstitial);
    engine::Debug::Log("CH_DOWN");
  } else {
    CH().Request(AdFormat::Rewarded, kChRewarded);
  }
}
