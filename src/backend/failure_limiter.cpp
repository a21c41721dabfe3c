/*
 * Limits attempts through rows in storage and works out how long a repeated failure must wait; the
 * limiter itself keeps no counts in memory.
 */
#include "backend/failure_limiter.h"

#include <algorithm>

#include "backend/secrets.h"

namespace backend {

std::optional<std::string> FailureLimiter::Take(const std::string& subject, int64_t now) const {
  std::string token = RandomToken(16);
  // The attempt is recorded before its count is judged, which lets concurrent takes see each
  // other; a refused one is dropped again.
  if (storage_.TakeAttempt(kind_, subject, token, now - window_, now).count < maxAttempts_) return token;
  storage_.DropAttempt(kind_, subject, token);
  return std::nullopt;
}

void FailureLimiter::GiveBack(const std::string& subject, const std::string& token) const {
  storage_.DropAttempt(kind_, subject, token);
}

void FailureLimiter::Clear(const std::string& subject) const { storage_.ClearAttempts(kind_, subject); }

int64_t BackOff::Wait(int failures, int64_t last, int64_t now) const {
  if (failures < freeFailures) return 0;
  int64_t delay = std::min(firstDelay, maxDelay);
  // With the defaults, 3 failures wait 2 seconds, 4 wait 4, 10 wait 256 and 11 reach the 300 cap.
  // Stopping at the cap also keeps the loop short for large counts.
  for (int doubled = freeFailures; doubled < failures && delay < maxDelay; ++doubled) delay = std::min(maxDelay, delay * 2);
  return std::max<int64_t>(0, last + delay - now);
}

}  // namespace backend
