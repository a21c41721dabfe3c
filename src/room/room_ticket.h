#pragma once
// Sign-in tickets for the room service. The backend signs one for a signed-in account; the
// room server checks it with the same key and takes the user id from it, so that no
// connection can claim another player's id.
//
// Text form: "<expiry>.<mac>.<user id>": the expiry in Unix seconds, the MAC as 64 lowercase
// hex digits of HMAC-SHA256(key, "vxfps-room-ticket\n" + user id + "\n" + expiry).
#include <cstdint>
#include <optional>
#include <string>

namespace room {

std::string SignTicket(const std::string& key, const std::string& userId, int64_t expiresAt);

// The user id of a ticket that the key signed and that has not expired at `now` (Unix
// seconds); otherwise nothing, and `reason` says why.
std::optional<std::string> CheckTicket(const std::string& key, const std::string& ticket, int64_t now, std::string& reason);

// Unix seconds now.
int64_t UnixNow();

}  // namespace room
