#pragma once
// Bounds attempts per key (a sign-in name, an address) within a sliding time window: failed
// sign-ins, or reset e-mails asked for.
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace backend {

class FailureLimiter {
 public:
  FailureLimiter(int maxFailures, int64_t windowSeconds) : maxFailures_(maxFailures), window_(windowSeconds) {}
  // True when the key has used up its failures within the window ending now.
  bool Blocked(const std::string& key, int64_t now);
  void RecordFailure(const std::string& key, int64_t now);

 private:
  void Prune(std::deque<int64_t>& times, int64_t now) const;
  int maxFailures_;
  int64_t window_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::deque<int64_t>> failures_;
};

}  // namespace backend
