// Kill-streak notices on the killer's device: each kill within the streak window climbs one
// step of the streak list (a headshot shows the headshot notice), and the notices queue up.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/engine/component.h"

enum class KillType : int { Firts = 0, Double = 1, Multi = 2, Rambo = 3, Fantastic = 4, Unbelievable = 5, Boss = 6, HeatShot = 7 };

struct vx_KillInfo {
  std::string KillName;
  KillType m_Type = KillType::Firts;
  std::string KillLogo;
  std::string KillClip;
  float TimeToShow = 3;
  bool AlredyShow = false;
};

// The notifier's settings asset.
struct vx_KillNotifierData {
  std::vector<vx_KillInfo> KillsStreaks;
  float TimeToReset = 7;
  float TimeToShow = 3;
  float Delay = 1;
  int HeatShotID = 8;
  bool OverrideOnNewStreak = true;

  // The default streak list: First .. Boss, then the headshot notice at HeatShotID.
  static vx_KillNotifierData Default();
};

class vx_KillNotifierManager : public engine::Behaviour {
 public:
  static vx_KillNotifierManager* Instance();

  void NewKill(bool heatshot);

  vx_KillNotifierData Data = vx_KillNotifierData::Default();
  int Streak = -1;
  float ResetTimer = 7;
  // Notices waiting or on show, oldest first.
  std::deque<vx_KillInfo> Queue;

 private:
  void CountDown();
};
