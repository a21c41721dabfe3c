// Time of one device. A simulation clock: each frame advances it by the step the runner gives,
// so a match can run faster than real time (same fixed steps, same results) or be tied to the
// wall clock by a runner that passes the real elapsed time.
#pragma once

#include <cstdint>

namespace engine {

struct Clock {
  float timeScale = 1.0f;
  float fixedDeltaTime = 0.02f;
  // A long frame is cut to this much scaled time, so that physics does not spiral.
  float maximumDeltaTime = 1.0f / 3.0f;

  double time = 0.0;          // scaled time at the start of this frame
  double unscaledTime = 0.0;  // unscaled time at the start of this frame
  double fixedTime = 0.0;     // time of the latest physics step
  float deltaTime = 0.0f;
  float unscaledDeltaTime = 0.0f;
  int frameCount = 0;
  std::uint64_t fixedStepCount = 0;
  bool inFixedTimeStep = false;
};

// The game's spelling of time, for the device being stepped. During a physics step `time()` is
// the step's time and `deltaTime()` the fixed step, as the engine reports them there.
struct Time {
  static float time();
  static double timeAsDouble();
  static float deltaTime();
  static float unscaledTime();
  static float unscaledDeltaTime();
  static float fixedTime();
  static float fixedDeltaTime();
  static float realtimeSinceStartup();
  static float timeScale();
  static void setTimeScale(float scale);
  static int frameCount();
};

}  // namespace engine
