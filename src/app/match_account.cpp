/*
 * Signs an account in by filling in the sign-in screen's forms and stepping the device until the
 * backend has answered, then later reports whether a match's results were saved. SignInForMatch
 * builds the screen and SignInOnScreen works on a given one: start-up checks, sign-in,
 * registration if the account is unknown, and sign-in again. Success and failure are read from the
 * screen's message line. For a match's gains, the caller takes CurrentAccountTotals and
 * AccountSaveCount beforehand and passes both to WaitForAccountSaves.
 */
#include "app/match_account.h"

#include <chrono>
#include <functional>
#include <thread>

#include "accounts/database.h"
#include "accounts/login_pro_database.h"
#include "accounts/protocol/protocol.h"
#include "accounts/sign_in.h"
#include "accounts/sign_in_screen.h"
#include "match/game_data.h"
#include "platform/engine/prefs.h"
#include "platform/engine/scene.h"
#include "platform/services/credential_store.h"

namespace {

constexpr float kFrame = 0.05f;

// Steps the device as the sign-in screen would run, in real time (the backend answers over
// the network), until `done` holds; false after `seconds` of wall time.
bool StepUntil(engine::Device& device, const std::function<bool()>& done, float seconds = 60) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<float>(seconds);
  // The condition is tested before the deadline, so one that already holds succeeds without a
  // step. Each round advances the device by 0.05 seconds but sleeps just 2 milliseconds, so device
  // time can run well ahead of the wall clock.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    device.Step(kFrame);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Waits for the screen's request to end and the panels to settle; the message line.
std::string Outcome(engine::Device& device, const vx_SignInScreen& screen) {
  // A timeout is not reported separately; callers judge by the text that is on the screen. The 30
  // further frames give the panels 1.5 seconds of device time.
  StepUntil(device, [&] { return !screen.login->isRequesting; });
  for (int i = 0; i < 30; ++i) device.Step(kFrame);
  return screen.login->LogText->text;
}

// With the password the device remembers for this account (kept remembered), else the one
// asked for (a sign-in remembered for another account stays as it is).
std::string SignIn(engine::Device& device, const vx_SignInScreen& screen, const AccountOptions& options,
                   std::string& password) {
  vx_SignIn& form = *screen.signIn;
  // All three must hold: the toggle is on, the name filled in is this account's, and a password
  // came with it.
  const bool remembered = form.RememberToggle->isOn() && form.UserNameInput->text() == options.name &&
                          !form.PasswordInput->text().empty();
  if (remembered) {
    // Handed back to the caller, because a registration and the sign-in after it need the same
    // password.
    password = form.PasswordInput->text();
  } else {
    // Asked for only while still empty, so the second sign-in after a registration does not prompt
    // again.
    if (password.empty() && options.password) password = options.password();
    if (password.empty()) return "no password";
    if (form.RememberToggle->isOn()) {
      // Another account is remembered here: it stays remembered.
      const std::string rememberedName = form.UserNameInput->text(), rememberedPassword = form.PasswordInput->text();
      form.UserNameInput->SetText(options.name);
      form.PasswordInput->SetText(password);
      form.RememberToggle->SetIsOn(false);
      form.SignIn();
      // Written after SignIn(), so that the other account's name and password are what remains
      // stored once the form has been submitted with the toggle off.
      engine::PlayerPrefs::SetString(vx_SignIn::kRememberKey, rememberedName);
      services::CredentialStore::Current().Store(vx_SignIn::kRememberKey, rememberedPassword);
      return Outcome(device, screen);
    }
    form.UserNameInput->SetText(options.name);
    form.PasswordInput->SetText(password);
  }
  form.SignIn();
  return Outcome(device, screen);
}

std::string Register(engine::Device& device, const vx_SignInScreen& screen, const AccountOptions& options,
                     const std::string& password) {
  vx_SignUp& form = *screen.signUp;
  form.UserNameInput->SetText(options.name);
  form.NickNameInput->SetText(options.nickname);
  form.EmailInput->SetText(options.email);
  form.PasswordInput->SetText(password);
  form.RePasswordInput->SetText(password);
  // The same password went into both fields, so the form's repeat check has nothing to object to.
  form.SignUp();
  return Outcome(device, screen);
}

vx::Result<void> StartUpChecks(engine::Device& device, const vx_SignInScreen& screen, const std::string& url) {
  vx_LoginPro& login = *screen.login;
  // Any one of three signs ends the wait: the ban check is done, the outdated panel is up, or the
  // no-connection panel is up. Running out of time is treated like having no connection.
  const bool ready = StepUntil(device, [&] {
    return screen.ban->isChecked() || login.OutdatedUI->activeInHierarchy() || login.NoInternet->activeInHierarchy();
  });
  if (!ready || login.NoInternet->activeInHierarchy()) return vx::Fail("cannot reach the backend at " + url);
  if (login.OutdatedUI->activeInHierarchy())
    return vx::Fail("this game is version " + vx_GameData::LoadedOrDefaults().GameVersion() + " but the backend at " +
                    url + " serves version " + login.BackendGameVersion() + "; please update");
  // Looked at last, because the ban panel says something only once the ban check has run, and the
  // earlier returns cover the cases where it may not have.
  if (screen.ban->BannedUI->activeInHierarchy()) return vx::Fail(screen.ban->BannedText->text);
  return {};
}

// Looks for the phrase anywhere in the message, so text around it does not matter.
bool Accepted(const std::string& message, const char* success) { return message.find(success) != std::string::npos; }

}  // namespace

// Gives default totals when nobody is signed in. The figures come from the store's Confirmed
// record, not from LocalUser, and are listed in the order of AccountTotals' fields, so reordering
// those would swap numbers without an error.
AccountTotals CurrentAccountTotals() {
  AccountTotals totals;
  const vx_DataBase* store = vx_DataBase::Instance();
  if (!store || !store->LocalUser) return totals;
  const LoginUserInfo& user = store->Confirmed;
  return {user.Kills, user.Deaths, user.Score, user.Coins, user.PlayTime};
}

vx::Result<std::string> SignInForMatch(engine::Device& device, const AccountOptions& options) {
  engine::DeviceScope scope(device);
  vx_LoginProDataBase* settings = vx_LoginProDataBase::Instance();
  if (!settings) {
    return vx::Fail(
        "the backend settings are not available: set VXFPS_BACKEND_SECRET (or VXFPS_BACKEND_SECRET_FILE) to the "
        "backend's shared secret");
  }
  // The path is kept with exactly one slash added if there was none: "host/game" becomes
  // "host/game/", while "host/game/" stays as it is.
  settings->PhpHostPath = options.backend.back() == '/' ? options.backend : options.backend + "/";
  return SignInOnScreen(device, BuildSignInScreen(), options);
}

std::optional<vx_SignInScreen> FindSignInScreen() {
  vx_SignInScreen screen;
  screen.login = engine::FindObjectOfType<vx_LoginPro>(true);
  screen.signIn = engine::FindObjectOfType<vx_SignIn>(true);
  screen.signUp = engine::FindObjectOfType<vx_SignUp>(true);
  screen.reset = engine::FindObjectOfType<vx_ResetPassword>(true);
  screen.change = engine::FindObjectOfType<vx_ChangePassword>(true);
  screen.ban = engine::FindObjectOfType<vx_BanSystem>(true);
  // The reset and change forms may be missing, as signing in and registering do not use them. The
  // login object has to be checked before its game object is taken below.
  if (!screen.login || !screen.signIn || !screen.signUp || !screen.ban) return std::nullopt;
  screen.root = &screen.login->gameObject();
  return screen;
}

vx::Result<std::string> SignInOnScreen(engine::Device& device, const vx_SignInScreen& screen,
                                       const AccountOptions& options) {
  engine::DeviceScope scope(device);
  const vx_LoginProDataBase* settings = vx_LoginProDataBase::Instance();
  if (!settings) return vx::Fail("the backend settings are not available");
  if (auto checked = StartUpChecks(device, screen, options.backend); !checked) return vx::Fail(checked.error());

  std::string password;
  std::string message = SignIn(device, screen, options, password);
  // This text is SignIn's own marker for having nothing to submit, not a message from the backend;
  // the two places must stay the same.
  if (message == "no password") {
    return vx::Fail("no password for " + options.name + " (set VXFPS_ACCOUNT_PASSWORD or type it on standard input)");
  }
  // Needs the exact text for an unknown user, so a wrong password or another refusal does not lead
  // to a registration.
  if (message == account_protocol::ErrorMessage(account_protocol::ErrorReply(account_protocol::LoginErrorCode::UserNotExist))) {  // no account of that name: register it
    // Checked before the form is filled in, so an incomplete request submits nothing.
    if (options.nickname.empty() || (settings->RequiredEmailVerification && options.email.empty())) {
      return vx::Fail("there is no account \"" + options.name + "\"; give --nickname" +
              (settings->RequiredEmailVerification ? " and --email" : "") + " to register it");
    }
    message = Register(device, screen, options, password);
    if (!Accepted(message, "Register success!")) {
      return vx::Fail("registering \"" + options.name + "\" failed: " + message);
    }
    // Ends as a failure although the account now exists, because it has to be activated by mail
    // before it can sign in.
    if (settings->RequiredEmailVerification) {
      return vx::Fail("registered \"" + options.name + "\"; activate it by the link mailed to " + options.email +
              ", then run the match again");
    }
    message = SignIn(device, screen, options, password);
  }
  // The message alone is not enough: the store must also hold a user, since the nickname returned
  // below is read from it.
  const vx_DataBase* store = vx_DataBase::Instance();
  if (!Accepted(message, "Sign In success!") || !store || !store->LocalUser) {
    return vx::Fail("signing in as \"" + options.name + "\" failed: " + message);
  }
  // Results an earlier run left unsaved go first, so that the match's own gains are told apart.
  StepUntil(device, [&] { return !store->isBusy(); }, 30);
  return store->LocalUser->NickName;
}

// Waits for the store to finish, then gathers everything that went wrong. The before totals are
// passed through unchanged, and without a signed-in user they are all the report contains.
AccountReport WaitForAccountSaves(engine::Device& device, const AccountTotals& before, std::size_t firstOutcome,
                                  float seconds) {
  engine::DeviceScope scope(device);
  AccountReport report;
  report.before = before;
  const vx_DataBase* store = vx_DataBase::Instance();
  if (!store || !store->LocalUser) return report;
  report.name = store->LocalUser->LoginName;
  report.nickname = store->LocalUser->NickName;
  if (!StepUntil(device, [&] { return !store->isBusy(); }, seconds))
    report.problems.push_back("the backend did not answer every save within " + std::to_string(static_cast<int>(seconds)) +
                              " seconds");
  // firstOutcome is the number of outcomes before the match. If there were 3, reading starts at
  // index 3, the first new one, so older failures are not blamed on this match.
  for (std::size_t i = firstOutcome; i < store->SaveOutcomes.size(); ++i) {
    const SaveOutcome& outcome = store->SaveOutcomes[i];
    if (outcome.kind == SaveOutcome::Kind::Refused)
      report.problems.push_back("the backend refused the " + outcome.what + " save: " + outcome.detail);
    if (outcome.kind == SaveOutcome::Kind::Unanswered)
      report.problems.push_back("the backend did not answer the " + outcome.what + " save: " + outcome.detail);
  }
  const UnsavedResults unsaved = store->Unsaved();
  report.unsaved = {unsaved.kills, unsaved.deaths, unsaved.score, unsaved.coins, unsaved.playSeconds};
  // Both are required: results can still be waiting although no save was refused, and a failed
  // save is a problem even if nothing is left over.
  report.saved = report.problems.empty() && unsaved.empty();
  // Taken after the wait, so saves that were answered during it are included.
  report.after = CurrentAccountTotals();
  return report;
}

// To be read before the match starts and passed on as firstOutcome. With no store it is 0, so
// every outcome recorded later counts.
std::size_t AccountSaveCount() {
  const vx_DataBase* store = vx_DataBase::Instance();
  return store ? store->SaveOutcomes.size() : 0;
}
