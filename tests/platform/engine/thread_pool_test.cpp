// The thread pool: a lane's tasks run in order on one thread of their own, Wait returns once
// everything has run and passes on a task's exception, and with no workers tasks run at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/engine/thread_pool.h"

namespace {

TEST(ThreadPool, EachLaneRunsItsTasksInOrderOnOneThread) {
  engine::ThreadPool pool(3);
  std::mutex mutex;
  std::map<std::size_t, std::vector<int>> order;
  std::map<std::size_t, std::thread::id> thread;
  std::atomic<int> ran{0};
  for (int frame = 0; frame < 50; ++frame) {
    for (std::size_t lane = 0; lane < 6; ++lane) {
      pool.Submit(lane, [&, lane, frame] {
        std::lock_guard lock(mutex);
        order[lane % 3].push_back(frame);
        if (!thread.count(lane % 3)) thread[lane % 3] = std::this_thread::get_id();
        EXPECT_EQ(thread[lane % 3], std::this_thread::get_id());
        ++ran;
      });
    }
    pool.Wait();
    EXPECT_EQ(ran.load(), (frame + 1) * 6);
  }
  for (auto& [lane, frames] : order) EXPECT_TRUE(std::is_sorted(frames.begin(), frames.end())) << lane;
  EXPECT_EQ(thread.size(), 3u);
}

TEST(ThreadPool, WaitRethrowsATasksExceptionAndThePoolGoesOn) {
  for (int workers : {0, 2}) {
    engine::ThreadPool pool(workers);
    std::atomic<int> ran{0};
    pool.Submit(0, [] { throw std::runtime_error("broken"); });
    pool.Submit(1, [&] { ++ran; });
    EXPECT_THROW(pool.Wait(), std::runtime_error) << workers;
    pool.Submit(0, [&] { ++ran; });
    pool.Wait();
    EXPECT_EQ(ran.load(), 2) << workers;
  }
}

TEST(ThreadPool, WithoutWorkersTasksRunAtSubmitOnTheCaller) {
  engine::ThreadPool pool(0);
  std::thread::id ranOn;
  pool.Submit(5, [&] { ranOn = std::this_thread::get_id(); });
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  pool.Wait();
}

}  // namespace
