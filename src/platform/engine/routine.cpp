/*
 * Runs coroutines and delayed calls for a device. Each awaitable records in the suspended
 * routine's promise what it waits for, and the scheduler reads that record to decide when to
 * resume it. Start runs a routine to its first wait; AfterUpdate then serves waits on frames,
 * time, conditions and nested routines, and AfterFixedStep serves waits on physics steps. Entries
 * are found again by id after a resume, because the list can change while a routine runs.
 */
#include "platform/engine/routine.h"

#include <algorithm>
#include <exception>

#include "platform/engine/device.h"
#include "platform/engine/log.h"

namespace engine {

// Runs inside the coroutine's own handler, so the bare throw brings the exception back for its
// message. On return the coroutine reaches its final suspend and counts as done, so a parent
// awaiting it carries on as after a normal end.
void Routine::promise_type::unhandled_exception() {
  try {
    throw;
  } catch (const std::exception& e) {
    Debug::LogError(std::string("Routine failed: ") + e.what());
  } catch (...) {
    Debug::LogError("Routine failed with an unknown error");
  }
}

Routine& Routine::operator=(Routine&& other) noexcept {
  if (this != &other) {
    if (handle_) handle_.destroy();
    handle_ = other.handle_;
    other.handle_ = {};
  }
  return *this;
}

// Frees the frame of a routine that was not started; Release and the moves leave the handle empty
// once ownership has passed on.
Routine::~Routine() {
  if (handle_) handle_.destroy();
}

static RoutineScheduler& Scheduler() { return Device::Current().routines(); }

// A child that ends in its first step gives id 0, which no entry has, so the parent is ready at
// the next AfterUpdate rather than at once.
void Routine::await_suspend(Handle parent) {
  RoutineScheduler& scheduler = Scheduler();
  const std::uint64_t parentId = scheduler.currentId();
  parent.promise().wait = {WaitKind::Routine, 0, 0, {}, 0};
  // The nested routine belongs to the same behaviour; the parent waits until it has ended.
  parent.promise().wait.child = scheduler.Start(nullptr, std::move(*this), parentId);
}

void WaitForSeconds::await_suspend(Routine::Handle h) const {
  h.promise().wait = {WaitKind::Seconds, Device::Current().clock().time + seconds, 0, {}, 0};
}

void WaitForSecondsRealtime::await_suspend(Routine::Handle h) const {
  h.promise().wait = {WaitKind::RealSeconds, Device::Current().clock().unscaledTime + seconds, 0, {}, 0};
}

// Suspending in frame 10 stores 10, so the routine resumes from frame 11, even if AfterUpdate has
// yet to run in frame 10.
void NextFrame::await_suspend(Routine::Handle h) const {
  h.promise().wait = {WaitKind::Frame, 0, static_cast<std::uint64_t>(Device::Current().clock().frameCount), {}, 0};
}

void WaitForFixedUpdate::await_suspend(Routine::Handle h) const {
  h.promise().wait = {WaitKind::FixedStep, 0, Device::Current().clock().fixedStepCount, {}, 0};
}

void WaitUntil::await_suspend(Routine::Handle h) const { h.promise().wait = {WaitKind::Until, 0, 0, condition, 0}; }

RoutineScheduler::~RoutineScheduler() {
  for (Entry& e : entries_)
    if (e.handle) e.handle.destroy();
}

RoutineScheduler::Entry* RoutineScheduler::Find(std::uint64_t id) {
  for (Entry& e : entries_)
    if (e.id == id) return &e;
  return nullptr;
}

const RoutineScheduler::Entry* RoutineScheduler::Find(std::uint64_t id) const {
  for (const Entry& e : entries_)
    if (e.id == id) return &e;
  return nullptr;
}

// Takes over the coroutine frame; an empty routine gives 0. The entry must be listed before the
// first step, since that step may await a nested routine, which finds its parent by id to inherit
// the owner.
std::uint64_t RoutineScheduler::Start(Behaviour* owner, Routine routine, std::uint64_t parent) {
  Routine::Handle handle = routine.Release();
  if (!handle) return 0;
  if (parent) {
    if (const Entry* p = Find(parent)) owner = p->owner;
  }
  const std::uint64_t id = nextId_++;
  entries_.push_back({id, owner, handle, parent, false});
  Resume(entries_.back());
  const Entry* entry = Find(id);
  return entry && !entry->stopped ? id : 0;
}

// Resumes can nest: when routine 5 awaits a new routine 6, current_ goes 5, 6, 5. It must be
// restored before Stop, or Halt would take the finished routine for a running one and not destroy
// it.
void RoutineScheduler::Resume(Entry& entry) {
  const std::uint64_t id = entry.id;
  Routine::Handle handle = entry.handle;
  handle.promise().wait = {};
  const std::uint64_t previous = current_;
  current_ = id;
  handle.resume();
  current_ = previous;
  Entry* after = Find(id);  // the vector may have grown while the routine ran
  if (after && (handle.done() || after->stopped)) Stop(id);
}

void RoutineScheduler::Stop(std::uint64_t id) {
  Halt(id);
  Compact();
}

void RoutineScheduler::Halt(std::uint64_t id) {
  Entry* entry = Find(id);
  if (!entry || !entry->handle) return;
  entry->stopped = true;
  // A routine cannot be destroyed while it runs; it is destroyed when it next suspends.
  if (id == current_) return;
  for (std::uint64_t running = current_; running;) {
    const Entry* r = Find(running);
    if (!r) break;
    if (r->parent == id) return;  // its nested routine is running: wait for it to suspend
    running = r->parent;
  }
  // The entry gives up the handle first, because destroying the frame runs the destructors of the
  // routine's locals, which may call back into the scheduler; a second Halt of this id then
  // returns early.
  Routine::Handle handle = entry->handle;
  entry->handle = {};
  handle.destroy();
  // Nested routines end with their parent.
  std::vector<std::uint64_t> children;
  for (const Entry& e : entries_)
    if (e.parent == id && e.handle) children.push_back(e.id);
  for (std::uint64_t child : children) Halt(child);
}

void RoutineScheduler::StopAll(const Behaviour* owner) {
  if (!owner) return;
  std::vector<std::uint64_t> ids;
  for (const Entry& e : entries_)
    if (e.owner == owner && e.handle && e.parent == 0) ids.push_back(e.id);
  for (std::uint64_t id : ids) Halt(id);
  Compact();
}

bool RoutineScheduler::IsRunning(std::uint64_t id) const {
  const Entry* e = Find(id);
  return e && e->handle && !e->stopped;
}

std::size_t RoutineScheduler::runningCount() const {
  return static_cast<std::size_t>(
      std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.handle && !e.stopped; }));
}

// The 1e-9 slack absorbs rounding in summed frame times. FixedStep is false here because
// AfterFixedStep resumes those waits itself.
bool RoutineScheduler::Ready(const Entry& e) const {
  const WaitState& w = e.handle.promise().wait;
  const Clock& clock = device_.clock();
  switch (w.kind) {
    case WaitKind::None: return true;
    case WaitKind::Frame: return static_cast<std::uint64_t>(clock.frameCount) > w.after;
    case WaitKind::Seconds: return clock.time >= w.until - 1e-9;
    case WaitKind::RealSeconds: return clock.unscaledTime >= w.until - 1e-9;
    case WaitKind::FixedStep: return false;
    case WaitKind::Until: return w.condition();
    case WaitKind::Routine: return !IsRunning(w.child);
  }
  return false;
}

// A parent sits before its nested routine in the list, so when the child ends in this pass the
// parent has already been checked and resumes at the next one.
void RoutineScheduler::AfterUpdate() {
  ++tickDepth_;
  // Routines started during this pass have already run their first step.
  const std::size_t count = entries_.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (!entries_[i].handle || entries_[i].stopped) continue;
    if (entries_[i].handle.promise().wait.kind == WaitKind::FixedStep) continue;
    if (Ready(entries_[i])) Resume(entries_[i]);
  }
  const double now = device_.clock().time;
  const std::size_t callCount = calls_.size();
  for (std::size_t i = 0; i < callCount; ++i) {
    if (calls_[i].cancelled || calls_[i].due > now + 1e-9) continue;
    std::function<void()> call = calls_[i].call;  // the list may grow while it runs
    // Updated before the call runs, so a CancelInvoke from inside it holds. The next time counts
    // from the last due time, not from now: due 1.0 with rate 0.5, run at 1.2, is next due at 1.5.
    // After a long frame, missed repeats run one per pass.
    if (calls_[i].repeatRate > 0.0f) {
      calls_[i].due += calls_[i].repeatRate;
    } else {
      calls_[i].cancelled = true;
    }
    call();
  }
  --tickDepth_;
  Compact();
}

void RoutineScheduler::AfterFixedStep() {
  ++tickDepth_;
  const std::uint64_t step = device_.clock().fixedStepCount;
  const std::size_t count = entries_.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (!entries_[i].handle || entries_[i].stopped) continue;
    const WaitState& w = entries_[i].handle.promise().wait;
    if (w.kind == WaitKind::FixedStep && step > w.after) Resume(entries_[i]);
  }
  --tickDepth_;
  Compact();
}

// The tick loops hold indices into both lists, so nothing is erased until the outermost tick has
// ended.
void RoutineScheduler::Compact() {
  if (tickDepth_ > 0) return;
  std::erase_if(entries_, [](const Entry& e) { return !e.handle; });
  std::erase_if(calls_, [](const DelayedCall& c) { return c.cancelled; });
}

void RoutineScheduler::Invoke(Behaviour* owner, std::string name, std::function<void()> call, float delay,
                              float repeatRate) {
  calls_.push_back({owner, std::move(name), std::move(call), device_.clock().time + delay, repeatRate, false});
}

// Only marks the calls, so a delayed call may cancel itself or others while AfterUpdate walks the
// list.
void RoutineScheduler::CancelInvoke(const Behaviour* owner, std::string_view name) {
  for (DelayedCall& c : calls_)
    if (c.owner == owner && (name.empty() || c.name == name)) c.cancelled = true;
}

bool RoutineScheduler::IsInvoking(const Behaviour* owner, std::string_view name) const {
  return std::any_of(calls_.begin(), calls_.end(), [&](const DelayedCall& c) {
    return !c.cancelled && c.owner == owner && (name.empty() || c.name == name);
  });
}

void RoutineScheduler::Forget(const Behaviour* owner) {
  StopAll(owner);
  CancelInvoke(owner, {});
}

}  // namespace engine
