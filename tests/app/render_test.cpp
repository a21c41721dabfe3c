// `vxfps render` of a recorded match: the picture's size and the team colours at the players'
// start positions, and the page played in headless Chromium, its players drawn where
// `vxfps replay --at` puts them.
#include <gtest/gtest.h>

#include <cairo.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

namespace {

// Runs the built vxfps program through the shell and checks both outputs of its render command
// against numbers the program prints. Each test records a short seeded match into a temp file,
// renders it, reads sizes and positions from the printed text by regex, and looks up the pixels
// there with cairo. The picture test takes its pixels straight from render's text; the page test
// computes them from replay's world coordinates and render's scale and origin. A failed render
// stops the test before its output file is read.
struct ProgramRun {
  int status = -1;
  std::string out;
};

// Gives -1 as status when the command could not be started or died by a signal: WIFEXITED is false
// for pclose's -1 too. Standard error is dropped, so out holds standard output alone.
ProgramRun Shell(const std::string& command) {
  ProgramRun run;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  char line[4096];
  while (pipe && std::fgets(line, sizeof line, pipe)) run.out += line;
  const int status = pipe ? pclose(pipe) : -1;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}
ProgramRun Vxfps(const std::string& arguments) { return Shell(std::string(VXFPS_BINARY_DIR) + "/bin/vxfps " + arguments); }

std::filesystem::path TempPath(const std::string& name) {
  return std::filesystem::path(testing::TempDir()) / ("vxfps-render-" + std::to_string(getpid()) + "-" + name);
}

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};
const Rgb kDelta{40, 110, 230}, kRecon{225, 50, 40};
Rgb TeamColour(const std::string& team) { return team == "Delta" ? kDelta : kRecon; }

// Owns the decoded image. Cairo returns an error surface rather than null for an unreadable file,
// so ok() has to be checked before pixels are read.
class Png {
 public:
  explicit Png(const std::filesystem::path& path)
      : surface_(cairo_image_surface_create_from_png(path.c_str()), cairo_surface_destroy) {}
  bool ok() const { return cairo_surface_status(surface_.get()) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(surface_.get()); }
  int height() const { return cairo_image_surface_get_height(surface_.get()); }
  // Does no bounds check: x and y must lie inside the image, which Near ensures before it calls
  // this.
  Rgb At(int x, int y) const {
    // Rows are stride bytes apart, which may be more than width times 4, so the row is found in
    // bytes and only then indexed in pixels.
    const uint8_t* row = cairo_image_surface_get_data(surface_.get()) + y * cairo_image_surface_get_stride(surface_.get());
    const uint32_t pixel = reinterpret_cast<const uint32_t*>(row)[x];
    // Red sits in bits 16 to 23: 0xff286ee6 gives 40, 110, 230, which is kDelta; the top byte is
    // ignored.
    return {int(pixel >> 16 & 0xff), int(pixel >> 8 & 0xff), int(pixel & 0xff)};
  }
  // Whether a pixel within `radius` of (x, y) has the colour (within a small tolerance).
  bool Near(double x, double y, int radius, Rgb colour) const {
    for (int dy = -radius; dy <= radius; ++dy)
      for (int dx = -radius; dx <= radius; ++dx) {
        const int px = static_cast<int>(std::lround(x)) + dx, py = static_cast<int>(std::lround(y)) + dy;
        if (px < 0 || py < 0 || px >= width() || py >= height()) continue;
        const Rgb c = At(px, py);
        if (std::abs(c.r - colour.r) <= 6 && std::abs(c.g - colour.g) <= 6 && std::abs(c.b - colour.b) <= 6) return true;
      }
    return false;
  }

 private:
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface_;
};

// A failed match is reported here but does not stop the caller, which still gets the path; its own
// check of the render status ends the test.
std::filesystem::path RecordedMatch(const std::string& name, const std::string& arguments) {
  const auto file = TempPath(name + ".vxrec");
  EXPECT_EQ(Vxfps("match " + arguments + " --record " + file.string()).status, 0);
  return file;
}

TEST(Render, APictureShowsEachPlayersStartInHisTeamsColour) {
  const auto file = RecordedMatch("picture", "--time 30 --seed 8 --humans 2");
  const auto png = TempPath("picture.png");
  const ProgramRun render = Vxfps("render " + file.string() + " --png " + png.string());
  ASSERT_EQ(render.status, 0) << render.out;
  std::smatch size;
  ASSERT_TRUE(std::regex_search(render.out, size, std::regex(R"(: (\d+)x(\d+) pixels)"))) << render.out;
  const Png picture(png);
  ASSERT_TRUE(picture.ok());
  EXPECT_EQ(picture.width(), std::stoi(size[1]));
  EXPECT_EQ(picture.height(), std::stoi(size[2]));
  EXPECT_GE(picture.width(), 1000);
  const std::regex start(R"(  (.+) \((Delta|Recon)\) starts at x \S+ z \S+: pixel \((\d+), (\d+)\))");
  int checked = 0, teams[2] = {};
  for (std::sregex_iterator it(render.out.begin(), render.out.end(), start), end; it != end; ++it) {
    const std::string team = (*it)[2];
    const int x = std::stoi((*it)[3]), y = std::stoi((*it)[4]);
    EXPECT_EQ(picture.At(x, y), TeamColour(team)) << (*it)[1] << " at " << x << "," << y;
    ++checked;
    ++teams[team == "Delta" ? 0 : 1];
  }
  // A floor on the rows found, so that a changed line format cannot pass with no pixel checked.
  EXPECT_GE(checked, 8) << render.out;
  EXPECT_GT(teams[0], 0);
  EXPECT_GT(teams[1], 0);
}

TEST(Render, ThePageDrawsThePlayersWhereTheReplayPutsThem) {
  const std::string chromium = Shell("command -v chromium").out;
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed (Debian package chromium): the page's test is skipped";
  const auto file = RecordedMatch("page", "--time 30 --seed 9 --humans 2");
  const auto html = TempPath("page.html");
  const ProgramRun render = Vxfps("render " + file.string() + " --html " + html.string());
  ASSERT_EQ(render.status, 0) << render.out;
  std::smatch layout;
  ASSERT_TRUE(std::regex_search(render.out, layout,
                                std::regex(R"(canvas (\d+)x(\d+) pixels, ([0-9.]+) pixels per metre, world x (-?[0-9.]+) and z (-?[0-9.]+))")))
      << render.out;
  const double scale = std::stod(layout[3]), minX = std::stod(layout[4]), maxZ = std::stod(layout[5]);
  const std::string page = [&] {
    std::ifstream in(html);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  EXPECT_EQ(page.find("http"), std::string::npos) << "the page fetches nothing";
  EXPECT_EQ(page.find(" src="), std::string::npos);

  const auto shot = TempPath("page.png");
  // One page pixel must be one screenshot pixel, hence scale factor 1 and no scrollbars. The
  // fragment t=15 picks the same moment as replay's --at 00:15 below. A browser stopped by timeout
  // gives a nonzero status.
  const ProgramRun browser =
      Shell("timeout 60 chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --force-device-scale-factor=1 "
          "--window-size=1400,900 --screenshot=" + shot.string() + " 'file://" + html.string() + "#t=15'");
  ASSERT_EQ(browser.status, 0);
  const Png screenshot(shot);
  ASSERT_TRUE(screenshot.ok());

  const ProgramRun replay = Vxfps("replay " + file.string() + " --at 00:15");
  ASSERT_EQ(replay.status, 0);
  const std::regex row(R"(  (Human\d|BOT \w+) +(Delta|Recon) +(-?\d+\.\d\d) +-?\d+\.\d\d +(-?\d+\.\d\d) +\d+  (.*))");
  int checked = 0;
  for (std::sregex_iterator it(replay.out.begin(), replay.out.end(), row), end; it != end; ++it) {
    // World z grows upwards while pixel rows grow downwards, hence maxZ minus z. With scale 10,
    // minX -50 and maxZ 40, a player at x -20, z 15 is expected at pixel 300, 250.
    const double x = (std::stod((*it)[3]) - minX) * scale, y = (maxZ - std::stod((*it)[4])) * scale;
    EXPECT_TRUE(screenshot.Near(x, y, 7, TeamColour((*it)[2]))) << (*it)[1] << " not drawn at " << x << "," << y;
    ++checked;
  }
  EXPECT_EQ(checked, 8) << replay.out;
  // And elsewhere, a point no one stands at is not in a team colour (the canvas was drawn at 15 s).
  EXPECT_FALSE(screenshot.Near(3, 3, 2, kDelta));
}

}  // namespace
