#pragma once
// Signed tickets of the room service, all made and checked the same way: an HMAC-SHA256 with a
// shared key over the ticket's purpose and fields, compared in constant time.
//
// Sign-in tickets: the backend signs one for a signed-in account; the room server checks it
// with the same key and takes the user id from it, so that no connection can claim another
// player's id. Text form: "<expiry>.<mac>.<user id>": the expiry in Unix seconds, the MAC as 64
// lowercase hex digits of HMAC-SHA256(key, "vxfps-room-ticket\n" + user id + "\n" + expiry).
//
// Redirect tickets: the lobby front signs one when it sends a player to the room process that
// holds (or is to hold) a room; that process admits the player to that room alone. Text form:
// "<expiry>.<mac>.<g|s>.<room as hex>.<user id>", 'g' for a guest (whose id the lobby gave) and
// 's' for a signed-in account; the MAC covers "vxfps-room-redirect", the kind, the user id, the
// room and the expiry.
#include <cstdint>
#include <optional>
#include <string>

namespace room {

std::string SignTicket(const std::string& key, const std::string& userId, int64_t expiresAt);

// The user id of a ticket that the key signed and that has not expired at `now` (Unix
// seconds); otherwise nothing, and `reason` says why.
std::optional<std::string> CheckTicket(const std::string& key, const std::string& ticket, int64_t now, std::string& reason);

struct RedirectTicket {
  std::string userId;
  std::string room;
  bool guest = false;  // the user id is a guest id the lobby gave, not a signed-in account
  int64_t expiresAt = 0;
};

std::string SignRedirectTicket(const std::string& key, const RedirectTicket& ticket);

// The ticket's contents when the key signed it and it has not expired at `now`; otherwise
// nothing, and `reason` says why. Whether it names the room and user at hand is the caller's
// check.
std::optional<RedirectTicket> CheckRedirectTicket(const std::string& key, const std::string& ticket, int64_t now,
                                                  std::string& reason);

// Unix seconds now.
int64_t UnixNow();

}  // namespace room
