// The password-change form of the sign-in screen (for a signed-in account).
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/ui.h"

class vx_LoginPro;

class vx_ChangePassword : public engine::Behaviour {
 public:
  engine::Handle<engine::InputField> CurrentPassInput;
  engine::Handle<engine::InputField> NewPassInput;
  engine::Handle<engine::InputField> ReNewPassInput;
  engine::Handle<vx_LoginPro> Login;

  void ResetPassword();
  void Open();
};
