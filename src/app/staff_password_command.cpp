/*
 * Adds a subcommand that reads one line, hashes it with StaffPasswordDigest and prints the result.
 * Only the digest goes to standard output; the prompt and errors go to standard error, so the
 * output can be piped. A non-zero return leaves the callback as a CLI::RuntimeError carrying the
 * exit code.
 */
#include "app/staff_password_command.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include "match/game_data.h"

namespace {

// Turns terminal echo off for its lifetime (nothing happens when input is not a terminal).
class EchoOff {
 public:
  EchoOff() {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH also drops input typed before echo went off. If the change fails, active_ stays
    // false and the destructor leaves the terminal alone.
    active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  }
  ~EchoOff() {
    if (!active_) return;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    // The user's Enter was not echoed, so the cursor is still on the prompt's line.
    std::cerr << '\n';
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  termios saved_{};
  bool active_ = false;
};

int PrintStaffPasswordDigest() {
  if (isatty(STDIN_FILENO)) std::cerr << "Staff password: " << std::flush;
  std::string password;
  {
    // The inner scope restores echo before any later message is printed.
    EchoOff echoOff;
    if (!std::getline(std::cin, password)) password.clear();
  }
  // Input with CRLF line ends keeps its carriage return after getline; left in, it would be hashed
  // as part of the password.
  if (!password.empty() && password.back() == '\r') password.pop_back();
  if (password.empty()) {
    std::cerr << "vxfps staff-password: no password given on standard input\n";
    return 1;
  }
  const std::string digest = StaffPasswordDigest(password);
  if (digest.empty()) {
    std::cerr << "vxfps staff-password: the password could not be hashed (out of memory?)\n";
    return 1;
  }
  std::cout << digest << '\n';
  return 0;
}

}  // namespace

void AddStaffPasswordCommand(CLI::App& app) {
  CLI::App* command = app.add_subcommand(
      "staff-password",
      "Read a staff password from standard input (first line, not echoed on a terminal) and print its\n"
      "Argon2id digest for the \"Password\" field of a staff entry in data/GameData.json.");
  command->callback([] {
    if (int code = PrintStaffPasswordDigest(); code != 0) throw CLI::RuntimeError(code);
  });
}
