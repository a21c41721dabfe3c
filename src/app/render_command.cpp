/*
 * Registers the `render` subcommand and runs it: the recording is played once into a MatchTrack,
 * and the picture and the page are both drawn from that track. The options are checked before the
 * playing starts, so a bad combination costs no replay. Progress, notices and errors go to
 * standard error, while the lines telling where things lie in the output go to standard output.
 * Run's result becomes the process's exit status.
 */
#include "app/render_command.h"

#include <cstdio>
#include <iostream>
#include <memory>

#include "app/match_page.h"
#include "app/match_picture.h"
#include "app/match_track.h"
#include "recording/recording.h"

namespace {

// Positions are sampled this often for the paths (and in the frame of every kill).
constexpr double kSampleSeconds = 0.25;

struct RenderCommandOptions {
  std::filesystem::path file, png, html;
  std::string at;
};

[[noreturn]] void BadArgument(const std::string& message) {
  std::cerr << "vxfps render: " << message << "\nRun with --help for more information.\n";
  std::exit(2);
}

// Returns 0 when what was asked for is written and 1 on a failure; bad options leave through
// BadArgument with 2. The picture comes first, so when the page then fails the PNG has already
// been written.
int Run(const RenderCommandOptions& o) {
  std::optional<double> at;
  if (!o.at.empty()) {
    double seconds = 0;
    if (!recording::ParseTime(o.at, seconds)) BadArgument("--at must be MM:SS, e.g. 02:30 (got \"" + o.at + "\")");
    at = seconds;
  }
  if (o.png.empty() && o.html.empty()) BadArgument("say what to write: --png OUT.png and/or --html OUT.html");
  if (at && !o.html.empty()) BadArgument("--at draws a moment into the picture; the page holds the whole match");
  MatchTrack track;
  std::string error;
  std::fprintf(stderr, "vxfps render: playing %s...\n", o.file.c_str());
  // With --at the replay stops at that moment, so 02:30 gathers the first 150 seconds of the room.
  if (GatherTrack(o.file, kSampleSeconds, at, track, error) != 0) {
    std::cerr << "vxfps render: " << error << "\n";
    return 1;
  }
  if (!track.notice.empty()) std::cerr << "vxfps render: notice: " << track.notice << "\n";
  if (!o.png.empty()) {
    auto layout = DrawMatchPicture(track, at, o.png);
    // Done before the result is looked at, so the caches are released when drawing failed too.
    ReleaseDrawingCaches();
    if (!layout) {
      std::cerr << "vxfps render: " << layout.error() << "\n";
      return 1;
    }
    // These numbers let a reader turn world places into pixels: at 10 pixels per metre, a point 3
    // m beyond minX in x lies 30 pixels right of left.
    std::printf("picture %s: %dx%d pixels, %.3f pixels per metre, world x %.2f and z %.2f at pixel (%.0f, %.0f)\n",
                o.png.c_str(), layout->width, layout->height, layout->scale, layout->minX, layout->maxZ, layout->left,
                layout->top);
    for (const TrackedPlayer& p : track.players) {
      // front() on an empty path is undefined, so a player without samples gets no line.
      if (p.points.empty()) continue;
      const engine::Vector3 start = p.points.front().position;
      std::printf("  %s (%s) starts at x %.2f z %.2f: pixel (%.0f, %.0f)\n", p.name.c_str(), p.team.c_str(), start.x, start.z,
                  layout->PixelX(start.x), layout->PixelY(start.z));
    }
  }
  if (!o.html.empty()) {
    auto layout = WriteMatchPage(track, o.html);
    if (!layout) {
      std::cerr << "vxfps render: " << layout.error() << "\n";
      return 1;
    }
    std::printf("page %s: canvas %dx%d pixels, %.3f pixels per metre, world x %.2f and z %.2f at its top-left; "
                "open it with #t=SECONDS to start paused there\n",
                o.html.c_str(), layout->width, layout->height, layout->scale, layout->minX, layout->maxZ);
  }
  return 0;
}

}  // namespace

void AddRenderCommand(CLI::App& app) {
  auto options = std::make_shared<RenderCommandOptions>();
  CLI::App* command = app.add_subcommand("render", "Draw a match recording from above: a PNG picture or a web page that plays it");
  command->add_option("FILE", options->file, "The recording (vxfps-room --record, vxfps match --record)")->required();
  command->add_option("--png", options->png, "Write the picture here: map, paths, kills, heat map of deaths, legend, scoreboard");
  command->add_option("--html", options->html,
                      "Write one self-contained page here that plays the match (play, pause, time slider, speed, kill "
                      "feed, scoreboard)");
  command->add_option("--at", options->at, "Draw the picture at MM:SS into the room (where everyone stands then)");
  command->footer(
      "Exit status:\n"
      "  0  written\n"
      "  1  the recording cannot be played, or the output cannot be written\n"
      "  2  bad options");
  command->callback([options] { std::exit(Run(*options)); });
}
