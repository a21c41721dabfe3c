/*
 * Loads the support tickets for the staff, shows each as a row, and sends the reply to the
 * selected one. Start begins the first load; GetTickets parses the backend's text and creates the
 * rows, and a press on a row comes back through Select to SelectTicket, which fills the detail
 * texts. Loading and replying share the requesting flag, so a new one is not started while the
 * other waits, and both leave their result in LastOutcome.
 */
#include "accounts/support_ticket_manager.h"

#include "accounts/backend_request.h"
#include "accounts/protocol/protocol.h"
#include "accounts/protocol/replies.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"

using engine::Debug;

namespace {
void SetText(const engine::Handle<engine::Text>& text, const std::string& value) {
  if (text) text->text = value;
}
}  // namespace

vx_SupportTicket& vx_SupportTicket::Create(engine::Transform& parent) {
  engine::GameObject& row = engine::GameObject::Create("TicketRow");
  row.transform().SetParent(&parent, false);
  vx_SupportTicket& ticket = row.AddComponent<vx_SupportTicket>();
  ticket.TitleText = &row.AddComponent<engine::Text>();
  row.AddComponent<engine::Button>().onClick.Subscribe(&ticket, [&ticket] { ticket.Select(); });
  return ticket;
}

void vx_SupportTicket::GetInfo(const Ticket& ticket, vx_SupportTicketManager& manager) {
  // The row keeps its own copy, because the parsed list in GetTickets is gone once that routine
  // ends.
  cacheInfo = ticket;
  Manager = &manager;
  SetText(TitleText, ticket.Title);
}

void vx_SupportTicket::Select() {
  if (Manager) Manager->SelectTicket(*this);
}

void vx_SupportTicketManager::Start() { LoadTickets(); }

void vx_SupportTicketManager::LoadTickets() {
  if (requesting) return;
  StartCoroutine(GetTickets());
}

// The fields come as title, message, reply, ID and user: "Help|Lost my clan|None|12|bob" gives
// ticket 12 from bob. Fields after the fifth are ignored.
std::vector<vx_SupportTicket::Ticket> vx_SupportTicketManager::ParseTickets(const std::string& reply) {
  std::vector<vx_SupportTicket::Ticket> tickets;
  for (const std::string& line : account_protocol::Split(reply, '\n')) {
    if (line.size() <= 2) continue;
    auto fields = account_protocol::Split(line, '|');
    if (fields.size() < 5) continue;
    auto id = account_protocol::ParseInt32(fields[3]);
    if (!id) continue;
    tickets.push_back({fields[0], fields[1], fields[2], false, fields[4], *id});
  }
  return tickets;
}

engine::Routine vx_SupportTicketManager::GetTickets() {
  vx_DataBase* store = vx_DataBase::Instance();
  // This exit comes before requesting is set, so it leaves nothing to reset.
  if (!store || !store->Data || !store->LocalUser) co_return;
  requesting = true;
  auto request = SendBackendRequest(*store->Data, 23, {{"name", "dev"}}, store->StaffAuth());
  co_await web::Completion(request);
  if (IsTransportFailure(*request)) {
    Debug::LogError(request->error());
    LastOutcome = request->error();
  } else {
    // Old rows go only after a reply has arrived, so a transport failure leaves the list as it
    // was. SendReply destroys a row without taking its handle out of rows, hence the test on each
    // handle.
    for (auto& row : rows)
      if (row) engine::Destroy(&row->gameObject());
    rows.clear();
    auto tickets = ParseTickets(request->text());
    // A refusal is a bare number, which no ticket line is.
    LastOutcome = tickets.empty() && account_protocol::ParseDecimal(request->text()) ? request->text() : "ok";
    if (LastOutcome != "ok") Debug::LogWarning(request->text());
    if (TicketsPanel)
      for (const auto& ticket : tickets) {
        vx_SupportTicket& row = vx_SupportTicket::Create(*TicketsPanel);
        row.GetInfo(ticket, *this);
        rows.emplace_back(&row);
      }
  }
  requesting = false;
}

void vx_SupportTicketManager::SelectTicket(vx_SupportTicket& ticket) {
  CurrentTicket = &ticket;
  SetText(MessageText, ticket.cacheInfo.Message);
  SetText(TitleText, ticket.cacheInfo.Title);
  SetText(NameText, ticket.cacheInfo.User);
  if (ReplyInput) ReplyInput->SetText(ticket.cacheInfo.Reply.empty() ? kReplyPlaceholder : ticket.cacheInfo.Reply);
}

void vx_SupportTicketManager::Reply() {
  if (!CurrentTicket || !ReplyInput || ReplyInput->text().empty() || requesting) return;
  StartCoroutine(SendReply(CurrentTicket->cacheInfo, ReplyInput->text()));
}

// The ticket and the text are taken by value because the routine goes on after Reply has returned,
// when the selection or the input may have changed.
engine::Routine vx_SupportTicketManager::SendReply(vx_SupportTicket::Ticket ticket, std::string reply) {
  vx_DataBase* store = vx_DataBase::Instance();
  if (!store || !store->Data || !store->LocalUser) co_return;
  requesting = true;
  auto request = SendBackendRequest(*store->Data, 24, {{"name", "dev"}, {"id", std::to_string(ticket.ID)}, {"reply", reply}},
                                    store->StaffAuth());
  co_await web::Completion(request);
  if (IsTransportFailure(*request)) {
    Debug::LogError(request->error());
    LastOutcome = request->error();
  } else if (IsBackendSuccess(24, request->text())) {
    LastOutcome = "ok";
    // Another ticket may have been selected during the wait. If ticket 12 was answered and 15 is
    // now selected, the row, the texts and the input of 15 must not be cleared.
    if (CurrentTicket && CurrentTicket->cacheInfo.ID == ticket.ID) {
      engine::Destroy(&CurrentTicket->gameObject());
      CurrentTicket = {};
      if (ReplyInput) ReplyInput->SetText("");
      SetText(MessageText, "");
      SetText(TitleText, "");
      SetText(NameText, "");
    }
  } else {
    LastOutcome = request->text();
    Debug::LogWarning(request->text());
  }
  requesting = false;
}
