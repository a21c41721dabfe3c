// The forgotten-password forms: step 1 asks the backend to e-mail a reset key to the account's
// address; step 2 sets a new password with the key from that e-mail. The key is made and
// checked by the backend only (once, before it expires), so only the mailbox's owner knows it.
#pragma once

#include <string>

#include "platform/engine/component.h"
#include "platform/engine/ui.h"

class vx_LoginPro;

class vx_ResetPassword : public engine::Behaviour {
 public:
  engine::InputField* UsernameInput = nullptr;
  engine::InputField* EmailInput = nullptr;
  engine::InputField* KeyInput = nullptr;
  engine::InputField* NewPassInput = nullptr;
  engine::InputField* ReNewPassInput = nullptr;
  vx_LoginPro* Login = nullptr;
  std::string user;  // the sign-in name of step 1

  void SendEmail();
  void ChangePassword();
};
