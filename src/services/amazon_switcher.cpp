/*
 * Decides once, at Start(), whether its object stays active, comparing its own market, or its list
 * when more is set, with the manager's. With no manager, only objects whose market is GooglePlay
 * stay.
 */
#include "services/amazon_switcher.h"

#include <algorithm>

#include "platform/engine/game_object.h"
#include "services/ads_manager.h"

void AmazonSwitcher::Start() {
  const AdsManager* ads = AdsManager::Instance();
  bool show = false;
  if (!ads) {
    show = market == Market::GooglePlay;
  } else if (!more) {
    show = market == ads->market;
  } else {
    show = std::find(markets.begin(), markets.end(), ads->market) != markets.end();
  }
  gameObject().SetActive(show);
}
