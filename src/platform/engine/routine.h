// Routines: C++20 coroutines bound to a behaviour and stepped by the frame. A routine is a
// member function returning `Routine` that waits with co_await:
//
//   engine::Routine vx_Thing::Blink() {
//     co_await engine::WaitForSeconds(1.5f);   // game time
//     co_await engine::NextFrame();            // one frame
//     co_await engine::WaitUntil([this] { return ready_; });
//     co_await Other();                        // a nested routine, to its end
//   }
//   StartCoroutine(Blink());
//
// A started routine runs at once up to its first wait. Timed waits and conditions are checked
// after Update each frame; WaitForFixedUpdate resumes after the next physics step.
#pragma once

#include <coroutine>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/component.h"

namespace engine {

class Device;

enum class WaitKind { None, Frame, Seconds, RealSeconds, FixedStep, Until, Routine };

struct WaitState {
  WaitKind kind = WaitKind::None;
  double until = 0.0;               // Seconds / RealSeconds: time to resume at
  std::uint64_t after = 0;          // Frame: frame count; FixedStep: step count
  std::function<bool()> condition;  // Until
  std::uint64_t child = 0;          // Routine: the nested routine's id
};

class Routine {
 public:
  struct promise_type {
    WaitState wait;
    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine(Routine&& other) noexcept : handle_(other.handle_) { other.handle_ = {}; }
  Routine& operator=(Routine&& other) noexcept;
  Routine(const Routine&) = delete;
  ~Routine();

  // Taken by the scheduler when started.
  Handle Release() {
    Handle h = handle_;
    handle_ = {};
    return h;
  }

  // Awaiting a routine runs it as a nested routine and resumes when it has ended.
  bool await_ready() const noexcept { return false; }
  void await_suspend(Handle parent);
  void await_resume() const noexcept {}

 private:
  explicit Routine(Handle h) : handle_(h) {}
  Handle handle_;
};

// Waits `seconds` of game (scaled) time.
struct WaitForSeconds {
  float seconds;
  explicit WaitForSeconds(float s) : seconds(s) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

// Waits `seconds` of unscaled time.
struct WaitForSecondsRealtime {
  float seconds;
  explicit WaitForSecondsRealtime(float s) : seconds(s) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

// Waits for the next frame.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

// Waits for the end of the next physics step.
struct WaitForFixedUpdate {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

// Waits until the condition holds (checked once per frame).
struct WaitUntil {
  std::function<bool()> condition;
  explicit WaitUntil(std::function<bool()> c) : condition(std::move(c)) {}
  bool await_ready() const { return condition(); }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

// Waits while the condition holds.
inline WaitUntil WaitWhile(std::function<bool()> condition) {
  return WaitUntil([c = std::move(condition)] { return !c(); });
}

// Runs the routines and delayed calls of one device.
class RoutineScheduler {
 public:
  explicit RoutineScheduler(Device& device) : device_(device) {}
  ~RoutineScheduler();
  RoutineScheduler(const RoutineScheduler&) = delete;
  RoutineScheduler& operator=(const RoutineScheduler&) = delete;

  // Runs the routine to its first wait; returns its id, or 0 when it already ended.
  std::uint64_t Start(Behaviour* owner, Routine routine, std::uint64_t parent = 0);
  void Stop(std::uint64_t id);
  void StopAll(const Behaviour* owner);
  bool IsRunning(std::uint64_t id) const;
  std::size_t runningCount() const;

  void Invoke(Behaviour* owner, std::string name, std::function<void()> call, float delay, float repeatRate);
  // An empty name cancels all of the owner's calls.
  void CancelInvoke(const Behaviour* owner, std::string_view name);
  bool IsInvoking(const Behaviour* owner, std::string_view name) const;
  // Forgets everything the owner had (it is being destroyed).
  void Forget(const Behaviour* owner);

  // Resumes what waits on a frame, on time or on a condition, then runs due delayed calls.
  void AfterUpdate();
  // Resumes what waits on a physics step.
  void AfterFixedStep();

  // The routine being resumed now (0 outside a routine): awaitables attach to it.
  std::uint64_t currentId() const { return current_; }

 private:
  struct Entry {
    std::uint64_t id;
    Behaviour* owner;
    Routine::Handle handle;
    std::uint64_t parent;
    bool stopped;
  };
  struct DelayedCall {
    Behaviour* owner;
    std::string name;
    std::function<void()> call;
    double due;
    float repeatRate;  // <= 0: once
    bool cancelled;
  };
  Entry* Find(std::uint64_t id);
  const Entry* Find(std::uint64_t id) const;
  void Resume(Entry& entry);
  // Stops without compacting the list (safe while iterating it).
  void Halt(std::uint64_t id);
  bool Ready(const Entry& entry) const;
  void Compact();

  Device& device_;
  std::vector<Entry> entries_;
  std::vector<DelayedCall> calls_;
  std::uint64_t nextId_ = 1;
  std::uint64_t current_ = 0;
  int tickDepth_ = 0;
};

}  // namespace engine
