// The staff's ticket desk in the administration scene: the open tickets awaiting a reply, one
// row each, and the reply to the selected one. Both requests are staff requests.
#pragma once

#include <string>
#include <vector>

#include "accounts/database.h"
#include "platform/engine/component.h"
#include "platform/engine/routine.h"
#include "platform/engine/ui.h"

class vx_SupportTicketManager;

class vx_SupportTicket : public engine::Behaviour {
 public:
  struct Ticket {
    std::string Title, Message, Reply;
    bool isClose = false;
    std::string User;
    int ID = 0;
  };
  engine::Handle<engine::Text> TitleText;
  Ticket cacheInfo;
  engine::Handle<vx_SupportTicketManager> Manager;

  // A new row with its title text and select button under the parent (the row template).
  static vx_SupportTicket& Create(engine::Transform& parent);
  void GetInfo(const Ticket& ticket, vx_SupportTicketManager& manager);
  void Select();
};

class vx_SupportTicketManager : public engine::Behaviour {
 public:
  static constexpr const char* kReplyPlaceholder = "Reply...";

  engine::Handle<engine::Transform> TicketsPanel;
  engine::Handle<engine::Text> MessageText;
  engine::Handle<engine::Text> TitleText;
  engine::Handle<engine::Text> NameText;
  engine::Handle<engine::InputField> ReplyInput;
  engine::Handle<vx_SupportTicket> CurrentTicket;
  std::vector<engine::Handle<vx_SupportTicket>> rows;
  bool requesting = false;
  std::string LastOutcome;  // the last request's result: "ok", a refusal or a transport error

  void Start() override;
  void LoadTickets();
  void SelectTicket(vx_SupportTicket& ticket);
  void Reply();

  engine::Routine GetTickets();
  engine::Routine SendReply(vx_SupportTicket::Ticket ticket, std::string reply);

  // The tickets of a desk reply (short lines, short records and bad numbers skipped).
  static std::vector<vx_SupportTicket::Ticket> ParseTickets(const std::string& reply);
};
