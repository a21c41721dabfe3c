/*
 * Registers the account subcommands and, in their callbacks, plays the part of someone filling in
 * the sign-in screen's forms. Each callback opens its own Session, puts prompted or given text
 * into a form's inputs, calls the form's action and waits in Finish for the expected success text.
 * Text must be in the inputs before the action is called. A failed step throws RuntimeError(1),
 * which ends the command with exit status 1. The ranking, ticket, friends and admin commands are
 * added at the end by AddAccountScreenCommands.
 */
#include "app/commands/account_commands.h"
#include "app/commands/account_screen_commands.h"
#include "app/commands/command_session.h"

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

void AddAccountCommands(CLI::App& app) {
  // The callbacks run while the command line is parsed, after this function has returned. They
  // capture by value, so the option targets live in shared pointers: the parser writes into the
  // same string that the callback's copy of the pointer reads. Plain locals would be gone by then.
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
    // The order matters: SignIn needs an opened session, and LocalUser is read below only once
    // both have succeeded.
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
    // The address is asked for only when the login settings require e-mail verification; otherwise
    // the input is left as it was.
    if (vx_LoginProDataBase::Instance()->RequiredEmailVerification) form.EmailInput->SetText(Prompt("E-mail address", false));
    form.PasswordInput->SetText(Prompt("Password", true));
    form.RePasswordInput->SetText(Prompt("Repeat the password", true));
    form.SignUp();
    // The result is kept rather than acted on at once, so that ShowEmbeddedMail runs after a
    // failed registration too. Activation is offered only after a success that also produced a
    // link.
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
    // Set before the two paths part, because with --key no request is made and the new password
    // still has to be tied to an account name.
    form.user = name->empty() ? Prompt("Sign-in name", false) : *name;
    if (key->empty()) {
      form.UsernameInput->SetText(form.user);
      form.EmailInput->SetText(email->empty() ? Prompt("E-mail address", false) : *email);
      form.SendEmail();
      if (!session.Finish("An email with your reset key")) throw CLI::RuntimeError(1);
      session.ShowEmbeddedMail();
      std::string typed = Prompt("Reset key from the e-mail (empty: later, with --key)", false);
      // Stopping here counts as success, since the e-mail has been requested. A later run with
      // --key takes the other branch and goes straight to the new password.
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
    // The current password is taken from the sign-in form, which SignIn has just used, so the user
    // isn't asked for it twice.
    form.CurrentPassInput->SetText(session.screen.signIn->PasswordInput->text());
    const std::string newPassword = Prompt("New password", true);
    form.NewPassInput->SetText(newPassword);
    form.ReNewPassInput->SetText(Prompt("Repeat the new password", true));
    form.ResetPassword();
    // A refused change leaves through this throw, so the remembered password below is replaced
    // only after the change is confirmed.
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
    // The button itself decides: Click returns false when guest play is barred, and nothing else
    // has to be checked here.
    if (!session.screen.login->GuestButton->Click()) {
      std::cerr << "vxfps: guest play is not available now\n";
      throw CLI::RuntimeError(1);
    }
    std::cout << "Playing as a guest.\n";
  });

  AddAccountScreenCommands(app);
}
