// A screen that grants something for a rewarded video watched to the end (the lobby, the class
// screen, the weapon customizer). The advertisement manager calls every open one.
#pragma once

class vx_RewardedVideoReceiver {
 public:
  virtual ~vx_RewardedVideoReceiver() = default;
  // `rewardType` is what the video was asked for (AdsManager::rewardType).
  virtual void OnRewardedVideo(int rewardType) = 0;
};
