#pragma once
// Bounds attempts per subject (a sign-in name and address, an address, a mailbox) within a
// sliding time window. The counts live in the database, so they survive a restart and every
// backend on one database shares them.
#include <cstdint>
#include <optional>
#include <string>

#include "backend/storage.h"

namespace backend {

class FailureLimiter {
 public:
  // `kind` keeps the counters of one limit apart from the others in the shared table.
  FailureLimiter(Storage& storage, std::string kind, int maxAttempts, int64_t windowSeconds)
      : storage_(storage), kind_(std::move(kind)), maxAttempts_(maxAttempts), window_(windowSeconds) {}
  // Counts an attempt of the subject now if the window leaves room for it, and returns its token;
  // nothing when it does not (and then it is not counted). Attempts taken at once, by this
  // backend or another, see each other, so that none goes past the limit.
  std::optional<std::string> Take(const std::string& subject, int64_t now) const;
  // Takes back an attempt of Take.
  void GiveBack(const std::string& subject, const std::string& token) const;
  void Clear(const std::string& subject) const;
  int64_t window() const { return window_; }
  const std::string& kind() const { return kind_; }

 private:
  Storage& storage_;
  std::string kind_;
  int maxAttempts_;
  int64_t window_;
};

// Failed sign-ins of one name from one address: the first `freeFailures` cost nothing, then
// every further try waits twice as long as the one before, from `firstDelay` up to `maxDelay`
// seconds after the last failure. Other addresses are not slowed, so the owner still signs in.
struct BackOff {
  int freeFailures = 3;
  int64_t firstDelay = 2;
  int64_t maxDelay = 300;
  // Seconds still to wait after `failures` failures, the last at `last`; 0 when a try is allowed.
  int64_t Wait(int failures, int64_t last, int64_t now) const;
};

}  // namespace backend
