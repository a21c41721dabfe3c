// The registration form: checks the input in a fixed order and shows the first problem on the
// message line, then registers through the controller. The sign-in name input keeps only
// letters, digits and spaces while it is typed.
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/ui.h"

class vx_LoginPro;

class vx_SignUp : public engine::Behaviour {
 public:
  int MaxNameLenght = 15;
  bool RegexSymbols = true;
  engine::InputField* UserNameInput = nullptr;
  engine::InputField* NickNameInput = nullptr;
  engine::InputField* EmailInput = nullptr;
  engine::InputField* PasswordInput = nullptr;
  engine::InputField* RePasswordInput = nullptr;
  vx_LoginPro* Login = nullptr;

  void Start() override;
  void Update() override;
  void SignUp();
  // The first failed check's message; empty when the input may be sent.
  std::string Check() const;
};
