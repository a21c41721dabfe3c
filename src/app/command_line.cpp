/*
 * Checks the values users give on the command line, reads an account password and tells whether
 * the printed output got out. WholeNumber words its own error, while the seed, log level and
 * address parsers answer with an empty optional or false and leave the message to the caller.
 * Nothing is kept between calls.
 */
#include "app/command_line.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <iostream>

CLI::Validator WholeNumber(long long low, long long high) {
  return CLI::Validator(
      [low, high](std::string& text) -> std::string {
        long long value = 0;
        // from_chars stops at the first character it can't use, so "12x" leaves `end` before the x
        // and is refused. A number too big for long long sets `failure` and gets the same message
        // as a word.
        const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (failure != std::errc() || end != text.data() + text.size()) return "\"" + text + "\" is not a whole number";
        if (value < low || value > high)
          return text + " is not from " + std::to_string(low) + " to " + std::to_string(high);
        return {};
      },
      "INT in [" + std::to_string(low) + " - " + std::to_string(high) + "]");
}

std::string AccountPassword(const std::string& name) {
  // A variable that is set but empty counts as absent.
  if (const char* password = std::getenv("VXFPS_ACCOUNT_PASSWORD"); password && *password) return password;
  termios saved{};
  // With piped input there is no prompt and no change of settings. `saved` is put back below only
  // when tcgetattr has filled it.
  const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    std::cerr << "Password of " << name << ": " << std::flush;
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::string password;
  std::getline(std::cin, password);
  if (terminal) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::cerr << "\n";
  }
  return password;
}

bool OutputWritten() {
  std::cout.flush();
  return std::cout.good() && std::fflush(stdout) == 0 && !std::ferror(stdout);
}

std::optional<std::uint64_t> ParseSeed(const std::string& text) {
  std::uint64_t seed = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  const auto [end, failure] = std::from_chars(first, last, seed);
  // 18446744073709551615 passes; one more overflows and gives nullopt.
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])) || failure != std::errc() || end != last)
    return std::nullopt;
  return seed;
}

std::optional<engine::LogLevel> ParseLogLevel(const std::string& text) {
  std::string level = text;
  std::transform(level.begin(), level.end(), level.begin(), [](unsigned char c) { return std::toupper(c); });
  if (level == "INFO") return engine::LogLevel::Info;
  if (level == "WARNING") return engine::LogLevel::Warning;
  if (level == "ERROR") return engine::LogLevel::Error;
  if (level == "OFF") return engine::LogLevel::Off;
  return std::nullopt;
}

bool IsServerAddress(const std::string& server) {
  const auto colon = server.rfind(':');
  const std::string port = colon == std::string::npos ? "" : server.substr(colon + 1);
  const bool digits = !port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos;
  // The limit of five digits keeps stoi from overflowing, and `digits` is tested first so that it
  // never sees other text. "host:99999" passes `digits` but not the range, and ":7000" fails for
  // want of a host.
  return colon != 0 && digits && std::stoi(port) >= 1 && std::stoi(port) <= 65535;
}
