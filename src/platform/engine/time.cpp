/*
 * Answers the game's time queries from the clock of the current device, looked up on each call.
 * Only time, timeAsDouble and deltaTime switch to the step's values inside a physics step.
 */
#include "platform/engine/time.h"

#include "platform/engine/device.h"

namespace engine {

static Clock& Now() { return Device::Current().clock(); }

float Time::time() { return static_cast<float>(timeAsDouble()); }
double Time::timeAsDouble() {
  const Clock& c = Now();
  return c.inFixedTimeStep ? c.fixedTime : c.time;
}
float Time::deltaTime() {
  const Clock& c = Now();
  return c.inFixedTimeStep ? c.fixedDeltaTime : c.deltaTime;
}
float Time::unscaledTime() { return static_cast<float>(Now().unscaledTime); }
float Time::unscaledDeltaTime() { return Now().unscaledDeltaTime; }
float Time::fixedTime() { return static_cast<float>(Now().fixedTime); }
float Time::fixedDeltaTime() { return Now().fixedDeltaTime; }
// Read from the clock's per-frame value, so it stands still within a frame.
float Time::realtimeSinceStartup() { return static_cast<float>(Now().unscaledTime); }
float Time::timeScale() { return Now().timeScale; }
// Negative scales become 0.
void Time::setTimeScale(float scale) { Now().timeScale = scale < 0.0f ? 0.0f : scale; }
int Time::frameCount() { return Now().frameCount; }

}  // namespace engine
