/*
 * Checks the registration form and passes its values to the controller when no problem is found.
 * Start and Update prepare and clean the inputs, Check returns the first problem as text, and
 * SignUp shows that text or sends the request.
 */
#include "accounts/sign_up.h"

#include <regex>

#include "accounts/login_pro.h"
#include "accounts/protocol/protocol.h"
#include "platform/engine/game_object.h"

namespace {

const std::regex kEmailPattern(
    R"(^[-!#$%&'*+/0-9=?A-Z^_a-z{|}~](\.?[-!#$%&'*+/0-9=?A-Z^_a-z{|}~])*@[a-zA-Z](-?[a-zA-Z0-9])*(\.[a-zA-Z](-?[a-zA-Z0-9])*)+$)");
const std::regex kNamePattern("^[a-zA-Z0-9_ ]+$");
// The underscore passes kNamePattern but is refused here, so a nickname may contain one while
// Update strips it from the sign-in name.
const std::regex kTypedNameRefused("[^a-zA-Z0-9 ]");

std::string Text(const engine::Handle<engine::InputField>& input) { return input ? input->text() : std::string(); }

}  // namespace

void vx_SignUp::Start() {
  if (UserNameInput) UserNameInput->characterLimit = MaxNameLenght;
  vx_LoginProDataBase* settings = vx_LoginProDataBase::Instance();
  if (settings && !settings->RequiredEmailVerification && EmailInput && EmailInput->transform().parent())
    EmailInput->transform().parent()->gameObject().SetActive(false);
}

void vx_SignUp::Update() {
  if (!UserNameInput) return;
  std::string cleaned = std::regex_replace(UserNameInput->text(), kTypedNameRefused, "");
  // The text is written back only when something was removed: "ab_c!" becomes "abc", and an
  // unchanged input is not touched each frame.
  if (cleaned != UserNameInput->text()) UserNameInput->SetTextWithoutNotify(cleaned);
}

std::string vx_SignUp::Check() const {
  vx_LoginProDataBase* settings = vx_LoginProDataBase::Instance();
  if (!settings) return "";
  std::string user = Text(UserNameInput), nick = Text(NickNameInput), email = Text(EmailInput);
  std::string pass = Text(PasswordInput), repass = Text(RePasswordInput);
  if (user.empty()) return "Login name is empty";
  if (nick.empty()) return "Nick name is empty";
  if (pass.empty()) return "Password is empty";
  if (repass.empty()) return "Re-password is empty";
  if (settings->RequiredEmailVerification) {
    if (email.empty()) return "Email is empty";
    if (!std::regex_match(email, kEmailPattern)) return "The given email is not a email format.";
  }
  // The count is cast to int so that it is compared as a signed number with the int setting.
  if (static_cast<int>(account_protocol::CharacterCount(pass)) < settings->MinPasswordLenght)
    return "your password must be at least <b>" + std::to_string(settings->MinPasswordLenght) + "</b> characters";
  if (repass != pass) return "Passwords doesn't match.";
  if (account_protocol::CharacterCount(user) < 3) return "Login name need have at least 3 or more characters length.";
  if (!std::regex_match(user, kNamePattern)) return "Login Name contain not allowed characters.";
  if (!std::regex_match(nick, kNamePattern)) return "Nick Name contain not allowed characters.";
  if (settings->FilterUserNames && settings->FilterName(nick))
    return "Your nick name is or contain an word that is not allowed.";
  if (nick == user) return "Nick name can't be same as Login Name.";
  return "";
}

void vx_SignUp::SignUp() {
  // Check returns an empty text when there are no settings, which would read as a pass, so the
  // settings are tested here first.
  if (!Login || !vx_LoginProDataBase::Instance()) return;
  std::string problem = Check();
  if (!problem.empty()) return Login->SetLogText(problem);
  Login->SinUp(Text(UserNameInput), Text(NickNameInput), Text(PasswordInput), Text(EmailInput));
}
