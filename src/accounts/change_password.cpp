/*
 * Checks the three password inputs in order, reports the first problem on the sign-in screen's log
 * text, and hands the old and new password to Login once all checks pass.
 */
#include "accounts/change_password.h"

#include "accounts/login_pro.h"

namespace {
// A missing input reads as empty, so it fails the empty checks.
std::string Text(const engine::Handle<engine::InputField>& input) { return input ? input->text() : std::string(); }
}  // namespace

void vx_ChangePassword::ResetPassword() {
  if (!Login) return;
  std::string pass = Text(CurrentPassInput), next = Text(NewPassInput), repeat = Text(ReNewPassInput);
  if (pass.empty()) return Login->SetLogText("Password is empty");
  if (next.empty()) return Login->SetLogText("New Password is empty");
  if (repeat.empty()) return Login->SetLogText("Confirm password is empty");
  if (repeat != next) return Login->SetLogText("New Passwords do not match.");
  if (next == pass) return Login->SetLogText("New password can't be the same as the current.");
  Login->ChangePassword(pass, next);
}

void vx_ChangePassword::Open() {
  if (Login) Login->ChangePanel(5);
}
