/*
 * Counts down in each frame and asks AdsManager for an interstitial when time runs out, respecting
 * its shared gap and test switch.
 */
#include "services/ads_periodically.h"

#include "platform/engine/prefs.h"
#include "platform/engine/time.h"
#include "services/ads_manager.h"

void AdsPeriodically::Start() {
  // Read once, so a change to "NOAD" takes effect at the next Start().
  noad = engine::PlayerPrefs::GetInt("NOAD", 0) != 0;
  // Saved before the override: with the defaults and showImmediate, the first attempt comes after
  // 5 seconds and later ones every 120.
  initTimeToShowAds = timeToShowAds;
  if (showImmediate) timeToShowAds = delayImmediate;
}

void AdsPeriodically::Update() {
  if (noad || (limited && curNumber >= numberOfLimit)) return;
  timeToShowAds -= engine::Time::deltaTime();
  if (timeToShowAds >= 0) return;
  if (AdsManager* ads = AdsManager::Instance(); ads && ads->timeToShowAdsDelay <= 0 && !ads->test)
    ads->ShowThreeAdsType();
  // Runs even when nothing was shown, so numberOfLimit counts attempts, not advertisements.
  timeToShowAds = initTimeToShowAds;
  ++curNumber;
}
