/*
 * Owns one simulated phone and runs its frames. BeginStep advances the clock and lets the services
 * take in what arrived; FinishStep then runs starts, fixed steps, updates, routines, late updates,
 * the services' end of frame and destruction. Both make the device current through DeviceScope, as
 * construction and destruction do, since game code finds it through Device::Current().
 */
#include "platform/engine/device.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/engine/routine.h"
#include "platform/engine/scene.h"

#ifndef VXFPS_DEFAULT_DATA_DIR
#define VXFPS_DEFAULT_DATA_DIR "data"
#endif

namespace engine {

static thread_local Device* current = nullptr;

static std::filesystem::path DefaultDataDir() {
  if (const char* env = std::getenv("VXFPS_DATA_DIR"); env && *env) return env;
  return VXFPS_DEFAULT_DATA_DIR;
}

Device::Device(DeviceOptions options) : options_(std::move(options)), log_(options_.name) {
  if (options_.dataDir.empty()) options_.dataDir = DefaultDataDir();
  DeviceScope scope(*this);
  routines_ = std::make_unique<RoutineScheduler>(*this);
  scenes_ = std::make_unique<SceneManager>(*this);
}

Device::~Device() {
  DeviceScope scope(*this);
  // Scenes go before the scheduler because disabling a behaviour reaches into routines().
  scenes_->UnloadAll();
  scenes_.reset();
  routines_.reset();
  systems_.Clear();
  locals_.clear();
}

Device& Device::Current() {
  if (!current) {
    std::fprintf(stderr, "engine: game code ran with no current device\n");
    std::abort();
  }
  return *current;
}

Device* Device::CurrentOrNull() { return current; }

void Device::Step(float dt) {
  BeginStep(dt);
  FinishStep();
}

void Device::BeginStep(float dt) {
  DeviceScope scope(*this);
  inFrame_ = true;
  clock_.unscaledDeltaTime = dt;
  // The cap applies after scaling: with a maximumDeltaTime of 0.1, a 0.5 second step at scale 1
  // moves time by 0.1 but unscaledTime by 0.5.
  clock_.deltaTime = std::min(dt * clock_.timeScale, clock_.maximumDeltaTime);
  clock_.time += clock_.deltaTime;
  clock_.unscaledTime += dt;
  ++clock_.frameCount;

  systems_.ForEach([](DeviceSystem& s) { s.BeginFrame(); });
}

void Device::FinishStep() {
  DeviceScope scope(*this);
  scenes_->ForEachScene([](Scene& s) { s.RunStarts(); });
  RunFixedSteps();
  // Fixed steps may have created behaviours, and their Start has to come before their first
  // Update.
  scenes_->ForEachScene([](Scene& s) { s.RunStarts(); });
  scenes_->ForEachScene([](Scene& s) { s.RunUpdate(); });
  scenes_->ForEachScene([](Scene& s) { s.RunSystemsFrame(); });
  routines_->AfterUpdate();
  scenes_->ForEachScene([](Scene& s) { s.RunLateUpdate(); });
  systems_.ForEach([](DeviceSystem& s) { s.EndFrame(); });
  const double now = clock_.time;
  scenes_->ForEachScene([now](Scene& s) { s.FlushDestroyed(now); });
  scenes_->EndOfFrame();
  inFrame_ = false;
}

void Device::RunFixedSteps() {
  const double step = clock_.fixedDeltaTime;
  // With a step of 0.02 and fixedTime at 0.04, a clock at 0.1 runs three steps. The small
  // tolerance keeps rounding error from delaying a step that is due to the next frame.
  while (clock_.fixedTime + step <= clock_.time + 1e-9) {
    clock_.fixedTime += step;
    ++clock_.fixedStepCount;
    clock_.inFixedTimeStep = true;
    scenes_->ForEachScene([](Scene& s) { s.RunFixedUpdate(); });
    scenes_->ForEachScene([&](Scene& s) { s.RunSystemsFixedStep(static_cast<float>(step)); });
    clock_.inFixedTimeStep = false;
    routines_->AfterFixedStep();
  }
}

DeviceScope::DeviceScope(Device& device) : previous_(current) { current = &device; }
DeviceScope::~DeviceScope() { current = previous_; }

namespace detail {
// Slots are shared by the whole process, so one index means the same DeviceLocal in each device's
// locals_.
std::size_t NewDeviceLocalSlot() {
  static std::atomic<std::size_t> next{0};
  return next++;
}
}  // namespace detail

}  // namespace engine
