// The terminal presenter: every kind of widget listed and operated by its number, with what a
// person mistypes refused in words; and `vxfps client --interactive` under a pseudo-terminal,
// typed through consent and guest sign-in to the lobby, a password typed unseen.
#include <gtest/gtest.h>
#include <pty.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <regex>
#include <sstream>

#include "app/terminal_presenter.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui.h"

namespace {

// Objects are created first and parented second, so siblings stand in creation order. The widget
// numbers expected below rest on that order. The reference returned lets a caller add a component
// in the same expression.
engine::GameObject& Child(engine::GameObject& parent, const std::string& name) {
  engine::GameObject& child = engine::GameObject::Create(name);
  child.transform().SetParent(&parent.transform(), false);
  return child;
}

// One canvas whose seven visible widgets take the numbers 1 to 7 in the order SetUp creates them.
// Adding, removing or moving a widget shifts the numbers that the tests type and expect.
class PresenterTest : public testing::Test {
 protected:
  void SetUp() override {
    engine::GameObject& root = engine::GameObject::Create("Settings");
    root.AddComponent<engine::Canvas>();
    engine::GameObject& window = Child(root, "Window");
    // The line break checks that a text stays on one line of the listing, where it is shown as
    // "Game / Settings".
    Child(window, "Title").AddComponent<engine::Text>().text = "Game\nSettings";
    engine::GameObject& save = Child(window, "Save");
    save.AddComponent<engine::Button>().onClick.Subscribe(this, [this] { ++saves_; });
    // A text inside a button takes no number of its own; it becomes the quoted label after the
    // button's path. Locked has no such child and is listed without a label.
    Child(save, "Caption").AddComponent<engine::Text>().text = "Save";
    Child(window, "Locked").AddComponent<engine::Button>().interactable = false;
    Child(window, "Sound").AddComponent<engine::Toggle>();
    // The limit cuts what is typed: "abcdefgh" is kept as "abcde".
    Child(window, "Name").AddComponent<engine::InputField>().characterLimit = 5;
    engine::Slider& volume = Child(window, "Volume").AddComponent<engine::Slider>();
    volume.maxValue = 10;
    // Whole numbers make the typed 7.6 land on 8, within the range 0 to 10.
    volume.wholeNumbers = true;
    engine::Dropdown& region = Child(window, "Region").AddComponent<engine::Dropdown>();
    region.AddOptions({"Europe", "Asia"});
    engine::GameObject& hidden = Child(window, "Hidden");
    hidden.AddComponent<engine::Button>();
    // An inactive widget takes no number, so the last valid one is 7 and typing "8" is refused.
    hidden.SetActive(false);
    // Objects outside any canvas are no screen.
    engine::GameObject::Create("World").AddComponent<engine::Text>().text = "not on screen";
  }

  // The output is emptied before the lines are handled, so the result holds only the answers to
  // them. The presenter keeps its own state between lines: in {"5", "xy"} the first line picks the
  // input field and the second is its new text.
  std::string Type(const std::vector<std::string>& lines) {
    out_.str("");
    for (const std::string& line : lines) presenter_.HandleLine(line);
    return out_.str();
  }

  // Members are constructed in this order and destroyed in reverse. The scope is given the device
  // and the presenter is given the stream, so each has to come after the object it is handed. All
  // of them exist before SetUp creates the widgets.
  engine::Device device_;
  engine::DeviceScope scope_{device_};
  std::ostringstream out_;
  TerminalPresenter presenter_{out_};
  int saves_ = 0;
};

TEST_F(PresenterTest, ListsEveryVisibleWidgetUnderACanvasNumbered) {
  presenter_.Show();
  // The heading takes the name of the active scene at run time, so the test does not depend on
  // what that scene is called.
  EXPECT_EQ(out_.str(),
            "== " + engine::ActiveScene().name() +
                " ==\n"
                "  1. Window/Title: \"Game / Settings\"\n"
                "  2. [Button] Window/Save \"Save\"\n"
                "  3. [Button] Window/Locked (not interactable)\n"
                "  4. [Toggle] Window/Sound off\n"
                "  5. [Input] Window/Name \"\"\n"
                "  6. [Slider] Window/Volume 0 of 0..10\n"
                "  7. [Dropdown] Window/Region \"Europe\"\n"
                "Type a number and Enter (Enter alone shows the screen again):\n");
  out_.str("");
  presenter_.Show();
  EXPECT_EQ(out_.str(), "") << "an unchanged screen is not printed again";
}

TEST_F(PresenterTest, OperatesEachKindByNumberAndRefusesMistakes) {
  presenter_.Show();
  struct Case {
    std::vector<std::string> typed;
    std::string says;
  };
  // The cases share one presenter and one set of widgets, so their order matters. The toggle
  // starts off and one press turns it on; "xy" replaces the "abcde" left by the case before it. A
  // refused value also ends its prompt: after "loud" the next "7" is read as a widget number
  // again, not as a slider value.
  const Case cases[] = {
      {{"2"}, "pressed Window/Save"},
      {{"3"}, "Window/Locked cannot be used now"},
      {{"1"}, "Window/Title is a text; there is nothing to press"},
      {{"4"}, "Window/Sound is on"},
      {{"5", "abcdefgh"}, "Window/Name now shows \"abcde\""},
      {{"5", "xy"}, "Window/Name now shows \"xy\""},
      {{"6", "7.6"}, "Window/Volume is 8"},
      {{"6", "loud"}, "\"loud\" is not a number; Window/Volume is unchanged"},
      {{"7", "2"}, "Window/Region is \"Asia\""},
      {{"7", "3"}, "\"3\" is not an option number; Window/Region is unchanged"},
      {{"8"}, "\"8\" is not one of the numbers 1 to 7"},
      {{"two"}, "\"two\" is not one of the numbers 1 to 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.front());
    // Only a part of the output is compared, since prompts such as the option list are printed
    // along with the answer.
    EXPECT_NE(Type(c.typed).find(c.says), std::string::npos) << out_.str();
  }
  // Save was pressed by the first case alone. The "2" typed after "7" was taken as an option
  // number and did not press widget 2.
  EXPECT_EQ(saves_, 1);
  EXPECT_NE(Type({"7"}).find("Options of Window/Region:\n  1. Europe\n  2. Asia\nOption number:"), std::string::npos)
      << out_.str();
}

// ---- the client under a pseudo-terminal

class InteractiveClient : public testing::Test {
 protected:
  void SetUp() override {
    // The random suffix keeps runs at the same time from sharing, or deleting, each other's data.
    home_ = std::filesystem::temp_directory_path() / ("vxfps-interactive-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(home_);
  }
  void TearDown() override {
    // The check also guards the call itself: kill with -1 would signal every process the user may
    // signal. Waiting after the kill reaps the child, so it can no longer write into the directory
    // removed below.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
    std::filesystem::remove_all(home_);
  }

  void Start() {
    // The child gets the new terminal as its standard input, output and error; the parent gets the
    // other end in fd_, through which the test reads and types.
    pid_ = forkpty(&fd_, nullptr, nullptr, nullptr);
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      // This runs in the child, so the test process keeps its own environment.
      setenv("XDG_DATA_HOME", home_.c_str(), 1);
      const std::string binary = std::string(VXFPS_BINARY_DIR) + "/bin/vxfps";
      const std::string data = (home_ / "device").string();
      execl(binary.c_str(), binary.c_str(), "client", "--interactive", "--data-dir", data.c_str(),
            "--log-level", "off", static_cast<char*>(nullptr));
      // Reached only when execl fails. _exit leaves without running the exit handlers or flushing
      // the buffers copied from the test process.
      _exit(127);
    }
  }

  // Reads the terminal until `pattern` matches what came since the last wait; its first group
  // (the whole match without one), or empty when it never came.
  std::string WaitFor(const std::string& pattern, double seconds = 30) {
    const std::regex wanted(pattern);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::smatch found;
    while (std::chrono::steady_clock::now() < deadline) {
      if (std::regex_search(fresh_, found, wanted)) {
        // The match refers into fresh_, so its text is copied out before fresh_ is replaced by the
        // rest.
        std::string matched = found[found.size() > 1 ? 1 : 0];
        fresh_ = found.suffix();
        return matched;
      }
      pollfd ready{fd_, POLLIN, 0};
      // The short timeout brings the loop back to the deadline check even when the client prints
      // nothing.
      if (poll(&ready, 1, 100) <= 0) continue;
      char chunk[4096];
      const ssize_t got = read(fd_, chunk, sizeof chunk);
      // Once the client has gone, reading its terminal fails or ends, and waiting longer would
      // bring nothing.
      if (got <= 0) break;
      fresh_.append(chunk, static_cast<std::size_t>(got));
      // This copy is never cut. It serves the failure messages and the check that the password was
      // not shown anywhere.
      all_.append(chunk, static_cast<std::size_t>(got));
    }
    ADD_FAILURE() << "no \"" << pattern << "\" on the terminal; it shows:\n" << all_;
    return {};
  }

  // The Enter key of a terminal sends a carriage return, so that is what ends the line here.
  void Type(const std::string& line) {
    const std::string typed = line + "\r";
    ASSERT_EQ(write(fd_, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  }

  std::filesystem::path home_;
  // -1 stands for no child to kill, and for the descriptor below, no terminal to close.
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string fresh_, all_;
};

TEST_F(InteractiveClient, ConsentThenGuestSignInThenTheLobbyAllTyped) {
  Start();
  // The number is read from the screen, so the test still works when widgets are added before this
  // one.
  const std::string accept = WaitFor(R"((\d+)\. \[Button\] PanelPrivacy/Accept "Accept")");
  ASSERT_FALSE(accept.empty());
  Type(accept);
  WaitFor("pressed PanelPrivacy/Accept");
  WaitFor("== LoadingScene ==");
  // A password is typed unseen and shown as stars.
  const std::string password = WaitFor(R"((\d+)\. \[Input\] SignInPanel/Password "")");
  ASSERT_FALSE(password.empty());
  Type(password);
  // The prompt shows that the field has been picked, so the next line is taken as its text and not
  // as a widget number.
  WaitFor("Text for SignInPanel/Password:");
  Type("hunter2");
  // Seven stars, one for each character of "hunter2".
  WaitFor(R"(SignInPanel/Password now shows "\*{7}")");
  // The terminal's own echo would land in all_ as well, so this covers both the echo and what the
  // client prints.
  EXPECT_EQ(all_.find("hunter2"), std::string::npos) << all_;
  // The guest button comes on once the ban check is done.
  const std::string guest = WaitFor(R"((\d+)\. \[Button\] SignIn/GuestButton\r?\n)");
  ASSERT_FALSE(guest.empty());
  Type(guest);
  WaitFor("pressed SignIn/GuestButton");
  WaitFor("== MainMenu ==");
  Type("q");
  int status = 0;
  bool exited = false;
  // Fifty polls of a tenth of a second give the client about five seconds to leave by itself.
  for (int i = 0; i < 50 && !exited; ++i) {
    exited = waitpid(pid_, &status, WNOHANG) == pid_;
    if (!exited) usleep(100000);
  }
  // The child has been reaped and its number may be used again, so TearDown must not signal it.
  if (exited) pid_ = -1;
  // The status is filled in only when the child was reaped, so exited is tested first.
  EXPECT_TRUE(exited && WIFEXITED(status) && WEXITSTATUS(status) == 0) << all_;
}

}  // namespace
