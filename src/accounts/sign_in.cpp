/*
 * Fills the sign-in form from what was remembered, hands the typed name and password to Login, and
 * shows the account's numbers when OnLogin is called. Awake reads back what SignIn last stored,
 * and an empty remembered name stands for "nothing remembered".
 */
#include "accounts/sign_in.h"

#include "accounts/database_utils.h"
#include "accounts/login_pro.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/prefs.h"
#include "platform/services/credential_store.h"

using engine::PlayerPrefs;

void vx_SignIn::Awake() {
  auto& credentials = services::CredentialStore::Current();
  std::string legacy = PlayerPrefs::GetString(kLegacyPasswordKey);
  if (!legacy.empty()) {
    // The password is stored before the old preference is deleted, so at no point between the two
    // lines is it missing from both places.
    credentials.Store(kRememberKey, legacy);
    PlayerPrefs::DeleteKey(kLegacyPasswordKey);
  }
  std::string name = PlayerPrefs::GetString(kRememberKey);
  if (RememberToggle) RememberToggle->SetIsOnWithoutNotify(!name.empty());
  // Without a remembered name the credential store is not read, and the password input is left
  // alone.
  if (name.empty()) return;
  if (UserNameInput) UserNameInput->SetTextWithoutNotify(name);
  if (PasswordInput) PasswordInput->SetTextWithoutNotify(credentials.Retrieve(kRememberKey).value_or(""));
}

void vx_SignIn::SignIn() {
  std::string user = UserNameInput ? UserNameInput->text() : std::string();
  std::string pass = PasswordInput ? PasswordInput->text() : std::string();
  auto refuse = [this](const std::string& message) {
    engine::Debug::Log(message);
    if (Login) Login->SetLogText(message);
  };
  if (user.empty()) return refuse("User name can't be empty, please write your user name");
  if (pass.empty()) return refuse("Password can't be empty, please write your password");
  if (Login) Login->Login(user, pass);
  auto& credentials = services::CredentialStore::Current();
  // What is remembered follows the toggle at each accepted press. Switching it off clears both the
  // name and the password, so Awake finds neither.
  if (RememberToggle && RememberToggle->isOn()) {
    PlayerPrefs::SetString(kRememberKey, user);
    credentials.Store(kRememberKey, pass);
  } else {
    PlayerPrefs::SetString(kRememberKey, "");
    credentials.Remove(kRememberKey);
  }
}

void vx_SignIn::LoginPass(const std::string& login, const std::string& pass) {
  if (UserNameInput) UserNameInput->SetTextWithoutNotify(login);
  if (PasswordInput) PasswordInput->SetTextWithoutNotify(pass);
  if (RememberToggle) RememberToggle->SetIsOnWithoutNotify(true);
}

void vx_SignIn::OnLogin(const LoginUserInfo& info) {
  if (KillStatic) KillStatic->text = std::to_string(info.Kills);
  if (Deathstatic) Deathstatic->text = std::to_string(info.Deaths);
  if (ScoreStatic) ScoreStatic->text = std::to_string(info.Score);
  if (CoinsText) CoinsText->text = std::to_string(info.Coins);
  if (PlayTimeStatic) PlayTimeStatic->text = vx_DataBaseUtils::TimeFormat(info.PlayTime);
  // The label's parent is hidden, not just the label, so the parent needs to be an object that
  // holds nothing else worth showing.
  if (ClanNameText && ClanNameText->transform().parent())
    ClanNameText->transform().parent()->gameObject().SetActive(false);
}
