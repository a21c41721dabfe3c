#include "room/room_ticket.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <charconv>
#include <chrono>

namespace room {
namespace {

std::string Mac(const std::string& key, const std::string& userId, int64_t expiresAt) {
  const std::string text = "vxfps-room-ticket\n" + userId + "\n" + std::to_string(expiresAt);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
       text.size(), digest, &length);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

}  // namespace

std::string SignTicket(const std::string& key, const std::string& userId, int64_t expiresAt) {
  return std::to_string(expiresAt) + "." + Mac(key, userId, expiresAt) + "." + userId;
}

std::optional<std::string> CheckTicket(const std::string& key, const std::string& ticket, int64_t now, std::string& reason) {
  const size_t first = ticket.find('.');
  const size_t second = first == std::string::npos ? first : ticket.find('.', first + 1);
  int64_t expiresAt = 0;
  auto [end, error] = std::from_chars(ticket.data(), ticket.data() + (first == std::string::npos ? 0 : first), expiresAt);
  if (second == std::string::npos || error != std::errc() || end != ticket.data() + first || second + 1 >= ticket.size()) {
    reason = "unreadable ticket";
    return std::nullopt;
  }
  const std::string userId = ticket.substr(second + 1);
  const std::string expected = Mac(key, userId, expiresAt);
  const std::string given = ticket.substr(first + 1, second - first - 1);
  if (key.empty() || given.size() != expected.size() || CRYPTO_memcmp(given.data(), expected.data(), given.size()) != 0) {
    reason = "the ticket's signature does not match";
    return std::nullopt;
  }
  if (expiresAt <= now) {
    reason = "the ticket expired";
    return std::nullopt;
  }
  return userId;
}

int64_t UnixNow() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace room
