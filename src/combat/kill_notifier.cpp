/*
 * Keeps a kill streak and queues a notice for each kill. NewKill raises the streak and refills the
 * timer, while CountDown, invoked once a second, drains it and puts Streak back to -1, the value
 * for no streak running.
 */
#include "combat/kill_notifier.h"

#include "combat/combat_services.h"
#include "platform/engine/scene.h"

vx_KillNotifierData vx_KillNotifierData::Default() {
  vx_KillNotifierData data;
  const char* names[] = {"First Blood", "Double Kill", "Multi Kill", "Rambo", "Fantastic", "Unbelievable", "Boss"};
  // The loop fills entries 0 to 6; the two lines after it add a second Boss at 7 and the head shot
  // at 8, the default HeatShotID.
  for (int i = 0; i < 7; ++i) data.KillsStreaks.push_back({names[i], static_cast<KillType>(i), "", "", 3, false});
  data.KillsStreaks.push_back({"Boss", KillType::Boss, "", "", 3, false});
  data.KillsStreaks.push_back({"HeadShot", KillType::HeatShot, "", "", 3, false});
  return data;
}

vx_KillNotifierManager* vx_KillNotifierManager::Instance() {
  static const engine::CachedFind<vx_KillNotifierManager> instance;
  return instance.get();
}

void vx_KillNotifierManager::NewKill(bool heatshot) {
  if (Streak < 0) {
    ResetTimer = Data.TimeToReset;
    // Cancelling first keeps two countdowns from draining the timer at double speed.
    CancelInvoke("CountDown");
    InvokeRepeating("CountDown", [this] { CountDown(); }, 1.0f, 1.0f);
  } else {
    ResetTimer = Data.TimeToReset;
  }
  const int count = static_cast<int>(Data.KillsStreaks.size());
  if (count == 0) return;
  // The last entry is kept out of the climb: with nine entries Streak stops at 7.
  if (Streak < count - 2) {
    const int before = Streak;
    Streak += 1;
    if (before == 0 && Streak == 1) vx_CombatServices::Achive("XqvRtm_PwzyKLHaEDw");
    if (Streak == 2) vx_CombatServices::Achive("XqvRtm_PwzyKLHaEEA");
  } else {
    Streak = count - 2;
  }
  // A head shot climbs the streak like any kill and merely shows another notice; an id outside the
  // list falls back to the streak's own.
  const int index = heatshot && Data.HeatShotID >= 0 && Data.HeatShotID < count ? Data.HeatShotID : Streak;
  vx_KillInfo notice = Data.KillsStreaks[static_cast<std::size_t>(index)];
  notice.TimeToShow = Data.TimeToShow;
  if (Data.OverrideOnNewStreak && !Queue.empty()) Queue.pop_front();
  Queue.push_back(std::move(notice));
}

void vx_KillNotifierManager::CountDown() {
  // With TimeToReset 7, the seventh tick without a new kill ends the streak.
  ResetTimer -= 1;
  if (ResetTimer <= 0) {
    Streak = -1;
    ResetTimer = Data.TimeToReset;
    CancelInvoke("CountDown");
  }
}
