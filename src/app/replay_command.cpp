/*
 * Registers the `replay` subcommand, turns its texts into ReplayOptions and plays the recording
 * with a ReplayReport as observer. That class passes match events on to the report a match uses,
 * and adds the notice on standard error and the table or JSON line for --at. Time and speed stay
 * text until Run, which parses them itself so that a bad value gets this command's own message and
 * exit status 2. RunReplay's status becomes the process's exit status.
 */
#include "app/replay_command.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/command_line.h"
#include "app/match_report.h"
#include "app/replay_runner.h"
#include "recording/recording.h"

namespace {

struct ReplayCommandOptions {
  ReplayOptions replay;
  std::string at;
  std::string speedText;  // empty: as fast as possible
  std::string logLevel = "error";
  bool json = false;
  bool quiet = false;
};

// The match's printed lines, plus the notice of an incomplete recording and the --at moment.
class ReplayReport : public ReplayObserver {
 public:
  ReplayReport(std::ostream& out, const ReportOptions& options)
      : out_(out), json_(options.json), match_(MakeMatchReport(out, options)) {}

  void OnRoom(const RoomSummary& room) override { match_->OnRoom(room); }
  void OnJoin(float time, const std::string& name) override { match_->OnJoin(time, name); }
  void OnKill(const KillLine& line) override { match_->OnKill(line); }
  void OnRoundEnd(const RoundEnd& end) override { match_->OnRoundEnd(end); }
  void OnSummary(const MatchSummary& summary) override { match_->OnSummary(summary); }
  void OnProgress(float time, const std::string& scores) override { match_->OnProgress(time, scores); }
  void OnNotice(const std::string& notice) override { std::cerr << "vxfps replay: notice: " << notice << std::endl; }
  // The replay sends no OnSummary of its own when --at is given, so the moment's scoreboard is
  // passed on as the summary here, ahead of the players.
  void OnMoment(const ReplayMoment& m) override {
    match_->OnSummary(m.scoreboard);
    if (json_) {
      nlohmann::json players = nlohmann::json::array();
      for (const PlayerMoment& p : m.players)
        players.push_back({{"name", p.name}, {"team", p.team}, {"x", p.position.x}, {"y", p.position.y}, {"z", p.position.z},
                           {"health", p.health}, {"alive", p.alive}, {"weapon", p.weapon}});
      out_ << nlohmann::json{{"type", "moment"}, {"time", m.time}, {"players", players}}.dump() << std::endl;
      return;
    }
    // Built apart from out_ so that the fixed and precision settings below do not stay on the
    // shared stream.
    std::ostringstream table;
    table << "players at " << recording::FormatTime(m.time) << "\n";
    table << "  " << std::left << std::setw(20) << "NAME" << std::setw(7) << "TEAM" << std::right << std::setw(9) << "X"
          << std::setw(9) << "Y" << std::setw(9) << "Z" << std::setw(8) << "HEALTH" << "  WEAPON\n";
    table << std::fixed << std::setprecision(2);
    for (const PlayerMoment& p : m.players) {
      // setw holds for one item while the precision stays set, hence the switch to 0 for health
      // and back to 2: a health of 87.4 prints as 87, the next x of 12.5 as 12.50. A name longer
      // than 20 characters is not cut and pushes the rest of its row to the right.
      table << "  " << std::left << std::setw(20) << p.name << std::setw(7) << p.team << std::right << std::setw(9)
            << p.position.x << std::setw(9) << p.position.y << std::setw(9) << p.position.z << std::setw(8)
            << std::setprecision(0) << p.health << std::setprecision(2) << "  "
            << (p.alive ? (p.weapon.empty() ? "-" : p.weapon) : "(dead)") << "\n";
    }
    out_ << table.str() << std::flush;
  }

 private:
  std::ostream& out_;
  bool json_;
  std::unique_ptr<MatchObserver> match_;
};

[[noreturn]] void BadArgument(const std::string& message) {
  std::cerr << "vxfps replay: " << message << "\nRun with --help for more information.\n";
  std::exit(2);
}

int Run(ReplayCommandOptions& o) {
  if (!o.at.empty()) {
    double seconds = 0;
    if (!recording::ParseTime(o.at, seconds)) BadArgument("--at must be MM:SS, e.g. 02:30 (got \"" + o.at + "\")");
    o.replay.at = seconds;
  }
  if (!o.speedText.empty()) {
    char* end = nullptr;
    o.replay.speed = std::strtod(o.speedText.c_str(), &end);
    // strtod stops at the first character it cannot use, so "2x" leaves end on the x and is
    // refused. It also reads "inf" and "nan", which isfinite turns away. 0 is refused as well,
    // although a speed of 0 in ReplayOptions means unpaced; that is reached by leaving the option
    // out.
    if (*end != '\0' || !std::isfinite(o.replay.speed) || !(o.replay.speed > 0))
      BadArgument("--speed must be a number above 0, e.g. 2 (got \"" + o.speedText + "\")");
  }
  if (const auto level = ParseLogLevel(o.logLevel)) {
    o.replay.logLevel = *level;
  } else {
    BadArgument("--log-level must be one of error, warning, info, off (got \"" + o.logLevel + "\")");
  }
  ReportOptions report;
  report.json = o.json;
  report.quiet = o.quiet;
  // Progress is asked for only when standard error is a terminal, which keeps it out of redirected
  // logs.
  if (isatty(fileno(stderr))) report.progress = stderr;
  auto observer = std::make_unique<ReplayReport>(std::cout, report);
  std::string error;
  const int status = RunReplay(o.replay, *observer, error);
  observer.reset();
  if (status != 0) std::cerr << "vxfps replay: " << error << "\n";
  return status;
}

}  // namespace

void AddReplayCommand(CLI::App& app) {
  auto options = std::make_shared<ReplayCommandOptions>();
  CLI::App* command = app.add_subcommand(
      "replay", "Play a match recording (vxfps-room --record, vxfps match --record) back through a spectator device");
  command->add_option("FILE", options->replay.file, "The recording")->required();
  command->add_option("--at", options->at, "Stop at MM:SS into the room and print the scoreboard and every player's "
                                           "position, health and weapon then");
  command->add_option("--speed", options->speedText, "Play at this many times real time (default: as fast as possible)");
  command->add_flag("--json", options->json, "One JSON object per line instead of readable lines");
  command->add_flag("-q,--quiet", options->quiet, "Print only the final scoreboard");
  command->add_option("--log-level", options->logLevel, "Engine log entries at or above this level go to standard error: "
                                                        "error, warning, info or off")
      ->capture_default_str();
  command->footer(
      "Exit status:\n"
      "  0  played to its end (a cut-off recording to where it ends, with a notice)\n"
      "  1  the file cannot be read, is not a recording, has another format version or a damaged header,\n"
      "     or names a map this build lacks\n"
      "  2  bad options");
  // The parser stores into the fields of *options after this function has returned; the callback's
  // copy of the shared pointer keeps them alive until then.
  command->callback([options] { std::exit(Run(*options)); });
}
