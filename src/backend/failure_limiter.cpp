#include "backend/failure_limiter.h"

namespace backend {
namespace {
constexpr size_t kSweepAbove = 100000;  // keys kept before stale ones are swept out
}

void FailureLimiter::Prune(std::deque<int64_t>& times, int64_t now) const {
  while (!times.empty() && times.front() <= now - window_) times.pop_front();
}

bool FailureLimiter::Blocked(const std::string& key, int64_t now) {
  std::lock_guard lock(mutex_);
  auto found = failures_.find(key);
  if (found == failures_.end()) return false;
  Prune(found->second, now);
  return static_cast<int>(found->second.size()) >= maxFailures_;
}

void FailureLimiter::RecordFailure(const std::string& key, int64_t now) {
  std::lock_guard lock(mutex_);
  if (failures_.size() > kSweepAbove) {
    for (auto it = failures_.begin(); it != failures_.end();) {
      Prune(it->second, now);
      it = it->second.empty() ? failures_.erase(it) : std::next(it);
    }
  }
  auto& times = failures_[key];
  Prune(times, now);
  times.push_back(now);
  if (static_cast<int>(times.size()) > maxFailures_) times.pop_front();
}

}  // namespace backend
