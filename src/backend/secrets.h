#pragma once
// Password hashing (Argon2id through libsodium), random tokens and keys, and constant-time
// comparison.
#include <cstddef>
#include <string>
#include <string_view>

namespace backend {

// Argon2id cost: passes over memory and memory in bytes.
struct PasswordCost {
  unsigned long long opsLimit;
  size_t memLimit;
};
// libsodium's interactive cost (2 passes, 64 MiB): the default for real deployments.
PasswordCost InteractiveCost();
// The least cost libsodium accepts (1 pass, 8 KiB): for tests only.
PasswordCost MinimumCost();

// Initialises libsodium; false when it cannot run on this machine.
bool InitSecrets();
std::string HashPassword(std::string_view password, PasswordCost cost);
bool VerifyPassword(const std::string& hash, std::string_view password);

// `bytes` random bytes as lower-case hexadecimal.
std::string RandomToken(size_t bytes);
// The SHA-256 of a token as hexadecimal: what is stored instead of the token itself.
std::string TokenHash(std::string_view token);
// `length` characters from the reset-key alphabet, from the secure generator.
std::string GenerateKey(int length);
bool ConstantTimeEquals(std::string_view a, std::string_view b);

}  // namespace backend
