#include "platform/engine/thread_pool.h"

#include <chrono>
#include <utility>

namespace engine {

namespace {
// How long a thread spins for the next task (or the last to finish) before it sleeps: the tasks
// come in quick bursts, and a wake-up takes about as long as a short task.
constexpr std::chrono::microseconds kSpinTime{200};

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Spins until `ready` is true or the spin time is over; whether it became true.
template <class F>
bool SpinUntil(F&& ready) {
  const auto until = std::chrono::steady_clock::now() + kSpinTime;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (ready()) return true;
      Pause();
    }
    if (std::chrono::steady_clock::now() >= until) return false;
  }
}
}  // namespace

ThreadPool::ThreadPool(int workers) {
  for (int i = 0; i < workers; ++i) lanes_.push_back(std::make_unique<Lane>());
  for (auto& lane : lanes_) lane->thread = std::thread([this, &lane = *lane] { Work(lane); });
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  for (auto& lane : lanes_) {
    lane->wake.notify_all();
    lane->thread.join();
  }
}

int ThreadPool::Cores() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? static_cast<int>(cores) : 1;
}

void ThreadPool::Submit(std::size_t lane, std::function<void()> task) {
  if (lanes_.empty()) {
    try {
      task();
    } catch (...) {
      if (!failure_) failure_ = std::current_exception();
    }
    return;
  }
  Lane& target = *lanes_[lane % lanes_.size()];
  {
    std::lock_guard lock(mutex_);
    target.queue.push_back(std::move(task));
    ++target.queued;
    ++unfinished_;
  }
  target.wake.notify_one();
}

void ThreadPool::Wait() {
  SpinUntil([this] { return unfinished_.load() == 0; });
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return unfinished_.load() == 0; });
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void ThreadPool::Work(Lane& lane) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (lane.queue.empty() && !stopping_) {
      lock.unlock();
      SpinUntil([&] { return lane.queued.load() != 0 || stopping_; });
      lock.lock();
    }
    lane.wake.wait(lock, [&] { return stopping_ || !lane.queue.empty(); });
    if (lane.queue.empty()) return;  // stopping, and nothing is left to run
    std::function<void()> task = std::move(lane.queue.front());
    lane.queue.pop_front();
    --lane.queued;
    lock.unlock();
    std::exception_ptr failure;
    try {
      task();
    } catch (...) {
      failure = std::current_exception();
    }
    task = nullptr;
    lock.lock();
    if (failure && !failure_) failure_ = failure;
    if (--unfinished_ == 0) done_.notify_all();
  }
}

}  // namespace engine
