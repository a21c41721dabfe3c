#include "app/match_command.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "app/match_report.h"
#include "app/match_runner.h"

namespace {

struct MatchCommandOptions {
  MatchOptions match;
  std::string mode = "TDM";
  bool noBots = false;
  bool json = false;
  bool quiet = false;
};

// Exits with status 2 and the message, as CLI11 does for its own argument errors.
[[noreturn]] void BadArgument(const std::string& message) {
  std::cerr << "vxfps match: " << message << "\nRun with --help for more information.\n";
  std::exit(2);
}

void Validate(MatchCommandOptions& o) {
  const auto mode = GameModeFromName(o.mode);
  if (!mode) BadArgument("--mode must be one of TDM, FFA, CTF, DM (got \"" + o.mode + "\")");
  o.match.mode = *mode;
  if (o.noBots) o.match.bots = false;
  if (o.match.humans > o.match.players)
    BadArgument("--humans (" + std::to_string(o.match.humans) + ") cannot exceed --players (" +
                std::to_string(o.match.players) + ")");
  if (!o.match.server.empty()) {
    const auto colon = o.match.server.rfind(':');
    const std::string port = colon == std::string::npos ? "" : o.match.server.substr(colon + 1);
    const bool digits = !port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos;
    if (colon == 0 || !digits || std::stoi(port) < 1 || std::stoi(port) > 65535)
      BadArgument("--server must be HOST:PORT with a port from 1 to 65535 (got \"" + o.match.server + "\")");
  }
  AccountOptions& account = o.match.account;
  if (!account.backend.empty() && account.name.empty()) BadArgument("--backend needs --account NAME");
  if (account.backend.empty() && !account.name.empty()) BadArgument("--account needs --backend URL");
}

// The account's password: from VXFPS_ACCOUNT_PASSWORD, else one line of standard input (not
// echoed on a terminal). Never a flag, so that it shows in no process list.
std::string AccountPassword(const std::string& name) {
  if (const char* password = std::getenv("VXFPS_ACCOUNT_PASSWORD"); password && *password) return password;
  termios saved{};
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

int Run(MatchCommandOptions& o) {
  Validate(o);
  if (!o.match.account.name.empty()) {
    o.match.account.password = AccountPassword(o.match.account.name);
    if (o.match.account.password.empty()) {
      std::cerr << "vxfps match: no password for " << o.match.account.name
                << " (set VXFPS_ACCOUNT_PASSWORD or type it on standard input)\n";
      return 1;
    }
  }
  ReportOptions report;
  report.json = o.json;
  report.quiet = o.quiet;
  if (!o.quiet && !o.match.realtime && isatty(fileno(stderr))) report.progress = stderr;
  std::unique_ptr<MatchObserver> observer = MakeMatchReport(std::cout, report);
  std::string error;
  const int status = RunMatch(o.match, *observer, error);
  observer.reset();
  if (status != 0) std::cerr << "vxfps match: " << error << "\n";
  return status;
}

}  // namespace

void AddMatchCommand(CLI::App& app) {
  auto options = std::make_shared<MatchCommandOptions>();
  MatchOptions& m = options->match;
  CLI::App* command = app.add_subcommand(
      "match",
      "Play one whole match headless and print it as it happens: the room, joins, kill-feed lines, round ends, "
      "the final scoreboard and the local player's result screen. Every human is an autopilot on its own "
      "device; the first one is the local player. The same seed gives the same match, line for line.");
  command->add_option("--map", m.map, "Map by its shown or scene name: Warehouses, Rooftop, City, Base, Hangar, Factory")
      ->capture_default_str();
  command->add_option("--mode", options->mode, "Game mode: TDM, FFA, CTF or DM")->capture_default_str();
  command->add_option("--time", m.roundSeconds, "Round time in seconds")->check(CLI::Range(10, 3600))->capture_default_str();
  command->add_option("--kills", m.maxKills, "Kill (or score) limit that ends a round; 0: none")
      ->check(CLI::Range(0, 1000))
      ->capture_default_str();
  command->add_option("--players", m.players, "Room size")->check(CLI::Range(2, 16))->capture_default_str();
  command->add_flag("--bots", m.bots, "Fill the room's free seats with bots (default)");
  command->add_flag("--no-bots", options->noBots, "Play without bots");
  command->add_option("--humans", m.humans, "Autopilot humans, one device each; the first is the local player")
      ->check(CLI::Range(1, 16))
      ->capture_default_str();
  command->add_flag("--rounds", m.rounds, "Play rounds in the same scene instead of one match");
  command->add_option("--round-count", m.roundCount, "Rounds played with --rounds")
      ->check(CLI::Range(1, 100))
      ->capture_default_str();
  command->add_option("--seed", m.seed, "Seed of every random draw")->capture_default_str();
  command->add_flag("--realtime", m.realtime, "Tie the simulation clock to the wall clock (default: as fast as possible)");
  command->add_option("--server", m.server, "Room service HOST:PORT (default: a room service inside this process)");
  command->add_option("--backend", m.account.backend,
                      "Base URL of the backend scripts (e.g. http://127.0.0.1:8080/): the local player signs in "
                      "with --account and the result screen saves the match to that account");
  command->add_option("--account", m.account.name,
                      "Sign-in name of the local player's account (registered first when the backend does not know "
                      "it); the password comes from VXFPS_ACCOUNT_PASSWORD or standard input");
  command->add_option("--nickname", m.account.nickname,
                      "Nickname for registering --account (shown in matches; not the sign-in name)");
  command->add_option("--email", m.account.email,
                      "E-mail address for registering --account when the backend requires a verified address");
  command->add_flag("--json", options->json,
                    "One JSON object per line: room, join (a player entered the room), team_join, notice (flag "
                    "events), kill, round_end and a final summary");
  command->add_flag("-q,--quiet", options->quiet, "Print only the final summary");
  command->callback([options] { std::exit(Run(*options)); });
}
