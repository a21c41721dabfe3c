// The password-change form of the sign-in screen (for a signed-in account).
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/ui.h"

class vx_LoginPro;

class vx_ChangePassword : public engine::Behaviour {
 public:
  engine::InputField* CurrentPassInput = nullptr;
  engine::InputField* NewPassInput = nullptr;
  engine::InputField* ReNewPassInput = nullptr;
  vx_LoginPro* Login = nullptr;

  void ResetPassword();
  void Open();
};
