// The round clock: every client counts the same round down against the service's shared
// clock from the reference instant the master client publishes in "RoomTime". At the end of a
// round (time over or a score limit) a 10-second countdown runs, then either the result
// screen of a single match is shown or a new round starts in the same scene. The master
// client closes the room to newcomers 30 seconds before the end of the first round that gets
// there.
#pragma once

#include <limits>
#include <span>

#include "match/match_types.h"
#include "match/network_helper.h"
#include "platform/net/rpc.h"

class vx_RoundTime : public vx_NetworkHelper {
 public:
  // Sent by the match manager (buffered): the wait in seconds before the round clock starts.
  static constexpr net::Rpc<int> kRpcStartTime{"RpcStartTime"};

  static constexpr const char* StartTimeKey = "RoomTime";
  static vx_RoundTime* Instance();
  // Whether this device's round clock has ended the round: nothing hurts anyone until the next
  // round (a grenade landing after the end would change the scores the result screen read).
  static bool RoundIsOver() {
    const vx_RoundTime* clock = Instance();
    return clock && clock->isFinish();
  }

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnFixedUpdate() override;
  void OnUpdate() override;

  void Init();
  void GetTime(bool ResetReference);
  void RestartTime();
  void FinishRound();
  void StartNewRoundAndKeepData();
  void StartTime();

  bool isFinish() const { return isFinish_; }
  bool Initialized() const { return initialized_; }
  bool Pause = false;
  // More than 7 seconds since the scene was loaded.
  bool GetTimeServed() const;

  RoundStyle m_RoundStyle = RoundStyle::Rounds;
  int RoundDuration = 0;
  float CurrentTime = 0;
  float m_Reference = 0;
  int m_countdown = 10;
  bool roomClose = false;

 private:
  void RpcStartTime(int wait);
  void Refresh();
  void Countdown();
  void FinishGame();
  void ShowWaitingText();
  float ServerTime() const;

  bool isFinish_ = false;
  bool initialized_ = false;
  float t_ = 0;
  float loadTime_ = 0;
  // The reference of the round this client finished last (NaN before the first).
  float finishedReference_ = std::numeric_limits<float>::quiet_NaN();
};
