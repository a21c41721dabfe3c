// Button helpers of the menus: scene change after an interstitial, rating, links, analytics,
// quitting, turning advertisements off, direct advertisement shows and the game-services
// screens.
#pragma once

#include <string>

#include "platform/engine/component.h"
#include "services/market.h"

class Utils : public engine::Behaviour {
 public:
  static constexpr const char* kRateKey = "Rate";
  static constexpr const char* kNoAdsKey = "NOAD";
  static constexpr float kSceneDelay = 5.0f;

  // ---- scene values
  Market market = Market::GooglePlay;
  std::string applicationId = "com.vxfps.game";

  // The store's page of this application on the build's store.
  std::string StorePage() const;

  // Shows an interstitial when there is a manager, then after 5 seconds changes scene.
  void LoadScene(const std::string& name);
  // On a GooglePlay build with an advertisement manager: stores "Rate" = 1 and opens the page.
  void RateGame();
  void OpenUrl(const std::string& url);
  void OpenGameUrl();
  void Analytics(const std::string& name);
  void Quit();
  // Stores "NOAD" = 1 and turns the scene's timed advertisements off.
  void StopADs();
  void ShowAds(int num);
  void ShowAchive();
  void ShowLeaderBoard();
};
