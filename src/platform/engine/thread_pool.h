// A fixed set of worker threads that run submitted tasks; Wait() blocks until all of them have
// run, with the calling thread taking queued tasks too. Used to step independent devices of one
// process at the same time.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

class ThreadPool {
 public:
  // `threads` counts the caller: 1 (or less) starts no worker and runs every task at Submit.
  explicit ThreadPool(int threads);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  int threads() const { return static_cast<int>(workers_.size()) + 1; }

  void Submit(std::function<void()> task);
  // Runs queued tasks here as well until every submitted task has finished; rethrows the first
  // exception a task threw.
  void Wait();

  // One thread per core (at least one).
  static int Cores();

 private:
  void Work();
  // Runs one queued task; `lock` is held on entry and on return.
  void RunOne(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable wake_;  // a task was queued, or the pool stops
  std::condition_variable done_;  // the last running task finished
  std::deque<std::function<void()>> queue_;
  std::size_t unfinished_ = 0;  // queued or running
  std::exception_ptr failure_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace engine
