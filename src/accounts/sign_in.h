// The sign-in form: name and password inputs, the remember-me toggle (the name in the device's
// preferences, the password in the protected credential store), and the statistics texts
// filled after a sign-in.
#pragma once

#include "accounts/login_user_info.h"
#include "platform/engine/component.h"
#include "platform/engine/ui.h"

class vx_LoginPro;

class vx_SignIn : public engine::Behaviour {
 public:
  engine::Handle<engine::InputField> UserNameInput;
  engine::Handle<engine::InputField> PasswordInput;
  engine::Handle<engine::Text> KillStatic;
  engine::Handle<engine::Text> Deathstatic;
  engine::Handle<engine::Text> ScoreStatic;
  engine::Handle<engine::Text> PlayTimeStatic;
  engine::Handle<engine::Text> CoinsText;
  engine::Handle<engine::Text> ClanNameText;
  engine::Handle<engine::Toggle> RememberToggle;
  engine::Handle<vx_LoginPro> Login;

  // The preference of the remembered name and the credential-store purpose of the password.
  static constexpr const char* kRememberKey = "login.remember.bool";
  // Where older versions kept the password in the clear; moved into the store when found.
  static constexpr const char* kLegacyPasswordKey = "pass.remember.bool";

  void Awake() override;
  void SignIn();
  void LoginPass(const std::string& login, const std::string& pass);
  void OnLogin(const LoginUserInfo& info);
};
