// Timed interstitials inside a scene: every interval (the first one shorter with
// showImmediate) asks the advertisement manager for an interstitial, optionally a limited
// number of times; nothing when advertisements were turned off ("NOAD").
#pragma once

#include "platform/engine/component.h"

class AdsPeriodically : public engine::Behaviour {
 public:
  bool showImmediate = false;
  float delayImmediate = 5.0f;
  float timeToShowAds = 120.0f;
  bool limited = false;
  int numberOfLimit = 0;
  int curNumber = 0;
  float initTimeToShowAds = 0.0f;
  bool noad = false;

  void Start() override;
  void Update() override;
};
