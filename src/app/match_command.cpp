/*
 * Registers the `match` subcommand, checks its options and plays the match, ending the process
 * with the resulting status. The command-line parser fills one shared options object, and the
 * callback hands it to Run. Run validates it first, because the mode, seed, log level and `--set`
 * values stay plain text until then, and next adds what follows from other options: real time, the
 * password source and the storage folder. RunMatch then drives a report that prints to standard
 * output, and Run checks at the end that the output was written.
 */
#include "app/match_command.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/catalogue_overrides.h"
#include "app/command_line.h"
#include "app/commands/embedded_backend.h"
#include "app/match_report.h"
#include "app/match_runner.h"

namespace {

// The options as typed. Values that need no translation are bound straight into `match`; the mode,
// seed, log level, `--set` values and the two negative flags reach it in Validate, so `match` is
// not ready for RunMatch before that call.
struct MatchCommandOptions {
  MatchOptions match;
  std::string mode = "TDM";
  std::string seed = "1";
  std::string logLevel = "error";
  bool noBots = false;
  bool noVehicles = false;
  bool json = false;
  bool quiet = false;
  bool statistics = false;
  std::vector<std::string> settings;  // --set
};

// Shown below the --help text. Run passes RunMatch's status on as the exit status, so these
// numbers have to agree with the status constants.
constexpr const char* kExitCodes =
    "Exit status:\n"
    "  0  the match was played (and, with --account, the backend confirmed every result)\n"
    "  1  the match could not be played or finished: no room service, a lost connection, a failed\n"
    "     sign-in, or the output could not be written\n"
    "  2  bad options (an unknown map or mode, a value out of range, a usage error)\n"
    "  3  the match was played but the backend refused or did not answer a save; the unsaved\n"
    "     results are kept on this device and sent at the account's next sign-in";

// The unsigned char parameter matters: std::toupper is undefined for negative values, which a
// plain char may hold for bytes outside ASCII.
std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

// Exits with status 2 and the message, as CLI11 does for its own argument errors.
[[noreturn]] void BadArgument(const std::string& message) {
  std::cerr << "vxfps match: " << message << "\nRun with --help for more information.\n";
  std::exit(2);
}

// Turns the text options into typed values and rejects combinations that a range check on a single
// option cannot see. The first problem ends the process, so returning means that all of these
// rules hold.
void Validate(MatchCommandOptions& o) {
  const auto mode = GameModeFromName(Upper(o.mode));
  if (!mode) BadArgument("--mode must be one of TDM, FFA, CTF, DM (got \"" + o.mode + "\")");
  o.match.mode = *mode;
  if (const auto seed = ParseSeed(o.seed)) {
    o.match.seed = *seed;
  } else {
    BadArgument("--seed must be a whole number from 0 to 18446744073709551615 (got \"" + o.seed + "\")");
  }
  if (const auto level = ParseLogLevel(o.logLevel)) {
    o.match.logLevel = *level;
  } else {
    BadArgument("--log-level must be one of error, warning, info, off (got \"" + o.logLevel + "\")");
  }
  // Applied after parsing, so --no-bots wins when --bots is given too. It has to come before the
  // next check, which reads the resulting `bots`: --no-bots with --humans 1 is refused, with
  // --humans 2 it passes.
  if (o.noBots) o.match.bots = false;
  if (o.noVehicles) o.match.vehicles = false;
  if (!o.match.bots && o.match.humans < 2)
    BadArgument("--no-bots needs --humans 2 or more: a match without bots cannot start with one player");
  if (o.match.humans > o.match.players)
    BadArgument("--humans (" + std::to_string(o.match.humans) + ") cannot exceed --players (" +
                std::to_string(o.match.players) + ")");
  if (!o.match.server.empty() && !IsServerAddress(o.match.server))
    BadArgument("--server must be HOST:PORT with a port from 1 to 65535 (got \"" + o.match.server + "\")");
  AccountOptions& account = o.match.account;
  if (!account.backend.empty() && account.name.empty()) BadArgument("--backend needs --account NAME");
  // The overrides travel as changed asset texts inside this match's options; an error comes back
  // as text and ends the command like any other bad option.
  auto changed = CatalogueOverrides(o.settings);
  if (!changed) BadArgument(changed.error());
  o.match.assetTexts = std::move(*changed);
  if (!o.match.record.empty() && !o.match.server.empty())
    BadArgument("--record needs the room service inside this process; record a room server with vxfps-room --record DIR");
}

int Run(MatchCommandOptions& o) {
  Validate(o);
  // Forced whether or not --realtime was given: a room server's round clock runs on wall time, and
  // a faster simulation would run ahead of it.
  if (!o.match.server.empty()) o.match.realtime = true;
  // The callback holds its own copy of the name and looks for the password when it is called, so
  // nothing is asked for up front. Without an account, neither it nor the storage folder is set.
  if (!o.match.account.name.empty()) {
    const std::string name = o.match.account.name;
    o.match.account.password = [name] { return AccountPassword(name); };
    o.match.storageDir = ClientDataFolder() / "device";
  }
  ReportOptions report;
  report.json = o.json;
  report.quiet = o.quiet;
  report.statistics = o.statistics;
  // The progress line goes to a terminal only, whatever the output's form.
  if (isatty(fileno(stderr))) report.progress = stderr;
  std::unique_ptr<MatchObserver> observer = MakeMatchReport(std::cout, report);
  std::string error;
  int status = RunMatch(o.match, *observer, error);
  // Destroyed before OutputWritten is asked, so that anything the report still writes while it
  // goes away is covered by that check.
  observer.reset();
  // RunMatch can reject options that passed Validate; they get the same message form and status 2.
  if (status == kMatchBadOptions) BadArgument(error);
  if (status != kMatchPlayed && !error.empty()) std::cerr << "vxfps match: " << error << "\n";
  // A failed write turns a played match into a failed one, but another status stays: unconfirmed
  // saves still exit with 3. EIO stands in when errno is 0, so that the message does not read as a
  // success.
  if (!OutputWritten()) {
    std::cerr << "vxfps match: cannot write the output: " << std::strerror(errno ? errno : EIO) << "\n";
    if (status == kMatchPlayed) status = kMatchFailed;
  }
  return status;
}

}  // namespace

void AddMatchCommand(CLI::App& app) {
  // The parser keeps references to these fields and fills them after this function has returned;
  // the pointer captured by the callback keeps the object alive until then.
  auto options = std::make_shared<MatchCommandOptions>();
  MatchOptions& m = options->match;
  CLI::App* command = app.add_subcommand(
      "match",
      "Play one whole match headless and print it as it happens: the room, joins, kill-feed lines, round ends, "
      "the final scoreboard and the local player's result screen. Every human is an autopilot on its own "
      "device; the first one is the local player. The same seed gives the same match, line for line.");
  command->add_option("--map", m.map,
                      "Map by its shown or scene name, in any case: Warehouses, Rooftop, City, Base, Hangar, Factory")
      ->capture_default_str();
  command->add_option("--mode", options->mode, "Game mode, in any case: TDM, FFA, CTF or DM")->capture_default_str();
  command->add_option("--time", m.roundSeconds, "Round time in seconds")->check(WholeNumber(10, 3600))->capture_default_str();
  command->add_option("--kills", m.maxKills, "Kill (or score) limit that ends a round; 0: none")
      ->check(WholeNumber(0, 1000))
      ->capture_default_str();
  command->add_option("--players", m.players, "Room size")->check(WholeNumber(2, 16))->capture_default_str();
  command->add_flag("--bots", m.bots, "Fill the room's free seats with bots (default)");
  command->add_flag("--no-bots", options->noBots, "Play without bots");
  command->add_flag("--no-vehicles", options->noVehicles,
                    "Leave the map's vehicles out (City, Base and Hangar park four each)");
  command->add_option("--humans", m.humans, "Autopilot humans, one device each; the first is the local player")
      ->check(WholeNumber(1, 16))
      ->capture_default_str();
  // Set before the option is added, since capture_default_str records the value at that moment for
  // the help text.
  m.threads = 0;
  command->add_option("--threads", m.threads,
                      "Threads the devices are stepped on, at most one per human; 0: one per core. The output "
                      "does not depend on it: every count gives the same lines")
      ->check(WholeNumber(0, 1024))
      ->capture_default_str();
  command->add_flag("--rounds", m.rounds, "Play rounds in the same scene instead of one match");
  command->add_option("--round-count", m.roundCount, "Rounds played with --rounds")
      ->check(WholeNumber(1, 100))
      ->capture_default_str();
  command->add_option("--seed", options->seed, "Seed of every random draw, 0 to 2^64-1")->capture_default_str();
  command->add_flag("--realtime", m.realtime,
                    "Tie the simulation clock to the wall clock (default: as fast as possible; always with --server)");
  command->add_option("--server", m.server,
                      "Room service HOST:PORT (default: a room service inside this process). Against a room server "
                      "the match runs at real time, since its round clock is the server's wall clock");
  command->add_option("--record", m.record,
                      "Record the match's room as the room service relays it into FILE (play it back with vxfps replay); "
                      "only on the room service inside this process: a room server records with vxfps-room --record DIR");
  command->add_option("--backend", m.account.backend,
                      "Base URL of the backend scripts (e.g. http://127.0.0.1:8080/) for --account (default: a "
                      "backend started in-process over a SQLite file in the user's data folder)");
  command->add_option("--account", m.account.name,
                      "Sign-in name of the local player's account (registered first when the backend does not know "
                      "it); the result screen saves the match to it. The password is the one remembered by "
                      "'vxfps signin --remember', else VXFPS_ACCOUNT_PASSWORD or standard input");
  command->add_option("--nickname", m.account.nickname,
                      "Nickname for registering --account (shown in matches; not the sign-in name)");
  command->add_option("--email", m.account.email,
                      "E-mail address for registering --account when the backend requires a verified address");
  command->add_flag("--json", options->json,
                    "One JSON object per line: room, join (a player entered the room), team_join, notice (flag "
                    "events), kill, vote (a kick vote opens or ends), round_end and a final summary");
  command->add_flag("-q,--quiet", options->quiet, "Print only the final summary");
  command->add_flag("--stats", options->statistics,
                    "With --json: add each kill's place, distance, time to kill and killer, and the shots and hits "
                    "of every weapon to the summary");
  // allow_extra_args(false) gives each --set one value; a vector option would otherwise go on
  // taking the arguments after it. Repeated --set options still collect in the list.
  command
      ->add_option("--set", options->settings,
                   "Change a weapon's catalogue or template value for this match only, WEAPON.FIELD=VALUE (e.g. "
                   "\"AK-47.Damage=30\"); repeatable. The data folder is not touched")
      ->allow_extra_args(false);
  command->add_option("--log-level", options->logLevel,
                      "Engine log lines shown on standard error: error, warning, info or off")
      ->capture_default_str();
  command->footer(kExitCodes);
  // Runs during parsing, once the subcommand's options are filled in, and does not return:
  // std::exit ends the process, so code after the parse call is not reached for this command.
  command->callback([options] { std::exit(Run(*options)); });
}
