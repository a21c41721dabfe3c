/*
 * Signs and checks two kinds of text ticket: one that carries a user id, and a redirect that also
 * carries a room and a guest flag. Signing joins an expiry, an HMAC and the payload with dots.
 * Checking splits that text, parses its parts and recomputes the HMAC before any field is handed
 * back. No state is kept, so a ticket passes again and again until it expires.
 */
#include "room/room_ticket.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <charconv>
#include <chrono>
#include <vector>

namespace room {
namespace {

constexpr char kHex[] = "0123456789abcdef";

std::string Hex(const unsigned char* bytes, size_t length) {
  std::string hex;
  hex.reserve(length * 2);
  for (size_t i = 0; i < length; ++i) {
    hex += kHex[bytes[i] >> 4];
    hex += kHex[bytes[i] & 15];
  }
  return hex;
}

std::optional<std::string> Unhex(const std::string& hex) {
  if (hex.size() % 2) return std::nullopt;
  std::string bytes;
  for (size_t i = 0; i < hex.size(); i += 2) {
    unsigned value = 0;
    auto [end, error] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
    // The end check catches half-parsed pairs: for "4g" from_chars reads 4 without an error but
    // stops at the "g".
    if (error != std::errc() || end != hex.data() + i + 2) return std::nullopt;
    bytes += static_cast<char>(value);
  }
  return bytes;
}

// HMAC-SHA256 of the fields joined by newlines, as lowercase hex.
std::string Mac(const std::string& key, const std::vector<std::string>& fields) {
  std::string text;
  for (size_t i = 0; i < fields.size(); ++i) text += (i ? "\n" : "") + fields[i];
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
       text.size(), digest, &length);
  return Hex(digest, length);
}

// The ticket's text split at its first `parts - 1` dots (the last part may hold dots).
std::optional<std::vector<std::string>> Split(const std::string& ticket, size_t parts) {
  std::vector<std::string> out;
  size_t start = 0;
  // With parts = 3, "170.ab.x.y" gives "170", "ab" and "x.y".
  for (size_t i = 0; i + 1 < parts; ++i) {
    const size_t dot = ticket.find('.', start);
    if (dot == std::string::npos) return std::nullopt;
    out.push_back(ticket.substr(start, dot - start));
    start = dot + 1;
  }
  out.push_back(ticket.substr(start));
  return out;
}

std::optional<int64_t> Expiry(const std::string& text) {
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Checks the MAC and the expiry, the one way every ticket is checked.
bool Verify(const std::string& key, const std::string& given, const std::vector<std::string>& fields, int64_t expiresAt,
            int64_t now, std::string& reason) {
  const std::string expected = Mac(key, fields);
  // The sizes must be compared first, because CRYPTO_memcmp reads given.size() bytes from both
  // buffers; its time does not depend on where they differ. An empty key is refused, since anyone
  // could compute its HMAC.
  if (key.empty() || given.size() != expected.size() || CRYPTO_memcmp(given.data(), expected.data(), given.size()) != 0) {
    reason = "the ticket's signature does not match";
    return false;
  }
  // The expiry second itself is already too late: a ticket for 100 passes at 99 and fails at 100.
  if (expiresAt <= now) {
    reason = "the ticket expired";
    return false;
  }
  return true;
}

}  // namespace

std::string SignTicket(const std::string& key, const std::string& userId, int64_t expiresAt) {
  const std::string expiry = std::to_string(expiresAt);
  // The user id goes last because it may hold dots. The leading label keeps this MAC from matching
  // a redirect ticket's.
  return expiry + "." + Mac(key, {"vxfps-room-ticket", userId, expiry}) + "." + userId;
}

std::optional<std::string> CheckTicket(const std::string& key, const std::string& ticket, int64_t now, std::string& reason) {
  auto parts = Split(ticket, 3);
  auto expiresAt = parts ? Expiry((*parts)[0]) : std::nullopt;
  // A failed split leaves expiresAt empty, so parts is not dereferenced here.
  if (!expiresAt || (*parts)[2].empty()) {
    reason = "unreadable ticket";
    return std::nullopt;
  }
  const std::string& userId = (*parts)[2];
  // The MAC covers the expiry text as received, so "0100" does not pass for a signed "100".
  if (!Verify(key, (*parts)[1], {"vxfps-room-ticket", userId, (*parts)[0]}, *expiresAt, now, reason)) return std::nullopt;
  return userId;
}

std::string SignRedirectTicket(const std::string& key, const RedirectTicket& ticket) {
  const std::string expiry = std::to_string(ticket.expiresAt);
  const std::string kind = ticket.guest ? "g" : "s";
  // Hex keeps dots in the room from shifting the later parts: "a.b" becomes "612e62".
  const std::string room = Hex(reinterpret_cast<const unsigned char*>(ticket.room.data()), ticket.room.size());
  return expiry + "." + Mac(key, {"vxfps-room-redirect", kind, ticket.userId, room, expiry}) + "." + kind + "." + room +
         "." + ticket.userId;
}

std::optional<RedirectTicket> CheckRedirectTicket(const std::string& key, const std::string& ticket, int64_t now,
                                                  std::string& reason) {
  auto parts = Split(ticket, 5);
  auto expiresAt = parts ? Expiry((*parts)[0]) : std::nullopt;
  auto room = parts ? Unhex((*parts)[3]) : std::nullopt;
  if (!expiresAt || !room || ((*parts)[2] != "g" && (*parts)[2] != "s") || (*parts)[4].empty()) {
    reason = "unreadable ticket";
    return std::nullopt;
  }
  const auto& p = *parts;
  // The field order must match SignRedirectTicket: the MAC takes the user id before the room, the
  // ticket's text the other way round.
  if (!Verify(key, p[1], {"vxfps-room-redirect", p[2], p[4], p[3], p[0]}, *expiresAt, now, reason)) return std::nullopt;
  return RedirectTicket{p[4], *room, p[2] == "g", *expiresAt};
}

int64_t UnixNow() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace room
