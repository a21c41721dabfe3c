// The player's support window on the sign-in screen: one ticket (a title and a message) per
// signed-in account, whether staff have answered it, and closing it. A cover hides the form
// while nobody is signed in, so a guest sends nothing.
#pragma once

#include <string>

#include "accounts/database.h"
#include "accounts/login_pro.h"
#include "platform/engine/component.h"
#include "platform/engine/routine.h"
#include "platform/engine/ui.h"

class vx_UserSupport : public engine::Behaviour {
 public:
  static constexpr int kMinTitleLength = 3;
  static constexpr int kMinMessageLength = 14;
  static constexpr const char* kAwaitingReply = "AWAITING FOR REPLY...";

  float WindowSize = 141.0f;  // the window's slide distance
  float ShowSpeed = 100.0f;
  engine::Handle<engine::GameObject> LoginBlock;
  engine::Handle<engine::GameObject> ReplyWindow;
  engine::Handle<engine::InputField> TitleInput;
  engine::Handle<engine::InputField> ContentInput;
  engine::Handle<engine::Button> SummitButton;
  engine::Handle<engine::Button> CloseButton;
  engine::Handle<engine::Text> MessageText;
  engine::Handle<engine::Text> ReplyText;
  engine::Handle<engine::GameObject> Loading;
  float windowPosition = 0.0f;  // the window's horizontal anchored position
  engine::Handle<vx_LoginPro> LoginPro;
  engine::Handle<vx_DataBase> DataBase;
  bool sending = false;
  int PendingReplyID = 0;
  bool ShowWindow = false;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

  void OnLogin();
  void Send();
  void CheckTexts();
  void Show();
  void CloseTicket();

  engine::Routine CheckTickets();
  engine::Routine SummitTicket(std::string title, std::string content);
  engine::Routine CloseTicketIE();
  engine::Routine ShowWindowIE(bool show);

 private:
  void Begin();
  void End();
  engine::Coroutine slide_;
};
