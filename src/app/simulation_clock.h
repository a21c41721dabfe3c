// The clock that devices stepped together run on: fixed frames of simulated time, as fast as
// the CPU allows, or held to the wall clock (a room server's round clock is its wall clock).
#pragma once

#include <chrono>
#include <optional>
#include <thread>

class SimulationClock {
 public:
  static constexpr float kFrame = 1.0f / 60.0f;

  explicit SimulationClock(bool realtime) : realtime_(realtime) {}

  double now() const { return time_; }
  bool realtime() const { return realtime_; }
  // Holds the clock to the wall clock from now on, or lets it run free; the wall clock is
  // counted from the change, so nothing is made up for the free-running part.
  void SetRealtime(bool realtime) {
    if (realtime != realtime_) wallStart_.reset();
    realtime_ = realtime;
  }

  // Moves on one frame; in real time, first waits until the wall clock has caught up with it
  // (counted from the first frame, so that slow frames are made up for).
  void Tick() {
    if (realtime_ && !wallStart_) {
      wallStart_ = std::chrono::steady_clock::now();
      startOfRealtime_ = time_;
    }
    time_ += kFrame;
    if (realtime_) std::this_thread::sleep_until(*wallStart_ + std::chrono::duration<double>(time_ - startOfRealtime_));
  }

 private:
  bool realtime_;
  double time_ = 0;
  double startOfRealtime_ = 0;
  std::optional<std::chrono::steady_clock::time_point> wallStart_;
};
