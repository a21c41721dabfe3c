/*
 * Gives menu buttons one object to call, passing each press to the advertisement manager, the
 * game-services bridge, the application or the scene helper. Managers are looked up at the moment
 * of the press, and a missing one skips only the part that needs it, except in RateGame, which
 * then does nothing.
 */
#include "services/utils.h"

#include "platform/engine/analytics.h"
#include "platform/engine/application.h"
#include "platform/engine/prefs.h"
#include "platform/engine/scene.h"
#include "services/ads_manager.h"
#include "services/ads_periodically.h"
#include "services/social_instance.h"
#include "services/utility_helper.h"

std::string Utils::StorePage() const {
  switch (market) {
    case Market::Amazon: return "amzn://apps/android?p=" + applicationId;
    case Market::AppStore: return "itms-apps://itunes.apple.com/app/" + applicationId;
    case Market::GooglePlay: break;
  }
  return "market://details?id=" + applicationId;
}

void Utils::LoadScene(const std::string& name) {
  // The scene change is scheduled whether or not a manager exists; the delayed call holds its own
  // copy of name.
  if (AdsManager* ads = AdsManager::Instance()) ads->ShowAds();
  // Through the loading scene, as every scene change.
  Invoke("LoadScene", [name] { vx_UtilityHelper::LoadLevel(name); }, kSceneDelay);
}

void Utils::RateGame() {
  if (market != Market::GooglePlay || !AdsManager::Instance()) return;
  // Records that the page was requested, not that a rating was given.
  engine::PlayerPrefs::SetInt(kRateKey, 1);
  engine::Application::OpenURL(StorePage());
}

void Utils::OpenUrl(const std::string& url) { engine::Application::OpenURL(url); }

void Utils::OpenGameUrl() { engine::Application::OpenURL(StorePage()); }

void Utils::Analytics(const std::string& name) { engine::Analytics::CustomEvent(name); }

void Utils::Quit() { engine::Application::Quit(); }

void Utils::StopADs() {
  engine::PlayerPrefs::SetInt(kNoAdsKey, 1);
  // Existing timed components are switched off directly as well, so they need not read the stored
  // key again.
  for (AdsPeriodically* timed : engine::FindObjectsOfType<AdsPeriodically>(true)) timed->noad = true;
}

void Utils::ShowAds(int num) {
  if (AdsManager* ads = AdsManager::Instance()) ads->ShowAds(num);
}

void Utils::ShowAchive() {
  if (SocialInstance* social = SocialInstance::Instance()) social->ShowAchievements();
}

void Utils::ShowLeaderBoard() {
  if (SocialInstance* social = SocialInstance::Instance()) social->ShowLeaderboards();
}
