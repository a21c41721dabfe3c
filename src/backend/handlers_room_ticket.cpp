// POST /room_ticket.php with the account's "session": a ticket that the room service accepts
// as proof of the account's nickname as its user id (the lobby's id for the friend lookup),
// signed with the key the backend shares with the room service.
#include "accounts/protocol/protocol.h"
#include "backend/backend.h"
#include "backend/secrets.h"
#include "room/room_ticket.h"

namespace backend {

using account_protocol::RefusalCode;

namespace {
constexpr int64_t kTicketSeconds = 60 * 60;  // long enough for a lobby visit and its matches
}

BackendReply Backend::RoomTicket(const BackendRequest& request) {
  if (request.method != "POST") return {405, "use POST"};
  if (config_.roomTicketKey.empty()) return {404, "no room tickets: the backend has no room ticket key"};
  auto field = request.fields.find(std::string(account_protocol::kSessionField));
  if (field == request.fields.end() || field->second.empty() || request.fields.count(field->first) > 1) {
    return Refuse(0, request.remoteAddress, {RefusalCode::SessionRequired, "room ticket without a session"});
  }
  const int64_t now = Now();
  auto id = storage_.SessionAccount(TokenHash(field->second), now);
  auto account = id ? storage_.FindById(*id) : std::nullopt;
  if (!account) return Refuse(0, request.remoteAddress, {RefusalCode::SessionRequired, "room ticket: session expired or unknown"});
  if (account->status == static_cast<int>(account_protocol::UserStatus::Banned)) {
    return Refuse(0, request.remoteAddress, {RefusalCode::SessionRequired, "room ticket refused to a banned account"});
  }
  log_.Write(LogLevel::Debug, "room ticket for account " + std::to_string(account->id));
  return {200, room::SignTicket(config_.roomTicketKey, account->nickName, now + kTicketSeconds)};
}

}  // namespace backend
