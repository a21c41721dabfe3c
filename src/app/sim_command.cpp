/*
 * Adds the "sim" subcommand, which plays a batch of matches and reduces their output to tuning
 * figures. AddSimCommand binds the options to a shared struct, and its callback hands that to Run.
 * Run checks every option against the catalogue before anything is played, writes one argument
 * list per match, has RunSimMatches play them, parses each output and sums them up for the console
 * and the optional JSON, CSV and plot files. With --compare it only sets two earlier JSON files
 * side by side. Bad options end the process with status 2, failures with 1.
 */
#include "app/sim_command.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "app/catalogue_overrides.h"
#include "app/command_line.h"
#include "app/sim_plots.h"
#include "app/sim_runner.h"
#include "app/sim_statistics.h"
#include "match/game_data.h"
#include "match/match_types.h"
#include "platform/engine/device.h"

namespace {

// The initial values are the command's defaults; where an option is declared with
// capture_default_str, the help shows them too.
struct SimCommandOptions {
  int matches = 100;
  std::string maps = "Warehouses";
  std::string modes = "TDM";
  // Kept as text so that Run can parse the full unsigned 64-bit range and quote the user's own
  // words in the error.
  std::string seed = "1";
  // 0 stands for one job per core. The option accepts only 1 to 4096, so 0 can come only from this
  // default.
  int jobs = 0;
  int roundSeconds = 300;
  int maxKills = 0;
  int players = 8;
  int humans = 1;
  int threads = 1;  // per match: the matches already share the cores
  bool noBots = false;
  bool rounds = false;
  int roundCount = 2;
  std::vector<std::string> settings;
  std::string csvDir, jsonFile, plotDir;
  std::vector<std::string> compare;
};

// Shown under the help text. Keep it in step with BadArgument, which exits with 2, and with the
// values Run and Compare return.
constexpr const char* kExitCodes =
    "Exit status:\n"
    "  0  every match was played and the figures written (with --compare: no figure changed)\n"
    "  1  a match failed, or an output could not be written (with --compare: figures changed)\n"
    "  2  bad options (an unknown map, mode, weapon or field, a value out of range)";

// Never returns, which is why callers go on to use a checked result without an else branch.
[[noreturn]] void BadArgument(const std::string& message) {
  std::cerr << "vxfps sim: " << message << "\nRun with --help for more information.\n";
  std::exit(2);
}

// Empty items are dropped, so "TDM,,CTF" gives two entries and "" gives none. Spaces are kept:
// "TDM, CTF" yields " CTF", which the mode check then refuses.
std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ','))
    if (!item.empty()) items.push_back(item);
  return items;
}

// The lambda takes unsigned char because toupper is undefined for negative values, which a plain
// char may hold for non-ASCII letters.
std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

// Plain copies of the names, which stay valid after the device they were read on is gone.
struct Catalogue {
  std::vector<std::string> maps;  // shown names
  std::vector<std::string> weapons;
};

// Opens a temporary device just to read the catalogue and copies the names out before it ends. The
// scope is declared after the device, so it is left first. No catalogue ends the process with
// status 1, as this is not an option error.
Catalogue ReadCatalogue() {
  engine::Device device;
  engine::DeviceScope scope(device);
  Catalogue catalogue;
  const vx_GameData* data = vx_GameData::Instance();
  if (!data) {
    std::cerr << "vxfps sim: the game catalogue (GameData.json) cannot be read\n";
    std::exit(1);
  }
  for (const SceneInfo& scene : data->AllScenes) catalogue.maps.push_back(scene.ShowName);
  catalogue.weapons = data->AllWeaponStringList();
  return catalogue;
}

vx::Result<SimFigures> ReadFigures(const std::string& path) {
  std::ifstream in(path);
  if (!in) return vx::Fail("cannot read " + path);
  // The last argument turns parse exceptions off; bad text gives a discarded value instead, tested
  // on the next line.
  nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
  if (json.is_discarded()) return vx::Fail(path + " is not JSON");
  auto figures = FiguresFromJson(json);
  if (!figures) return vx::Fail(path + ": " + figures.error());
  return figures;
}

// Expects exactly two files, which Run checks before calling. An unreadable file counts as a bad
// option and exits with 2, so a status of 1 here means only that figures changed.
int Compare(const std::vector<std::string>& files) {
  auto before = ReadFigures(files[0]);
  if (!before) BadArgument(before.error());
  auto after = ReadFigures(files[1]);
  if (!after) BadArgument(after.error());
  // The changes are collected first because their number is printed above them.
  std::ostringstream lines;
  const int changes = PrintChanges(lines, *before, *after);
  std::cout << changes << (changes == 1 ? " figure" : " figures") << " changed beyond their 95% intervals from "
            << files[0] << " to " << files[1] << (changes ? ":\n" : "\n") << lines.str();
  return changes ? 1 : 0;
}

int Run(SimCommandOptions& o) {
  // Handled before the catalogue is read, so comparing works without the game data.
  if (!o.compare.empty()) {
    if (o.compare.size() != 2) BadArgument("--compare takes two files: A.json B.json");
    return Compare(o.compare);
  }
  const Catalogue catalogue = ReadCatalogue();
  // "all" is matched exactly, in lower case; anything else is split at the commas.
  std::vector<std::string> maps = o.maps == "all" ? catalogue.maps : SplitList(o.maps);
  std::vector<std::string> modes =
      o.modes == "all" ? std::vector<std::string>{"TDM", "FFA", "CTF", "DM"} : SplitList(o.modes);
  if (maps.empty()) BadArgument("--maps names no map");
  if (modes.empty()) BadArgument("--modes names no mode");
  // The modes are changed in place, so "tdm" is passed on to the matches as "TDM".
  for (std::string& mode : modes) {
    mode = Upper(mode);
    if (!GameModeFromName(mode)) BadArgument("--modes: \"" + mode + "\" is not one of TDM, FFA, CTF, DM");
  }
  for (const std::string& map : maps) {
    // Upper case on both sides makes the match ignore case: "warehouses" finds "Warehouses".
    const bool known = std::any_of(catalogue.maps.begin(), catalogue.maps.end(),
                                   [&](const std::string& name) { return Upper(name) == Upper(map); });
    if (!known) {
      std::string names;
      for (const std::string& name : catalogue.maps) names += (names.empty() ? "" : ", ") + name;
      BadArgument("--maps: no map named \"" + map + "\" (maps: " + names + ", or all)");
    }
  }
  const auto seed = ParseSeed(o.seed);
  if (!seed) BadArgument("--seed must be a whole number from 0 to 18446744073709551615 (got \"" + o.seed + "\")");
  // Without bots a single human would have nobody to play against. As --humans defaults to 1,
  // --no-bots alone is refused.
  if (o.noBots && o.humans < 2) BadArgument("--no-bots needs --humans 2 or more");
  // The room size defaults to 8, so --humans 10 also needs a larger --players.
  if (o.humans > o.players) BadArgument("--humans cannot exceed --players");
  // Only the check matters here: a bad setting is reported before any match starts. The settings
  // themselves reach the matches as --set flags below.
  if (auto checked = CatalogueOverrides(o.settings); !checked) BadArgument(checked.error());

  // Every match's command line: the shared flags, then its own map, mode and seed.
  std::vector<std::string> shared = {"--json",
                                     "--stats",
                                     "-q",
                                     "--log-level",
                                     "off",
                                     "--time",
                                     std::to_string(o.roundSeconds),
                                     "--kills",
                                     std::to_string(o.maxKills),
                                     "--players",
                                     std::to_string(o.players),
                                     "--humans",
                                     std::to_string(o.humans),
                                     "--threads",
                                     std::to_string(o.threads)};
  if (o.noBots) shared.push_back("--no-bots");
  // The round count is passed on only together with --rounds; otherwise it has no effect.
  if (o.rounds) shared.insert(shared.end(), {"--rounds", "--round-count", std::to_string(o.roundCount)});
  for (const std::string& setting : o.settings) shared.insert(shared.end(), {"--set", setting});
  std::vector<std::vector<std::string>> argLists;
  std::vector<SimMatch> matches(o.matches);
  for (int i = 0; i < o.matches; ++i) {
    SimMatch& match = matches[i];
    match.index = i;
    // Unsigned addition wraps around, so a batch that starts at the largest seed goes on with 0.
    match.seed = *seed + static_cast<std::uint64_t>(i);
    // The map changes with every match and the mode once all maps have had a turn. With maps A, B
    // and modes TDM, FFA the order is A TDM, B TDM, A FFA, B FFA, then A TDM again. A batch covers
    // all pairs equally when its size is a multiple of maps times modes, here 4.
    const std::string& map = maps[i % maps.size()];
    const std::string& mode = modes[(i / maps.size()) % modes.size()];
    std::vector<std::string> args = shared;
    args.insert(args.end(), {"--map", map, "--mode", mode, "--seed", std::to_string(match.seed)});
    argLists.push_back(std::move(args));
  }
  // Kill lines are read, so -q must not hide them.
  for (auto& args : argLists) args.erase(std::find(args.begin(), args.end(), "-q"));

  // hardware_concurrency may return 0 when the number of cores is unknown, hence the floor of one
  // job.
  const int jobs = o.jobs > 0 ? o.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  SimProgress progress;
  // Progress goes only to a terminal, so a redirected error stream does not fill up with it.
  if (isatty(fileno(stderr))) progress.out = stderr;
  auto run = RunSimMatches(argLists, jobs, progress);
  if (!run) {
    std::cerr << "vxfps sim: " << run.error() << "\n";
    return 1;
  }
  for (int i = 0; i < o.matches; ++i) {
    // Output i belongs to argument list i, whatever order the matches finished in.
    auto read = ReadSimMatch(run->outputs[i], catalogue.weapons);
    if (!read) {
      // The number shown counts from 1. The seed is printed with it so that the one match can be
      // played again.
      std::cerr << "vxfps sim: match " << i + 1 << " (seed " << matches[i].seed << "): " << read.error() << "\n";
      return 1;
    }
    // The parsed result is a fresh object that replaces the prepared entry, so the index and seed
    // are put back into it first.
    read->index = i;
    read->seed = matches[i].seed;
    matches[i] = std::move(*read);
  }
  const SimFigures figures = Summarize(matches);
  PrintFigures(std::cout, figures);
  // The floor of 1e-9 seconds keeps the rate from dividing by zero.
  std::cout << "\n"
            << o.matches << " matches in " << run->wallSeconds << " s on " << jobs << " jobs ("
            << o.matches / std::max(run->wallSeconds, 1e-9) << " matches/s); peak memory of one match "
            << run->peakKilobytes / 1024 << " MiB\n";
  // From here on a failed output sets the status but does not stop the others, so a bad CSV folder
  // still leaves the plots to be drawn.
  int status = 0;
  if (!o.jsonFile.empty()) {
    std::ofstream out(o.jsonFile);
    out << FiguresJson(figures, &matches).dump(1) << "\n";
    if (!out) {
      std::cerr << "vxfps sim: cannot write " << o.jsonFile << "\n";
      status = 1;
    }
  }
  if (!o.csvDir.empty())
    if (auto written = WriteCsv(o.csvDir, figures, matches); !written) {
      std::cerr << "vxfps sim: " << written.error() << "\n";
      status = 1;
    }
  if (!o.plotDir.empty())
    if (auto drawn = DrawSimPlots(o.plotDir, figures, matches); !drawn) {
      std::cerr << "vxfps sim: " << drawn.error() << "\n";
      status = 1;
    }
  if (!OutputWritten()) status = 1;
  return status;
}

}  // namespace

void AddSimCommand(CLI::App& app) {
  // The option parser keeps references to these fields after this function returns, so they live
  // on the heap. The callback's copy of the pointer keeps them alive as long as the command
  // exists.
  auto options = std::make_shared<SimCommandOptions>();
  SimCommandOptions& o = *options;
  CLI::App* command = app.add_subcommand(
      "sim",
      "Play many whole matches on all cores and print tuning figures: per weapon, class, map, mode and team side, "
      "kills, head-shot rate, accuracy, time to kill and kill distance, win rates and score differences, each "
      "with a 95% confidence interval. Match i has seed --seed + i; the maps and modes take turns. The same "
      "command gives the same figures.");
  // The lower bound of 1 means that Run has at least one match to sum up.
  command->add_option("--matches", o.matches, "Matches to play")->check(WholeNumber(1, 1000000))->capture_default_str();
  command->add_option("--maps", o.maps, "Comma-separated maps by shown or scene name, or all")->capture_default_str();
  command->add_option("--modes", o.modes, "Comma-separated modes: TDM, FFA, CTF, DM, or all")->capture_default_str();
  command->add_option("--seed", o.seed, "Seed of the first match")->capture_default_str();
  command->add_option("--jobs", o.jobs, "Matches played at once (default: one per core)")->check(WholeNumber(1, 4096));
  command->add_option("--time", o.roundSeconds, "Round time in seconds")
      ->check(WholeNumber(10, 3600))
      ->capture_default_str();
  command->add_option("--kills", o.maxKills, "Kill limit; 0: none")->check(WholeNumber(0, 1000))->capture_default_str();
  command->add_option("--players", o.players, "Room size")->check(WholeNumber(2, 16))->capture_default_str();
  command->add_option("--humans", o.humans, "Autopilot humans per match")
      ->check(WholeNumber(1, 16))
      ->capture_default_str();
  command->add_option("--threads", o.threads,
                      "Threads each match steps its humans' devices on (default 1: --jobs matches already share "
                      "the cores; 0: one per core). The figures do not depend on it")
      ->check(WholeNumber(0, 1024))
      ->capture_default_str();
  command->add_flag("--no-bots", o.noBots, "Play without bots");
  command->add_flag("--rounds", o.rounds, "Play rounds instead of one match");
  command->add_option("--round-count", o.roundCount, "Rounds with --rounds")
      ->check(WholeNumber(1, 100))
      ->capture_default_str();
  // Each --set takes a single value, so the argument after it is not swallowed as another setting;
  // several changes need the flag repeated.
  command
      ->add_option("--set", o.settings,
                   "Change a weapon's catalogue or template value for the run, WEAPON.FIELD=VALUE (e.g. "
                   "\"AK-47.Damage=30\"); repeatable. The data folder is not touched")
      ->allow_extra_args(false);
  command->add_option("--json", o.jsonFile, "Write the figures and per-match rows to this JSON file");
  command->add_option("--csv", o.csvDir, "Write matches.csv, kills.csv and weapons.csv into this folder");
  command->add_option("--plot", o.plotDir,
                      "Draw PNG plots into this folder: win rate by map and side, kill distance per weapon, time to "
                      "kill per weapon, and a death heat map per map");
  command
      ->add_option("--compare", o.compare,
                   "Compare two --json files (A.json B.json) and print the figures that changed beyond their "
                   "intervals; plays no match")
      ->expected(2);
  command->footer(kExitCodes);
  // Run's result becomes the exit status right here, so control does not return to the code that
  // started the parsing.
  command->callback([options] { std::exit(Run(*options)); });
}
