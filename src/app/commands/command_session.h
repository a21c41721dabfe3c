// What the account subcommands share: a device with its backend settings pointed at --backend
// (or at a backend started in-process), the sign-in screen after its start-up checks, prompts,
// and a sign-in from the terminal.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <memory>
#include <string>

#include "accounts/sign_in_screen.h"
#include "app/commands/embedded_backend.h"
#include "platform/engine/device.h"

// Reads a line from standard input after printing the question on standard error; a secret is
// read without echo on a terminal.
std::string Prompt(const std::string& question, bool secret);

struct Session {
  explicit Session(std::string url) : backendUrl(std::move(url)) {}
  ~Session();
  std::string backendUrl;
  std::unique_ptr<engine::Device> device;
  std::unique_ptr<engine::DeviceScope> scope;
  std::unique_ptr<EmbeddedBackend> embedded;
  size_t mailsShown = 0;  // the embedded outbox's mail from before this command
  vx_SignInScreen screen;

  // Steps the device until `done` holds; false after `seconds` of real time.
  bool Step(const std::function<bool()>& done, int seconds = 60);
  // Starts the device (and the embedded backend) and runs the screen's start-up checks. A
  // device whose address is on the ban list stops here, unless `passDeviceBan` (a staff tool:
  // the account's own ban is still checked at sign-in) lets it go on with a warning.
  bool Open(bool passDeviceBan = false);
  // Waits for the screen's request and prints its message; true when it contains `success`.
  bool Finish(const std::string& success);
  // With the embedded backend the user is the mailbox, so its mail (activation links, reset keys)
  // is shown here. A real backend's mail is for the address's owner alone and never shown.
  // Returns the activation link of the mail shown, if any.
  std::string ShowEmbeddedMail();
  // The embedded backend stops with this command, so its activation link is followed here.
  void OfferActivation(const std::string& link);
};

void AddBackendOption(CLI::App& command, std::string& url);

// A screen text for a terminal: rich-text tags (<b>, </b>, <color=...>) removed.
std::string PlainText(const std::string& text);

// Signs in with the name and password remembered on this device when there are some (and no
// other name is asked for); prompts for what is missing otherwise. Remembered credentials stay
// remembered.
bool SignIn(Session& session, const std::string& name, bool remember);

// Steps the signed-in device until `done` holds; false after `seconds` of real time.
using StepDevice = std::function<bool(const std::function<bool()>& done, int seconds)>;
// Starts the device (and the embedded backend without a URL), signs in with the remembered
// credentials or prompts (`name` when given), then runs `work` on the signed-in device and
// returns its exit code; 1 when the backend can't be reached or the sign-in fails.
int RunSignedIn(const std::string& backendUrl, const std::string& name, const std::function<int(const StepDevice&)>& work);
