#include "app/commands/account_commands.h"

#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>

#include "accounts/database.h"
#include "accounts/database_utils.h"
#include "app/commands/embedded_backend.h"
#include "accounts/sign_in.h"
#include "accounts/sign_in_screen.h"
#include "backend/secrets.h"
#include "backend/server.h"
#include "match/game_data.h"
#include "platform/engine/device.h"
#include "platform/engine/prefs.h"
#include "platform/services/credential_store.h"
#include "platform/web/web_client.h"

namespace {

std::string Prompt(const std::string& question, bool secret) {
  std::cerr << question << ": " << std::flush;
  termios saved{};
  bool hide = secret && isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
  if (hide) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::string answer;
  std::getline(std::cin, answer);
  if (hide) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::cerr << "\n";
  }
  return answer;
}

struct Session {
  explicit Session(std::string url) : backendUrl(std::move(url)) {}
  std::string backendUrl;
  std::unique_ptr<engine::Device> device;
  std::unique_ptr<engine::DeviceScope> scope;
  std::unique_ptr<EmbeddedBackend> embedded;
  size_t mailsShown = 0;  // the embedded outbox's mail from before this command
  vx_SignInScreen screen;

  bool Step(const std::function<bool()>& done, int seconds = 60) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      device->Step(0.05f);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  // Starts the device (and the embedded backend) and runs the screen's start-up checks.
  bool Open() {
    engine::DeviceOptions options;
    options.name = "vxfps";
    options.storageDir = ClientDataFolder() / "device";
    device = std::make_unique<engine::Device>(options);
    scope = std::make_unique<engine::DeviceScope>(*device);
    const vx_GameData& game = vx_GameData::LoadedOrDefaults();
    if (backendUrl.empty()) {
      embedded = std::make_unique<EmbeddedBackend>();
      if (auto started = embedded->Start(game.GameVersion()); !started) {
        std::cerr << "vxfps: " << started.error() << "\n";
        return false;
      }
      backendUrl = embedded->url();
      mailsShown = embedded->server().storage().Outbox().size();
    }
    vx_LoginProDataBase* settings = vx_LoginProDataBase::Instance();
    if (!settings) {
      std::cerr << "vxfps: the backend settings are not available (see the log above)\n";
      return false;
    }
    settings->PhpHostPath = backendUrl.back() == '/' ? backendUrl : backendUrl + "/";
    screen = BuildSignInScreen();
    vx_LoginPro& login = *screen.login;
    bool ready = Step([&] {
      return screen.ban->isChecked() || login.OutdatedUI->activeInHierarchy() || login.NoInternet->activeInHierarchy();
    });
    if (login.NoInternet->activeInHierarchy() || !ready) {
      std::cerr << "vxfps: cannot reach the backend at " << backendUrl << "\n";
      return false;
    }
    if (login.OutdatedUI->activeInHierarchy()) {
      std::cerr << "vxfps: this game is version " << game.GameVersion() << " but the backend at "
                << backendUrl << " serves version " << login.BackendGameVersion() << "; please update.\n";
      return false;
    }
    if (screen.ban->BannedUI->activeInHierarchy()) {
      std::cerr << "vxfps: " << screen.ban->BannedText->text << "\n";
      return false;
    }
    return true;
  }

  // Waits for the screen's request and prints its message; true when it contains `success`.
  bool Finish(const std::string& success) {
    Step([&] { return !screen.login->isRequesting; });
    for (int i = 0; i < 30; ++i) device->Step(0.05f);  // panel switches
    std::string message = screen.login->LogText->text;
    std::cout << message << "\n";
    return message.find(success) != std::string::npos;
  }

  // With the embedded backend the user is the mailbox, so its mail (activation links, reset keys)
  // is shown here. A real backend's mail is for the address's owner alone and never shown.
  // Returns the activation link of the mail shown, if any.
  std::string ShowEmbeddedMail() {
    if (!embedded) return {};
    std::string activationLink;
    auto outbox = embedded->server().storage().Outbox();
    for (; mailsShown < outbox.size(); ++mailsShown) {
      const backend::OutboxMail& mail = outbox[mailsShown];
      std::cout << "\n--- e-mail to " << mail.recipient << ": " << mail.subject << " ---\n" << mail.body << "---\n";
      if (auto at = mail.body.find(embedded->url() + "/activate?"); at != std::string::npos)
        activationLink = mail.body.substr(at, mail.body.find('\n', at) - at);
    }
    return activationLink;
  }

  // The embedded backend stops with this command, so its activation link is followed here.
  void OfferActivation(const std::string& link) {
    std::string answer = Prompt("Activate the account now with this link? [Y/n]", false);
    if (!answer.empty() && answer != "y" && answer != "Y") {
      std::cout << "Not activated: the link works only while this command runs; register again to get a new one.\n";
      return;
    }
    auto request = web::Get(link);
    Step([&] { return request->isDone(); });
    std::cout << (request->isDone() && request->error().empty() ? request->text() : "Activation failed: " + request->error())
              << "\n";
  }

  ~Session() {
    scope.reset();
    device.reset();
    embedded.reset();
  }
};

}  // namespace

void AddBackendOption(CLI::App& command, std::string& url) {
  command.add_option("--backend", url,
                     "Base URL of the backend scripts (e.g. http://127.0.0.1:8080/); default: a backend started "
                     "in-process over a SQLite file in the user's data folder");
}

namespace {

// Signs in with the name and password remembered on this device when there are some (and no
// other name is asked for); prompts for what is missing otherwise. Remembered credentials stay
// remembered.
bool SignIn(Session& session, const std::string& name, bool remember) {
  auto& form = *session.screen.signIn;
  const bool remembered = form.RememberToggle->isOn() && !form.UserNameInput->text().empty() &&
                          !form.PasswordInput->text().empty() && (name.empty() || name == form.UserNameInput->text());
  if (remembered) {
    std::cerr << "Signing in as " << form.UserNameInput->text() << " (remembered on this device)\n";
  } else {
    form.UserNameInput->SetText(name.empty() ? Prompt("Sign-in name", false) : name);
    form.PasswordInput->SetText(Prompt("Password", true));
  }
  form.RememberToggle->SetIsOn(remember || remembered);
  form.SignIn();
  return session.Finish("Sign In success!");
}

}  // namespace

int RunSignedIn(const std::string& backendUrl, const std::string& name, const std::function<int(const StepDevice&)>& work) {
  Session session(backendUrl);
  if (!session.Open() || !SignIn(session, name, false)) return 1;
  const int code = work([&](const std::function<bool()>& done, int seconds) { return session.Step(done, seconds); });
  engine::PlayerPrefs::Save();
  return code;
}

void AddAccountCommands(CLI::App& app) {
  auto backendUrl = std::make_shared<std::string>();
  auto name = std::make_shared<std::string>();
  auto email = std::make_shared<std::string>();
  auto remember = std::make_shared<bool>(false);

  CLI::App* signIn = app.add_subcommand("signin", "Sign in to an account (prompts for the name and password)");
  AddBackendOption(*signIn, *backendUrl);
  signIn->add_option("--name", *name, "Sign-in name (prompted when absent)");
  signIn->add_flag("--remember", *remember, "Remember the name and password on this device");
  signIn->callback([=] {
    Session session(*backendUrl);
    if (!session.Open() || !SignIn(session, *name, *remember)) throw CLI::RuntimeError(1);
    const LoginUserInfo& user = *vx_DataBase::Instance()->LocalUser;
    std::cout << "Kills " << user.Kills << ", deaths " << user.Deaths << ", score " << user.Score << ", coins "
              << user.Coins << ", play time " << vx_DataBaseUtils::TimeFormat(user.PlayTime) << "\n";
  });

  CLI::App* registration = app.add_subcommand("register", "Register a new account");
  AddBackendOption(*registration, *backendUrl);
  registration->callback([=] {
    Session session(*backendUrl);
    if (!session.Open()) throw CLI::RuntimeError(1);
    auto& form = *session.screen.signUp;
    form.UserNameInput->SetText(Prompt("Sign-in name", false));
    form.NickNameInput->SetText(Prompt("Nickname", false));
    if (vx_LoginProDataBase::Instance()->RequiredEmailVerification) form.EmailInput->SetText(Prompt("E-mail address", false));
    form.PasswordInput->SetText(Prompt("Password", true));
    form.RePasswordInput->SetText(Prompt("Repeat the password", true));
    form.SignUp();
    bool registered = session.Finish("Register success!");
    std::string activationLink = session.ShowEmbeddedMail();
    if (!registered) throw CLI::RuntimeError(1);
    if (!activationLink.empty()) session.OfferActivation(activationLink);
  });

  CLI::App* reset = app.add_subcommand("reset", "Reset a forgotten password: e-mails a key, then sets a new password with it");
  AddBackendOption(*reset, *backendUrl);
  auto key = std::make_shared<std::string>();
  reset->add_option("--name", *name, "Sign-in name (prompted when absent)");
  reset->add_option("--email", *email, "The account's e-mail address (prompted when absent)");
  reset->add_option("--key", *key, "The key from the reset e-mail: skips the request and sets the new password");
  reset->callback([=] {
    Session session(*backendUrl);
    if (!session.Open()) throw CLI::RuntimeError(1);
    auto& form = *session.screen.reset;
    form.user = name->empty() ? Prompt("Sign-in name", false) : *name;
    if (key->empty()) {
      form.UsernameInput->SetText(form.user);
      form.EmailInput->SetText(email->empty() ? Prompt("E-mail address", false) : *email);
      form.SendEmail();
      if (!session.Finish("An email with your reset key")) throw CLI::RuntimeError(1);
      session.ShowEmbeddedMail();
      std::string typed = Prompt("Reset key from the e-mail (empty: later, with --key)", false);
      if (typed.empty()) return;
      form.KeyInput->SetText(typed);
    } else {
      form.KeyInput->SetText(*key);
    }
    form.NewPassInput->SetText(Prompt("New password", true));
    form.ReNewPassInput->SetText(Prompt("Repeat the new password", true));
    form.ChangePassword();
    if (!session.Finish("reset successfully")) throw CLI::RuntimeError(1);
  });

  CLI::App* change = app.add_subcommand("change-password", "Sign in and change the account's password");
  AddBackendOption(*change, *backendUrl);
  change->add_option("--name", *name, "Sign-in name (prompted when absent)");
  change->callback([=] {
    Session session(*backendUrl);
    if (!session.Open() || !SignIn(session, *name, false)) throw CLI::RuntimeError(1);
    auto& form = *session.screen.change;
    form.CurrentPassInput->SetText(session.screen.signIn->PasswordInput->text());
    const std::string newPassword = Prompt("New password", true);
    form.NewPassInput->SetText(newPassword);
    form.ReNewPassInput->SetText(Prompt("Repeat the new password", true));
    form.ResetPassword();
    if (!session.Finish("changed successfully")) throw CLI::RuntimeError(1);
    // A remembered sign-in goes on working with the new password.
    if (session.screen.signIn->RememberToggle->isOn())
      services::CredentialStore::Current().Store(vx_SignIn::kRememberKey, newPassword);
  });

  CLI::App* guest = app.add_subcommand("guest", "Play as a guest (after the start-up and ban checks)");
  AddBackendOption(*guest, *backendUrl);
  guest->callback([=] {
    Session session(*backendUrl);
    if (!session.Open()) throw CLI::RuntimeError(1);
    if (!session.screen.login->GuestButton->Click()) {
      std::cerr << "vxfps: guest play is not available now\n";
      throw CLI::RuntimeError(1);
    }
    std::cout << "Playing as a guest.\n";
  });
}
