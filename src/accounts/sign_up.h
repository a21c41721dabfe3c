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
  engine::Handle<engine::InputField> UserNameInput;
  engine::Handle<engine::InputField> NickNameInput;
  engine::Handle<engine::InputField> EmailInput;
  engine::Handle<engine::InputField> PasswordInput;
  engine::Handle<engine::InputField> RePasswordInput;
  engine::Handle<vx_LoginPro> Login;

  void Start() override;
  void Update() override;
  void SignUp();
  // The first failed check's message; empty when the input may be sent.
  std::string Check() const;
};
