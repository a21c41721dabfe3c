// Shows or hides its object by the build's store when its scene starts.
#pragma once

#include <vector>

#include "platform/engine/component.h"
#include "services/market.h"

class AmazonSwitcher : public engine::Behaviour {
 public:
  bool more = false;
  Market market = Market::GooglePlay;
  std::vector<Market> markets;

  void Start() override;
};
