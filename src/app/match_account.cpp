#include "app/match_account.h"

#include <chrono>
#include <functional>
#include <thread>

#include "accounts/database.h"
#include "accounts/login_pro_database.h"
#include "accounts/protocol/protocol.h"
#include "accounts/sign_in_screen.h"
#include "match/game_data.h"

namespace {

constexpr float kFrame = 0.05f;

// Steps the device as the sign-in screen would run, in real time (the backend answers over
// the network), until `done` holds; false after `seconds` of wall time.
bool StepUntil(engine::Device& device, const std::function<bool()>& done, float seconds = 60) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<float>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    device.Step(kFrame);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Waits for the screen's request to end and the panels to settle; the message line.
std::string Outcome(engine::Device& device, const vx_SignInScreen& screen) {
  StepUntil(device, [&] { return !screen.login->isRequesting; });
  for (int i = 0; i < 30; ++i) device.Step(kFrame);
  return screen.login->LogText->text;
}

std::string SignIn(engine::Device& device, const vx_SignInScreen& screen, const AccountOptions& options) {
  vx_SignIn& form = *screen.signIn;
  form.UserNameInput->SetText(options.name);
  form.PasswordInput->SetText(options.password);
  form.RememberToggle->SetIsOn(false);  // nothing of this account stays on the simulated device
  form.SignIn();
  return Outcome(device, screen);
}

std::string Register(engine::Device& device, const vx_SignInScreen& screen, const AccountOptions& options) {
  vx_SignUp& form = *screen.signUp;
  form.UserNameInput->SetText(options.name);
  form.NickNameInput->SetText(options.nickname);
  form.EmailInput->SetText(options.email);
  form.PasswordInput->SetText(options.password);
  form.RePasswordInput->SetText(options.password);
  form.SignUp();
  return Outcome(device, screen);
}

bool StartUpChecks(engine::Device& device, const vx_SignInScreen& screen, const std::string& url, std::string& error) {
  vx_LoginPro& login = *screen.login;
  const bool ready = StepUntil(device, [&] {
    return screen.ban->isChecked() || login.OutdatedUI->activeInHierarchy() || login.NoInternet->activeInHierarchy();
  });
  if (!ready || login.NoInternet->activeInHierarchy()) error = "cannot reach the backend at " + url;
  else if (login.OutdatedUI->activeInHierarchy())
    error = "this game is version " + (vx_GameData::Instance() ? vx_GameData::Instance()->GameVersion() : std::string()) +
            " but the backend at " + url + " serves version " + login.BackendGameVersion() + "; please update";
  else if (screen.ban->BannedUI->activeInHierarchy()) error = screen.ban->BannedText->text;
  return error.empty();
}

bool Accepted(const std::string& message, const char* success) { return message.find(success) != std::string::npos; }

}  // namespace

AccountTotals CurrentAccountTotals() {
  AccountTotals totals;
  const vx_DataBase* store = vx_DataBase::Instance();
  if (!store || !store->LocalUser) return totals;
  const LoginUserInfo& user = *store->LocalUser;
  return {user.Kills, user.Deaths, user.Score, user.Coins, user.PlayTime};
}

std::optional<std::string> SignInForMatch(engine::Device& device, const AccountOptions& options, std::string& error) {
  engine::DeviceScope scope(device);
  vx_LoginProDataBase* settings = vx_LoginProDataBase::Instance();
  if (!settings) {
    error = "the backend settings are not available: set VXFPS_BACKEND_SECRET (or VXFPS_BACKEND_SECRET_FILE) to the "
            "backend's shared secret";
    return std::nullopt;
  }
  settings->PhpHostPath = options.backend.back() == '/' ? options.backend : options.backend + "/";
  const vx_SignInScreen screen = BuildSignInScreen();
  if (!StartUpChecks(device, screen, options.backend, error)) return std::nullopt;

  std::string message = SignIn(device, screen, options);
  if (message == account_protocol::ErrorMessage(account_protocol::ErrorReply(account_protocol::LoginErrorCode::UserNotExist))) {  // no account of that name: register it
    if (options.nickname.empty() || (settings->RequiredEmailVerification && options.email.empty())) {
      error = "there is no account \"" + options.name + "\"; give --nickname" +
              (settings->RequiredEmailVerification ? " and --email" : "") + " to register it";
      return std::nullopt;
    }
    message = Register(device, screen, options);
    if (!Accepted(message, "Register success!")) {
      error = "registering \"" + options.name + "\" failed: " + message;
      return std::nullopt;
    }
    if (settings->RequiredEmailVerification) {
      error = "registered \"" + options.name + "\"; activate it by the link mailed to " + options.email +
              ", then run the match again";
      return std::nullopt;
    }
    message = SignIn(device, screen, options);
  }
  const vx_DataBase* store = vx_DataBase::Instance();
  if (!Accepted(message, "Sign In success!") || !store || !store->LocalUser) {
    error = "signing in as \"" + options.name + "\" failed: " + message;
    return std::nullopt;
  }
  return store->LocalUser->NickName;
}

AccountReport WaitForAccountSaves(engine::Device& device, const AccountTotals& before, float seconds) {
  engine::DeviceScope scope(device);
  AccountReport report;
  report.before = before;
  const vx_DataBase* store = vx_DataBase::Instance();
  if (!store || !store->LocalUser) return report;
  report.name = store->LocalUser->LoginName;
  report.nickname = store->LocalUser->NickName;
  report.saved = StepUntil(device, [&] { return !store->isBusy(); }, seconds);
  report.after = CurrentAccountTotals();
  return report;
}
