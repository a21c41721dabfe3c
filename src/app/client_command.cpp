/*
 * Defines the client subcommand and runs it: options are parsed into one shared structure,
 * checked, and handed to RunClients, whose events are printed as text or JSON lines. Values with
 * their own syntax stay text until Validate turns them into the typed fields of ClientOptions.
 * Checks that need the game catalogue, such as map names, happen later inside RunClients and come
 * back as a status. Run turns the outcome into the exit status, and the command's callback ends
 * the process with it.
 */
#include "app/client_command.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>

#include "app/client_runner.h"
#include "app/command_line.h"
#include "app/terminal_keys.h"
#include "app/commands/embedded_backend.h"
#include "match/match_types.h"

namespace {

// The members beside client hold raw text or switches that Validate and Run interpret; the other
// options are written straight into client by the parser. The initial values here are the defaults
// the help shows.
struct ClientCommandOptions {
  ClientOptions client;
  std::string mode = "TDM";
  std::string seed = "1";
  std::string consent = "accept";
  std::string logLevel = "error";
  std::string want;
  bool noBots = false;
  bool json = false;
  bool interactive = false;
};

constexpr const char* kExitCodes =
    "Exit status:\n"
    "  0  every match was played and the lobby reached again (with --account, every result saved)\n"
    "  1  a screen could not be passed: no room service or backend, a refused sign-in, a lost\n"
    "     connection, or the output could not be written\n"
    "  2  bad options\n"
    "  3  played, but the backend refused or did not answer a save (kept for the next sign-in)";

// Never returns, which lets Validate use an optional's value right after the check that calls
// this.
[[noreturn]] void BadArgument(const std::string& message) {
  std::cerr << "vxfps client: " << message << "\nRun with --help for more information.\n";
  std::exit(2);
}

// "mode=TDM,map=Rooftop": the keys mode and map, each at most once.
std::optional<std::string> ParseWishes(const std::string& text, RoomWishes& wishes) {
  // Returns the error text, or nothing on success. For "mode=TDM,map=Rooftop" (20 characters) the
  // first item ends at the comma at 8, the second at 20, and start becomes 21, which ends the
  // loop. Empty items are skipped, so an empty text or a trailing comma is accepted.
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(',', start), text.size());
    const std::string item = text.substr(start, end - start);
    start = end + 1;
    if (item.empty()) continue;
    const std::size_t equals = item.find('=');
    if (equals == std::string::npos) return "--want takes KEY=VALUE pairs separated by commas (got \"" + item + "\")";
    const std::string key = item.substr(0, equals), value = item.substr(equals + 1);
    if (value.empty()) return "--want " + key + " has no value";
    if (key == "mode") {
      std::string mode = value;
      // The cast to unsigned char keeps toupper defined for non-ASCII bytes. A copy is changed, so
      // that the error can quote the value as typed.
      for (char& ch : mode) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      const auto gameMode = GameModeFromName(mode);
      if (!gameMode) return "--want mode must be one of TDM, FFA, CTF, DM (got \"" + value + "\")";
      wishes.mode = *gameMode;
    } else if (key == "map") {
      // Taken as it is: the catalogue is not loaded yet. Prepare in the runner looks the name up
      // and replaces it with the map's shown name, or refuses it.
      wishes.map = value;
    } else {
      return "--want knows the keys mode and map (got \"" + key + "\")";
    }
  }
  return std::nullopt;
}

// Fills the typed fields of client from the texts and exits with status 2 at the first problem. It
// must run before RunClients, which reads only client.
void Validate(ClientCommandOptions& o) {
  ClientOptions& c = o.client;
  std::string mode = o.mode;
  for (char& ch : mode) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  const auto gameMode = GameModeFromName(mode);
  if (!gameMode) BadArgument("--mode must be one of TDM, FFA, CTF, DM (got \"" + o.mode + "\")");
  c.mode = *gameMode;
  const auto seed = ParseSeed(o.seed);
  if (!seed) BadArgument("--seed must be a whole number from 0 to 18446744073709551615 (got \"" + o.seed + "\")");
  c.seed = *seed;
  const auto level = ParseLogLevel(o.logLevel);
  if (!level) BadArgument("--log-level must be one of error, warning, info, off (got \"" + o.logLevel + "\")");
  c.logLevel = *level;
  if (o.consent != "accept" && o.consent != "refuse")
    BadArgument("--consent must be accept or refuse (got \"" + o.consent + "\")");
  c.acceptConsent = o.consent == "accept";
  // The switch can only turn bots off; without it the default of ClientOptions stands.
  if (o.noBots) c.bots = false;
  if (!c.server.empty() && !IsServerAddress(c.server))
    BadArgument("--server must be HOST:PORT with a port from 1 to 65535 (got \"" + c.server + "\")");
  // Only the embedded room service is given the record file, and it is not started when a server
  // is named.
  if (!c.record.empty() && !c.server.empty())
    BadArgument("--record needs the room service inside this process; record a room server with vxfps-room --record DIR");
  if (const auto problem = ParseWishes(o.want, c.want)) BadArgument(*problem);
  if (o.interactive && o.json) BadArgument("--interactive shows the screens as text; it cannot be used with --json");
  // Parsed here only to refuse bad text early. The runner parses it again and stores it once the
  // device, whose preferences keep it, exists.
  if (!c.keys.empty())
    if (auto keys = KeyMap::Parse(c.keys); !keys) BadArgument("--keys: " + keys.error());
}

// Rounds to tenths before splitting into minutes and seconds, so a carry reaches the minutes:
// 59.96 s becomes 600 tenths and prints as 01:00.0, not 00:60.0.
std::string Clock(double seconds) {
  const long tenths = std::lround(seconds * 10);
  char text[32];
  std::snprintf(text, sizeof text, "%02ld:%02ld.%ld", tenths / 600, (tenths / 10) % 60, tenths % 10);
  return text;
}

void Print(const ClientEvent& event, bool json) {
  if (json) {
    // Starts from the event's own fields and then sets the common keys, so these win over fields
    // of the same name. Anything but an object is replaced by an empty one, as string keys need an
    // object.
    nlohmann::json line = event.fields.is_object() ? event.fields : nlohmann::json::object();
    line["event"] = event.kind;
    line["device"] = event.device;
    line["time"] = std::round(event.time * 10) / 10;
    line["text"] = event.text;
    // endl flushes after each event, so a program reading through a pipe gets the line at once.
    std::cout << line.dump() << std::endl;
  } else {
    std::cout << "[" << Clock(event.time) << "] " << event.kind << ": " << event.text << std::endl;
  }
}

int Run(ClientCommandOptions& o) {
  Validate(o);
  ClientOptions& c = o.client;
  if (!c.account.name.empty()) {
    const std::string name = c.account.name;
    // Hands over a function instead of the password, so AccountPassword runs only when the
    // function is called. The name is captured by copy, so the function does not depend on the
    // options.
    c.account.password = [name] { return AccountPassword(name); };
  }
  // An account gets a lasting folder by default; a guest's stays empty unless --data-dir names
  // one. An explicit folder wins in both cases.
  if (c.dataDir.empty() && !c.account.name.empty()) c.dataDir = ClientDataFolder() / "device";
  // The runner takes a non-null out as the sign for interactive play, so the structure is left at
  // its defaults otherwise.
  InteractiveTerminal terminal;
  if (o.interactive) {
    terminal.out = &std::cout;
    terminal.fd = STDIN_FILENO;
  }
  const bool json = o.json;
  std::string error;
  int status = RunClients({c}, [json](const ClientEvent& event) { Print(event, json); }, error, terminal);
  // Options the runner could only judge with the catalogue loaded, such as an unknown map or a
  // staff nickname, end like the ones refused by Validate.
  if (status == kClientBadOptions) BadArgument(error);
  if (status != kClientDone && !error.empty()) std::cerr << "vxfps client: " << error << "\n";
  // Checked last, after the events have been printed. A write failure turns only a successful run
  // into a failed one; a status that already tells of another problem is kept. EIO stands in when
  // errno holds no reason.
  if (!OutputWritten()) {
    std::cerr << "vxfps client: cannot write the output: " << std::strerror(errno ? errno : EIO) << "\n";
    if (status == kClientDone) status = kClientFailed;
  }
  return status;
}

}  // namespace

void AddClientCommand(CLI::App& app) {
  // The parser keeps references into this structure and fills them after this function has
  // returned, so it must live on the heap. The callback at the end holds the shared pointer that
  // keeps it alive.
  auto options = std::make_shared<ClientCommandOptions>();
  ClientOptions& c = options->client;
  CLI::App* command = app.add_subcommand(
      "client",
      "Run one whole game client: the start screen (consent), sign-in (guest or an account), the lobby, matches, "
      "the result screen and back to the lobby, every scene change through the loading scene. A user autopilot "
      "plays the person at the screens and prints each scene change and decision; with --interactive you do, "
      "typing the numbers of the widgets shown.");
  command->add_option("--server", c.server, "Room service HOST:PORT (default: a room service inside this process)");
  command->add_option("--record", c.record,
                      "Record the first room the local player enters, as the room service inside this process relays "
                      "it, into FILE (play it back with vxfps replay)");
  // The runner adds a missing slash at the end, so both spellings of the URL work.
  command->add_option("--backend", c.backend,
                      "Base URL of the backend scripts, e.g. http://127.0.0.1:8080/ (default: a backend started "
                      "in-process for the sign-in scene's checks, playing as a guest)");
  // An empty name means a guest: the runner and Run both decide by it.
  command->add_option("--account", c.account.name,
                      "Sign in with this account instead of playing as a guest (registered first when unknown, with "
                      "--nickname). The password is the remembered one, else VXFPS_ACCOUNT_PASSWORD or standard input");
  // For a guest the runner checks this name against the catalogue's rules before the first scene;
  // with --account that check is left out.
  command->add_option("--nickname", c.account.nickname,
                      "Nickname for registering --account; as a guest, the name the other players see (default: a "
                      "random \"Guest NNNN\"; the staff's names and names with '[' or '{' are refused)");
  command->add_option("--email", c.account.email,
                      "E-mail address for registering --account when the backend requires a verified address");
  command->add_option("--consent", options->consent, "The answer to the consent panel: accept or refuse")
      ->capture_default_str();
  command->add_option("--matches", c.matches, "Lobby -> match -> lobby this many times")
      ->check(WholeNumber(0, 1000))
      ->capture_default_str();
  command->add_option("--shop-after", c.shopAfterMatches,
                      "With --account: after this many matches the autopilot buys the cheapest weapon it can afford, puts "
                      "it in a class and plays the next matches with it (0: never)")
      ->check(WholeNumber(0, 1000))
      ->capture_default_str();
  // Bound to text so that Validate can parse it and name the permitted range in its own message.
  command->add_option("--seed", options->seed, "Seed of every random draw, 0 to 2^64-1")
      ->capture_default_str();
  command->add_flag("--realtime", c.realtime,
                    "Tie the simulation clock to the wall clock (default: as fast as possible; always in a room of "
                    "--server, whose round clock is its wall clock, and with --interactive)");
  command->add_flag("--json", options->json, "One JSON object per line, one per scene change and decision");
  command->add_option("--data-dir", c.dataDir,
                      "The device's storage folder (settings, consent, remembered sign-in), kept between launches "
                      "(default: memory only; with --account the user's data folder)");
  command->add_flag("--interactive", options->interactive,
                    "You at the screens: each screen's widgets as a numbered list to operate ('q' quits), and in a "
                    "match, on a terminal, the match seen from above, played from the keys (" +
                        KeyMap::Defaults().Describe() +
                        "). Terminals send no key releases: a held key stays held 0.6 s after its first press and "
                        "0.15 s after each repeat, so hold a key to keep moving and let go to stop. The leave key "
                        "shows the screen's widgets again; 'm' and Enter there goes back to the match view");
  command->add_option("--keys", c.keys,
                      "Change the match view's keys and keep them in the device's preferences: ACTION=KEY,... (e.g. "
                      "\"fire=space,jump=x\"); a key is a character, space, tab, enter, an arrow or f1 to f12");
  command->add_option("--want", options->want,
                      "The listed rooms the autopilot joins, e.g. \"mode=TDM,map=Rooftop\" (keys: mode, map); when none "
                      "fits it makes such a room. Without --want, --room or --room-password it takes the quick match "
                      "(a random open room, or a new \"[PUBLIC] ...\" one)");
  // The environment variable is used only when the option is not on the command line.
  command->add_option("--room-password", c.roomPassword,
                      "Join a private room that fits with this password, or make one with it; the room service checks it "
                      "and no listing shows it (VXFPS_ROOM_PASSWORD keeps it out of the process list)")
      ->envname("VXFPS_ROOM_PASSWORD");
  // Looked up in the catalogue even when --want names a map, so an unknown name here is refused in
  // either case.
  command->add_option("--map", c.map, "Map of the room the autopilot makes, by its shown or scene name (--want map wins)")
      ->capture_default_str();
  command->add_option("--mode", options->mode, "Game mode of that room: TDM, FFA, CTF or DM (--want mode wins)")
      ->capture_default_str();
  // Also sets how long the runner waits: unless giveUpAfter is set, it gives up after matches
  // times (round time + 240) simulated seconds in rooms. Two matches of 300 s in a named room
  // allow 1080 s; a quick match counts at least 1200 s per round.
  command
      ->add_option("--time", c.roundSeconds,
                   "Round time in seconds of the room the autopilot makes (a quick match takes the room's own)")
      ->check(WholeNumber(10, 3600))
      ->capture_default_str();
  command->add_option("--kills", c.maxKills, "Kill limit of that room; 0: none; flag captures for CTF")->check(WholeNumber(0, 1000))->capture_default_str();
  command->add_option("--players", c.players, "Size of that room")->check(WholeNumber(2, 16))->capture_default_str();
  command->add_flag("--no-bots", options->noBots, "Make the room without bots (default: with bots)");
  // Naming a room also rules out the quick match, so the runner's time limit then follows --time
  // alone.
  command->add_option("--room", c.room,
                      "Name of the room joined from the list or made, numbered per match (\"<name> 1\", ...); clients "
                      "with the same name meet in one match (default: rooms are chosen by --want)");
  command->add_option("--vote-kick", c.voteKick,
                      "In each match, 3 seconds after the player of this nickname and one more are in the room, ask "
                      "for a vote to kick him, and vote yes against him (default: the autopilot asks against a player "
                      "who killed it 3 times, and votes yes against the other team or a player who killed it more often)");
  command->add_option("--leave-after", c.leaveAfter,
                      "Leave each match through the room menu this many seconds after its scene is up, back to the "
                      "lobby (default: 0, play every match to its result)")
      ->check(CLI::NonNegativeNumber);
  command->add_option("--log-level", options->logLevel,
                      "Engine log lines shown on standard error: error, warning, info or off")
      ->capture_default_str();
  command->footer(kExitCodes);
  // Runs once the command line has been parsed. Exiting here makes the result of Run the process
  // status, and control does not return to the code that started the parse.
  command->callback([options] { std::exit(Run(*options)); });
}
