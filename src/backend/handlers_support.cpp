// Support tickets: a player's own ticket (20 to 22) and the staff desk (23, 24).
#include "accounts/protocol/replies.h"
#include "backend/backend.h"

namespace backend {

using account_protocol::RefusalCode;

// Works in two stages. The staff numbers 23 and 24 return from the first switch, so the session
// account is dereferenced only for the player's numbers and must be set for those.
BackendReply Backend::Support(const Call& call) {
  switch (call.request.number) {
    case 23: return {200, account_protocol::FormatTickets(storage_.UnansweredTickets())};
    case 24:
      if (call.Field("reply").empty()) return Refuse(call, RefusalCode::InvalidText, "reply is empty");
      // The storage's answer decides the outcome: a false result becomes TicketNotFound, and
      // nothing is logged for it.
      if (!storage_.ReplyTicket(call.Number("id"), call.Field("reply")))
        return Refuse(call, RefusalCode::TicketNotFound, "no such open ticket");
      log_.Write(LogLevel::Info, "administration: staff '" + (call.staffAccount ? call.staffAccount->loginName : "?") +
                                     "' answered ticket " + std::to_string(call.Number("id")));
      return {200, "success"};
    default: break;
  }
  const Account& account = *call.sessionAccount;
  // The nickname sent must equal the session's own, byte for byte, before a ticket is opened, read
  // or closed.
  if (call.Field("name") != account.nickName) return Refuse(call, RefusalCode::SessionRequired, "session of another account");
  switch (call.request.number) {
    case 20:
      if (call.Field("title").empty() || call.Field("content").empty()) return Refuse(call, RefusalCode::InvalidText, "title or message is empty");
      storage_.OpenTicket(account.id, account.nickName, call.Field("title"), call.Field("content"), Now());
      return {200, "success"};
    case 21: {
      auto ticket = storage_.LatestOpenTicket(account.id);
      // Having no open ticket is a normal answer: status 200 with a fixed text, not a refusal.
      if (!ticket) return {200, std::string(account_protocol::kNoOpenTicket)};
      return {200, account_protocol::FormatOpenTicket({ticket->message, ticket->reply, static_cast<int32_t>(ticket->id)})};
    }
    default:  // 22
      // The account id goes along with the ticket number, so the number alone does not select the
      // ticket.
      if (!storage_.CloseTicket(account.id, call.Number("id")))
        return Refuse(call, RefusalCode::TicketNotFound, "no such open ticket");
      return {200, "success"};
  }
}

}  // namespace backend
