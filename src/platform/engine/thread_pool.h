// A fixed set of worker threads, one per lane: the tasks of a lane run one after another, in the
// order they were submitted, always on the lane's thread (so what they work on stays in that
// core's caches). Used to step the independent devices of one process at the same time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

class ThreadPool {
 public:
  // 0 (or less) workers: every task runs at Submit, on the caller.
  explicit ThreadPool(int workers);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  int workers() const { return static_cast<int>(lanes_.size()); }

  // Queues the task on lane `lane % workers()`.
  void Submit(std::size_t lane, std::function<void()> task);
  // Blocks until every submitted task has finished; rethrows the first exception a task threw.
  void Wait();

  // One thread per core (at least one).
  static int Cores();

 private:
  struct Lane {
    std::deque<std::function<void()>> queue;
    std::condition_variable wake;
    std::atomic<std::size_t> queued{0};
    std::thread thread;
  };
  void Work(Lane& lane);

  std::mutex mutex_;
  std::condition_variable done_;  // the last unfinished task finished
  std::atomic<std::size_t> unfinished_{0};  // queued or running
  std::exception_ptr failure_;
  std::atomic<bool> stopping_{false};
  std::vector<std::unique_ptr<Lane>> lanes_;
};

}  // namespace engine
