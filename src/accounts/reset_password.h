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
  engine::Handle<engine::InputField> UsernameInput;
  engine::Handle<engine::InputField> EmailInput;
  engine::Handle<engine::InputField> KeyInput;
  engine::Handle<engine::InputField> NewPassInput;
  engine::Handle<engine::InputField> ReNewPassInput;
  engine::Handle<vx_LoginPro> Login;
  std::string user;  // the sign-in name of step 1

  void SendEmail();
  void ChangePassword();
};
