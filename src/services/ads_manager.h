// The advertisement manager: one per device, kept across scene loads. It sets the three
// networks up with the player's consent, rotates interstitials between them so consecutive
// advertisements come from different networks, falls back to the next network when one has
// nothing ready, keeps a minimum gap between interstitials, and shows rewarded videos whose
// completion rewards the open screens (vx_RewardedVideoReceiver).
#pragma once

#include <array>
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/device.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/services/ad_network_client.h"
#include "services/market.h"

class AdsManager : public engine::Behaviour {
 public:
  struct AdIdentifiers {
    std::string appId;
    std::string interstitialZone;
    std::string rewardedZone;
  };

  // ---- scene values
  Market market = Market::GooglePlay;
  // Network AD's identifiers for each market (GooglePlay, Amazon, AppStore).
  std::array<AdIdentifiers, 3> adIdentifiers{{{"app-vxfps-google", "vz-google-inter", "vz-google-reward"},
                                              {"app-vxfps-amazon", "vz-amazon-inter", "vz-amazon-reward"},
                                              {"app-vxfps-apple", "vz-apple-inter", "vz-apple-reward"}}};
  // Network UN's game id and placements.
  std::string unGameId = "vxfps-game";
  std::string unInterstitialPlacement = "video";
  std::string unRewardedPlacement = "rewardedVideo";
  float delayBetweenAds = 60.0f;
  // Kept in the component; no flow reads them.
  bool autoLoadNextScene = false;
  std::string levelName;
  // Interstitials asked for through ShowAds() are never shown.
  bool test = false;

  // ---- run time
  int curAdsId = static_cast<int>(Ads::UN);
  int curAdsV4VCId = static_cast<int>(Ads::UN);
  float timeToShowAdsDelay = 0.0f;
  int rewardType = -1;
  // The AD identifiers chosen at Init.
  AdIdentifiers adInUse;
  bool initialized = false;
  bool unInitialized = false;
  // The AD advertisements loaded now.
  bool adInterstitialLoaded = false;
  bool adRewardedLoaded = false;
  // Rewards delivered (for the command line and tests).
  int rewardsDelivered = 0;

  // The first manager created on the device; absent before and once destroyed.
  static AdsManager* Instance();

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void Update() override;

  // Sets the networks up; `g` is the player's consent.
  void Init(bool g);
  // An interstitial when the gap allows and test is off.
  void ShowAds();
  // An interstitial from the first network, in rotation order, that has one ready.
  void ShowThreeAdsType();
  // One kind directly: 0 UN, 1 CH, 2 AD interstitial; 3 UN, 4 CH, 5 AD rewarded.
  void ShowAds(int num);
  void ShowAdsReward(int type = -1);
  // Delivers the reward of a rewarded video watched to the end to every open screen.
  void RewardUser();
  // A rewarded video is ready on some network.
  bool CheckVideo();
  // With `plus`, moves the rotation on by one (values above 1 wrap to UN); restarts the gap and
  // asks AD for an interstitial when none is loaded.
  void ResetAdsTimer(bool plus);

  static services::UnAdsClient& UN();
  static services::AdAdsClient& AD();
  static services::ChAdsClient& CH();
  // The default location of network CH.
  static constexpr const char* kChInterstitial = "Default/interstitial";
  static constexpr const char* kChRewarded = "Default/rewarded";

 private:
  bool UnAvailable() const;
  bool ShowUnInterstitial();
  bool ShowChInterstitial();
  bool ShowAdInterstitial();
  bool ShowUnRewarded();
  bool ShowChRewarded();
  bool ShowAdRewarded();
  void RestartGap() { timeToShowAdsDelay = delayBetweenAds; }
  void OnAdLoaded(services::AdFormat format, const std::string& zone);
  void OnAdGone(services::AdFormat format, const std::string& zone);
  void OnChClosed(services::AdFormat format);
  engine::Routine WatchUn();

  static engine::DeviceLocal<engine::Handle<AdsManager>> instance_;
  bool listening_ = false;
};
