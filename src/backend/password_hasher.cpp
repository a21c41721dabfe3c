/*
 * Runs each password hash or check while holding one slot of a counting semaphore, so callers
 * beyond the slot count block until another finishes.
 */
#include "backend/password_hasher.h"

#include <algorithm>
#include <thread>

namespace backend {
namespace {

// Holds one slot for the lifetime of the scope.
class Slot {
 public:
  explicit Slot(std::counting_semaphore<>& free) : free_(free) { free_.acquire(); }
  // Also runs when HashPassword throws, so a failed hash gives its slot back.
  ~Slot() { free_.release(); }
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;

 private:
  std::counting_semaphore<>& free_;
};

}  // namespace

// 16 processors give 4; 2 processors, or an unknown count reported as 0, give 1.
int DefaultHashSlots() { return std::max(1, static_cast<int>(std::thread::hardware_concurrency()) / 4); }

PasswordHasher::PasswordHasher(int slots) : slots_(slots > 0 ? slots : DefaultHashSlots()), free_(slots_) {}

std::string PasswordHasher::Hash(std::string_view password, PasswordCost cost) {
  Slot slot(free_);
  return HashPassword(password, cost);
}

bool PasswordHasher::Verify(const std::string& hash, std::string_view password) {
  Slot slot(free_);
  return VerifyPassword(hash, password);
}

}  // namespace backend
