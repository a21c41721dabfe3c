// The loop over one tick of several devices that the multi-device fixtures share: a fixture
// says what one tick does (advance the network, step every device); this repeats it a number
// of times, over a stretch of time, or until a condition holds.
#pragma once

#include <functional>
#include <utility>

#include <gtest/gtest.h>

namespace testsupport {

class DeviceClock {
 public:
  // `tick` steps every device once; Until waits at most `maxTicks` by default, and reports a
  // condition never reached as a test failure when `failWhenNotReached` is set.
  DeviceClock(std::function<void()> tick, int maxTicks, bool failWhenNotReached = true)
      : tick_(std::move(tick)), maxTicks_(maxTicks), failWhenNotReached_(failWhenNotReached) {}

  void Ticks(int count) const {
    for (int i = 0; i < count; ++i) tick_();
  }
  // Ticks of `dt` each until their times add up to `seconds` (the last one may pass it).
  void For(float seconds, float dt) const {
    for (float t = 0; t < seconds; t += dt) tick_();
  }
  // Ticks until `condition` holds, checking it before each tick; false when it never does.
  bool Until(const std::function<bool()>& condition) const { return Until(condition, maxTicks_); }
  bool Until(const std::function<bool()>& condition, int maxTicks) const {
    for (int i = 0; i < maxTicks; ++i) {
      if (condition()) return true;
      tick_();
    }
    if (failWhenNotReached_) ADD_FAILURE() << "condition not reached";
    return false;
  }

 private:
  std::function<void()> tick_;
  int maxTicks_;
  bool failWhenNotReached_;
};

}  // namespace testsupport
