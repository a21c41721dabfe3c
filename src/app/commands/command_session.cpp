/*
 * Drives the sign-in screen from a terminal: a device is stepped in a loop while conditions are
 * polled, and the screen's fields are filled and read in place of a player. Session::Open must
 * come first, since it creates the device, settles the backend address and builds the screen that
 * SignIn and Finish work on. RunSignedIn chains Open, SignIn and the caller's work over one
 * Session, so the device lives exactly as long as that work needs it. Prompts and start-up errors
 * go to standard error, while the screen's messages go to standard output.
 */
#include "app/commands/command_session.h"
#include "platform/engine/prefs.h"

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
#include "accounts/sign_in.h"
#include "accounts/sign_in_screen.h"
#include "app/commands/embedded_backend.h"
#include "backend/secrets.h"
#include "backend/server.h"
#include "match/game_data.h"
#include "platform/engine/device.h"
#include "platform/services/credential_store.h"
#include "platform/web/web_client.h"

std::string Prompt(const std::string& question, bool secret) {
  std::cerr << question << ": " << std::flush;
  termios saved{};
  // Echo is touched only when standard input is a terminal whose settings could be read; piped
  // input is read as a plain line and leaves nothing to restore.
  bool hide = secret && isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
  if (hide) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::string answer;
  // At end of input the answer stays empty, the same as a bare Enter.
  std::getline(std::cin, answer);
  if (hide) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::cerr << "\n";
  }
  return answer;
}

// Each pass advances the device by 0.05 s but sleeps only 2 ms, so one real second can hold up to
// about 500 steps, or 25 s of device time. The condition is tested before the deadline: one that
// already holds costs no step, and one met by the last step still counts.
bool Session::Step(const std::function<bool()>& done, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    device->Step(0.05f);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

bool Session::Open(bool passDeviceBan) {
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
    // Mail already in the outbox counts as shown: with 3 old mails, ShowEmbeddedMail starts at
    // index 3.
    mailsShown = embedded->server().storage().Outbox().size();
  }
  vx_LoginProDataBase* settings = vx_LoginProDataBase::Instance();
  if (!settings) {
    std::cerr << "vxfps: the backend settings are not available (see the log above)\n";
    return false;
  }
  // Set before the screen is built and stepped, so its start-up checks use this backend. The path
  // gets a closing slash if it lacks one; backendUrl itself is unchanged.
  settings->PhpHostPath = backendUrl.back() == '/' ? backendUrl : backendUrl + "/";
  screen = BuildSignInScreen();
  vx_LoginPro& login = *screen.login;
  // Start-up ends with the ban check finished, the outdated panel or the no-connection panel; none
  // of them within the default 60 s is reported as an unreachable backend.
  bool ready = Step([&] {
    return screen.ban->isChecked() || login.OutdatedUI->activeInHierarchy() || login.NoInternet->activeInHierarchy();
  });
  if (login.NoInternet->activeInHierarchy() || !ready) {
    std::cerr << "vxfps: cannot reach the backend at " << backendUrl << "\n";
    return false;
  }
  if (login.OutdatedUI->activeInHierarchy()) {
    std::cerr << "vxfps: this game is version " << game.GameVersion() << " but the backend at " << backendUrl
              << " serves version " << login.BackendGameVersion() << "; please update.\n";
    return false;
  }
  // A finished check says nothing about its result; the ban panel being active does.
  if (screen.ban->BannedUI->activeInHierarchy()) {
    std::cerr << "vxfps: " << PlainText(screen.ban->BannedText->text) << "\n";
    if (!passDeviceBan) return false;
    std::cerr << "vxfps: this device's address is on the ban list; going on to the staff sign-in\n";
  }
  return true;
}

bool Session::Finish(const std::string& success) {
  // The result of the wait is ignored: after a timeout, whatever the log text holds is printed and
  // compared. Success is a case-sensitive substring match on that text.
  Step([&] { return !screen.login->isRequesting; });
  for (int i = 0; i < 30; ++i) device->Step(0.05f);  // panel switches
  std::string message = screen.login->LogText->text;
  std::cout << message << "\n";
  return message.find(success) != std::string::npos;
}

std::string Session::ShowEmbeddedMail() {
  if (!embedded) return {};
  std::string activationLink;
  auto outbox = embedded->server().storage().Outbox();
  // The position is kept in the session, so a later call prints only newer mail. When several
  // mails carry a link, the last one is returned.
  for (; mailsShown < outbox.size(); ++mailsShown) {
    const backend::OutboxMail& mail = outbox[mailsShown];
    std::cout << "\n--- e-mail to " << mail.recipient << ": " << mail.subject << " ---\n" << mail.body << "---\n";
    // The link runs from the match to the end of its line, or to the end of the body if no line
    // break follows.
    if (auto at = mail.body.find(embedded->url() + "/activate?"); at != std::string::npos)
      activationLink = mail.body.substr(at, mail.body.find('\n', at) - at);
  }
  return activationLink;
}

void Session::OfferActivation(const std::string& link) {
  std::string answer = Prompt("Activate the account now with this link? [Y/n]", false);
  // Enter alone, y or Y accepts; other text declines.
  if (!answer.empty() && answer != "y" && answer != "Y") {
    std::cout << "Not activated: the link works only while this command runs; register again to get a new one.\n";
    return;
  }
  auto request = web::Get(link);
  Step([&] { return request->isDone(); });
  std::cout << (request->isDone() && request->error().empty() ? request->text()
                                                              : "Activation failed: " + request->error())
            << "\n";
}

Session::~Session() {
  // The scope goes before the device it was built on, and the embedded backend goes last. Left to
  // member order, the backend would be destroyed first, while the device still exists.
  scope.reset();
  device.reset();
  embedded.reset();
}

void AddBackendOption(CLI::App& command, std::string& url) {
  command.add_option("--backend", url,
                     "Base URL of the backend scripts (e.g. http://127.0.0.1:8080/); default: a backend started "
                     "in-process over a SQLite file in the user's data folder");
}

bool SignIn(Session& session, const std::string& name, bool remember) {
  auto& form = *session.screen.signIn;
  // Stored credentials are used only if the toggle is on, both fields are filled and the requested
  // name is empty or the same. Asking for another name prompts for a password and replaces both
  // fields.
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

std::string PlainText(const std::string& text) {
  std::string plain;
  for (size_t at = 0; at < text.size();) {
    // A '<' without a later '>' is ordinary text, and so is a tag with another prefix:
    // "<b>Score</b> x<5" becomes "Score x<5".
    const size_t end = text[at] == '<' ? text.find('>', at) : std::string::npos;
    const bool tag = end != std::string::npos && (text.compare(at, 2, "<b") == 0 || text.compare(at, 3, "</b") == 0 ||
                                                  text.compare(at, 6, "<color") == 0 || text.compare(at, 7, "</color") == 0);
    if (tag) {
      at = end + 1;
    } else {
      plain += text[at++];
    }
  }
  return plain;
}

int RunSignedIn(const std::string& backendUrl, const std::string& name, const std::function<int(const StepDevice&)>& work) {
  Session session(backendUrl);
  if (!session.Open() || !SignIn(session, name, false)) return 1;
  const int code = work([&](const std::function<bool()>& done, int seconds) { return session.Step(done, seconds); });
  // Runs whatever code the work returned, while the device still exists; a failed start or sign-in
  // returns before it.
  engine::PlayerPrefs::Save();
  return code;
}
