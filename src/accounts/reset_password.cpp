/*
 * Runs the two steps of a password reset, reading the form inputs and passing the requests on to
 * Login. SendEmail keeps the typed name in user, and ChangePassword sends that same name with the
 * new password and the key, so both steps must run on the same object.
 */
#include "accounts/reset_password.h"

#include "accounts/login_pro.h"

namespace {
std::string Text(const engine::Handle<engine::InputField>& input) { return input ? input->text() : std::string(); }
}  // namespace

void vx_ResetPassword::SendEmail() {
  if (!Login) return;
  user = Text(UsernameInput);
  std::string email = Text(EmailInput);
  if (email.empty()) return Login->SetLogText("Email can't be empty.");
  if (user.empty()) return Login->SetLogText("Username can't be empty.");
  Login->RequestNewPassword(user, email);
}

void vx_ResetPassword::ChangePassword() {
  if (!Login) return;
  std::string pass = Text(NewPassInput), repass = Text(ReNewPassInput), key = Text(KeyInput);
  if (pass.empty()) return Login->SetLogText("New Password is empty");
  if (repass.empty()) return Login->SetLogText("Confirm password is empty");
  if (key.empty()) return Login->SetLogText("Key can't be empty");
  // An empty user means the first step left no name here, so the player goes back to panel 6.
  if (user.empty()) {
    Login->SetLogText("Has logged out, please try again");
    return Login->ChangePanel(6);
  }
  if (repass != pass) return Login->SetLogText("New Passwords do not match.");
  Login->SetLogText("");
  Login->ResetPassword(user, pass, key);
}
