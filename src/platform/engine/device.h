// A device is everything process-wide of one simulated phone: scenes, time, log, routines,
// its services (network client, web client, prefs, ...) and the values of every game static.
// Several devices can live in one process; each is stepped on one thread at a time, several
// at once on different threads, and `Device::Current()` is the one the calling thread steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/log.h"
#include "platform/engine/system_registry.h"
#include "platform/engine/time.h"

namespace engine {

class Device;
class SceneManager;
class RoutineScheduler;

// A device-wide service, created on first use by `Device::System<T>()` from `T(Device&)`.
// BeginFrame runs first in every frame (deliver network messages, finished web requests),
// EndFrame last before destruction and scene loads (send state streams).
class DeviceSystem {
 public:
  virtual ~DeviceSystem() = default;
  virtual void BeginFrame() {}
  virtual void EndFrame() {}
};

struct DeviceOptions {
  std::string name = "device";
  std::uint64_t seed = 1;
  // Where data assets are read from (the repository's data/ folder by default).
  std::filesystem::path dataDir;
  // Where this device keeps its files (preferences, credential store); empty: keep nothing on
  // disk.
  std::filesystem::path storageDir;
  // Data assets given as JSON text, served in place of their files (a tuning run's changed
  // catalogue, say): asset name to text.
  std::map<std::string, std::string> assetTexts;
};

class Device {
 public:
  explicit Device(DeviceOptions options = {});
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // The device being stepped (or made current by a DeviceScope). Aborts when there is none:
  // game code only runs inside a device.
  static Device& Current();
  static Device* CurrentOrNull();

  const DeviceOptions& options() const { return options_; }
  const std::string& name() const { return options_.name; }

  // Runs one frame of `dt` seconds of unscaled time.
  void Step(float dt);
  // Step in two parts: BeginStep advances the clock and runs every system's BeginFrame (what
  // arrived from the network and the web); FinishStep runs the rest of the frame, which hears
  // nothing more from outside.
  void BeginStep(float dt);
  void FinishStep();
  bool inFrame() const { return inFrame_; }

  // A widget operated between frames (a person at the terminal, a test) acts as a touch during a
  // frame does: a scene load its handlers ask for waits for the next frame instead of freeing the
  // widget, and the handler's own object, while they still run.
  class WidgetPress {
   public:
    explicit WidgetPress(Device& device) : device_(device) { ++device_.widgetPresses_; }
    ~WidgetPress() { --device_.widgetPresses_; }
    WidgetPress(const WidgetPress&) = delete;
    WidgetPress& operator=(const WidgetPress&) = delete;

   private:
    Device& device_;
  };
  // Scene loads asked for now wait for the next frame.
  bool loadsWait() const { return inFrame_ || widgetPresses_ > 0; }

  Clock& clock() { return clock_; }
  Log& log() { return log_; }
  SceneManager& scenes() { return *scenes_; }
  RoutineScheduler& routines() { return *routines_; }

  template <class T>
  T& System() {
    return systems_.Get<T>(*this);
  }
  template <class T>
  T* FindSystem() const {
    return systems_.Find<T>();
  }

  // Changes whenever what a find by type could answer may have changed: a component added, an
  // object switched on, a scene loaded or an object moved between scenes (see CachedFind).
  std::uint64_t sceneShapeVersion() const { return sceneShapeVersion_; }
  void SceneShapeChanged() { ++sceneShapeVersion_; }

  // Storage behind DeviceLocal.
  template <class T>
  T& Local(std::size_t slot, const T& initial) {
    if (slot >= locals_.size()) locals_.resize(slot + 1);
    if (!locals_[slot]) locals_[slot] = std::make_unique<LocalHolder<T>>(initial);
    return static_cast<LocalHolder<T>*>(locals_[slot].get())->value;
  }

 private:
  struct LocalHolderBase {
    virtual ~LocalHolderBase() = default;
  };
  template <class T>
  struct LocalHolder : LocalHolderBase {
    explicit LocalHolder(const T& v) : value(v) {}
    T value;
  };

  void RunFixedSteps();

  DeviceOptions options_;
  Clock clock_;
  Log log_;
  std::unique_ptr<SceneManager> scenes_;
  std::unique_ptr<RoutineScheduler> routines_;
  SystemRegistry<DeviceSystem> systems_;
  std::vector<std::unique_ptr<LocalHolderBase>> locals_;
  std::uint64_t sceneShapeVersion_ = 0;
  bool inFrame_ = false;
  int widgetPresses_ = 0;
};

// Makes a device current for a scope (set-up code and tests that call game code outside Step).
class DeviceScope {
 public:
  explicit DeviceScope(Device& device);
  ~DeviceScope();
  DeviceScope(const DeviceScope&) = delete;
  DeviceScope& operator=(const DeviceScope&) = delete;

 private:
  Device* previous_;
};

namespace detail {
std::size_t NewDeviceLocalSlot();
}

// A static whose value belongs to the current device: game code keeps the natural static
// spelling (`static DeviceLocal<bool> isAlive; isAlive = true;`) while every device in the
// process has its own value, starting from `initial`.
template <class T>
class DeviceLocal {
 public:
  DeviceLocal() : slot_(detail::NewDeviceLocalSlot()), initial_() {}
  explicit DeviceLocal(T initial) : slot_(detail::NewDeviceLocalSlot()), initial_(std::move(initial)) {}
  DeviceLocal(const DeviceLocal&) = delete;

  T& get() const { return Device::Current().Local<T>(slot_, initial_); }
  operator T&() const { return get(); }
  T* operator->() const { return &get(); }
  DeviceLocal& operator=(const T& value) {
    get() = value;
    return *this;
  }

 private:
  std::size_t slot_;
  T initial_;
};

}  // namespace engine
