#pragma once
// Argon2id hashing and verifying with a bound on how many run at once. Each one takes the cost's
// memory (64 MiB at the interactive cost), so a burst of sign-ins, registrations, password changes
// and staff-password checks waits for a slot instead of exhausting memory.
#include <semaphore>
#include <string>
#include <string_view>

#include "backend/secrets.h"

namespace backend {

class PasswordHasher {
 public:
  // `slots` hashes at once; 0 picks DefaultHashSlots().
  explicit PasswordHasher(int slots);
  int slots() const { return slots_; }
  std::string Hash(std::string_view password, PasswordCost cost);
  bool Verify(const std::string& hash, std::string_view password);

 private:
  int slots_;
  std::counting_semaphore<> free_;
};

// A quarter of the processors, at least 1.
int DefaultHashSlots();

}  // namespace backend
