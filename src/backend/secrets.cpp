/*
 * Wraps libsodium for password hashes, random values and comparison, and OpenSSL for token
 * digests. InitSecrets has to succeed before the libsodium functions are used. A password hash
 * carries its own random salt, while a token digest has none, so equal tokens give equal digests.
 * A failure to hash throws; a failed password check returns false.
 */
#include "backend/secrets.h"

#include <openssl/evp.h>
#include <sodium.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace backend {
namespace {

std::string Hex(const unsigned char* bytes, size_t size) {
  // sodium_bin2hex also writes a terminating NUL: 2 bytes need 5 characters, and the last is
  // dropped again.
  std::string hex(size * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), bytes, size);
  hex.pop_back();
  return hex;
}

}  // namespace

PasswordCost InteractiveCost() { return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE}; }
PasswordCost MinimumCost() { return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN}; }

// sodium_init returns 1 when already initialised, so a repeated call succeeds too.
bool InitSecrets() { return sodium_init() >= 0; }

std::string HashPassword(std::string_view password, PasswordCost cost) {
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(hash, password.data(), password.size(), cost.opsLimit, cost.memLimit,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw std::runtime_error("password hashing ran out of memory");
  // The NUL-terminated text holds the algorithm, cost and salt beside the hash, which is why
  // VerifyPassword takes no PasswordCost.
  return hash;
}

bool VerifyPassword(const std::string& hash, std::string_view password) {
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string RandomToken(size_t bytes) {
  std::vector<unsigned char> buffer(bytes);
  randombytes_buf(buffer.data(), buffer.size());
  return Hex(buffer.data(), buffer.size());
}

std::string TokenHash(std::string_view token) {
  // OpenSSL's SHA-256 runs on the processor's SHA instructions where it has them: every session
  // request hashes its token. Fetched once, as looking the algorithm up costs more than the digest.
  // Each thread keeps its context, so that a digest allocates nothing.
  static EVP_MD* const kSha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  thread_local const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // Initialising resets the thread's context, so nothing of an earlier token enters this digest.
  // EVP_sha256() stands in when the fetch returned null.
  if (!context || EVP_DigestInit_ex2(context.get(), kSha256 ? kSha256 : EVP_sha256(), nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), token.data(), token.size()) != 1 ||
      EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
    throw std::runtime_error("SHA-256 failed");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex(size_t{length} * 2, '\0');
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: 0xA7 becomes "a7".
    hex[2 * i] = kHex[digest[i] >> 4];
    hex[2 * i + 1] = kHex[digest[i] & 0x0F];
  }
  return hex;
}

std::string GenerateKey(int length) {
  static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghlmnopqrustowuvwxyz";
  std::string key;
  // A length of 0 or less leaves the key empty.
  for (int i = 0; i < length; ++i) key += kAlphabet[randombytes_uniform(static_cast<uint32_t>(kAlphabet.size()))];
  return key;
}

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
  // Sizes are compared first, as sodium_memcmp reads a.size() bytes from both.
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace backend
