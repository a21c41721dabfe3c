#include "app/client_runner.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>

#include "accounts/login_pro_database.h"
#include "app/commands/embedded_backend.h"
#include "app/match_runner.h"
#include "app/result_panel.h"
#include "app/scenes/client_scenes.h"
#include "app/simulation_clock.h"
#include "app/terminal_keys.h"
#include "app/terminal_match_player.h"
#include "app/terminal_presenter.h"
#include "match/game_data.h"
#include "platform/engine/device.h"
#include "platform/engine/scene.h"
#include "platform/net/network_client.h"
#include "recording/recording.h"
#include "room/embedded.h"

namespace {

constexpr float kFrame = SimulationClock::kFrame;
// Wall seconds the backend has to confirm the account's saves at the end.
constexpr float kSaveWaitSeconds = 30.0f;
// Frames between two looks of the terminal presenter at the screen.
constexpr int kFramesPerLook = 15;
// The longest round time of the lobby's list (a quick match's room may have it).
constexpr int kLongestLobbyRound = 1200;
// Wall seconds the screens outside rooms (start, sign-in, lobby) may take in all.
constexpr int kScreensWallSeconds = 120;

struct Client {
  ClientOptions options;
  std::unique_ptr<engine::Device> device;
  std::unique_ptr<UserAutopilot> autopilot;
  bool signedIn = false;
  AccountTotals accountBefore;
  std::size_t savesBefore = 0;
};

// Lines typed at the terminal, read without waiting so that the game runs on meanwhile.
class LineInput {
 public:
  explicit LineInput(int fd) : fd_(fd) { terminal_ = isatty(fd_) && tcgetattr(fd_, &saved_) == 0; }
  ~LineInput() { Echo(true); }
  LineInput(const LineInput&) = delete;
  LineInput& operator=(const LineInput&) = delete;
  bool closed() const { return closed_; }
  // A password is typed unseen: the terminal stops echoing until it is entered.
  void Echo(bool on) {
    if (!terminal_ || on == echo_) return;
    termios mode = saved_;
    if (!on) mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(fd_, TCSANOW, &mode);
    echo_ = on;
  }
  // The complete lines that have arrived.
  std::vector<std::string> Poll() {
    std::vector<std::string> lines;
    pollfd ready{fd_, POLLIN, 0};
    while (!closed_ && ::poll(&ready, 1, 0) > 0) {
      char chunk[256];
      const ssize_t got = ::read(fd_, chunk, sizeof chunk);
      if (got <= 0) {
        closed_ = true;
        break;
      }
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
    for (std::size_t end; (end = buffer_.find('\n')) != std::string::npos;) {
      lines.push_back(buffer_.substr(0, end));
      buffer_.erase(0, end + 1);
    }
    return lines;
  }

 private:
  int fd_;
  std::string buffer_;
  bool closed_ = false;
  bool terminal_ = false;
  bool echo_ = true;
  termios saved_{};
};

class ClientRun {
 public:
  ClientRun(const std::vector<ClientOptions>& options, const std::function<void(const ClientEvent&)>& report,
            const InteractiveTerminal& terminal)
      : report_(report), terminal_(terminal),
        alwaysRealtime_(terminal.out != nullptr ||
                        std::any_of(options.begin(), options.end(), [](const ClientOptions& o) { return o.realtime; })),
        serverRealtime_(std::any_of(options.begin(), options.end(), [](const ClientOptions& o) { return !o.server.empty(); })),
        clock_(alwaysRealtime_) {
    for (const ClientOptions& o : options) {
      clients_.push_back(std::make_unique<Client>());
      clients_.back()->options = o;
    }
  }

  int Run(std::string& error) {
    if (const int status = Prepare(error); status != kClientDone) return status;
    return terminal_.out ? Interact(error) : Play(error);
  }

 private:
  int Prepare(std::string& error) {
    const ClientOptions& first = clients_.front()->options;
    if (std::any_of(clients_.begin(), clients_.end(), [](const auto& c) { return c->options.server.empty(); })) {
      room::EmbeddedOptions embedded;
      embedded.link.seed = first.seed;
      // A refused join is the lobby's first step (nobody has made the room yet): no warning.
      embedded.logLevel = room::LogLevel::Error;
      if (!first.record.empty())
        embedded.server.recordRoom = recording::FirstRoomTo(first.record, [](const std::string& e) {
          std::cerr << "vxfps client: " << e << "\n";
        });
      service_ = std::make_unique<room::EmbeddedRoomService>([this] { return clock_.now(); }, std::move(embedded));
    }
    for (std::size_t i = 0; i < clients_.size(); ++i) {
      Client& c = *clients_[i];
      engine::DeviceOptions device;
      device.name = "Client" + std::to_string(i + 1);
      device.seed = c.options.seed * 1000 + i + 1;
      device.storageDir = c.options.dataDir;
      c.device = std::make_unique<engine::Device>(device);
      c.device->log().SetEchoLevel(c.options.logLevel);
      engine::DeviceScope scope(*c.device);
      if (!c.options.keys.empty())
        if (auto keys = KeyMap::Parse(c.options.keys)) keys->Store();
      const vx_GameData* data = vx_GameData::Instance();
      if (!data) {
        error = "the game catalogue (GameData.json) cannot be read";
        return kClientFailed;
      }
      const SceneInfo* scene = FindCatalogueScene(*data, c.options.map);
      if (!scene) {
        error = "no map named \"" + c.options.map + "\" (maps: " + JoinedMapNames(*data) + ")";
        return kClientBadOptions;
      }
      // A guest's nickname skips the lobby's name window: the staff's names stay behind their
      // password, and the marks of staff names are refused as there.
      const std::string& nickname = c.options.account.nickname;
      if (c.options.account.name.empty() && !nickname.empty() && vx_GameData::Instance()->CheckPlayerName(nickname) != 0) {
        error = "--nickname \"" + nickname + "\" is a staff name or holds '[' or '{'";
        return kClientBadOptions;
      }
      if (!c.options.want.map.empty()) {
        const SceneInfo* wanted = FindCatalogueScene(*data, c.options.want.map);
        if (!wanted) {
          error = "--want: no map named \"" + c.options.want.map + "\" (maps: " + JoinedMapNames(*data) + ")";
          return kClientBadOptions;
        }
        c.options.want.map = wanted->ShowName;
      }
      if (!ReachBackend(c, data->GameVersion(), error) || !ReachRoomService(c, error)) return kClientFailed;
      // A map that cannot be read is logged; the others can still be played.
      RegisterClientScenes(c.device->scenes());
      c.device->scenes().sceneLoaded.Subscribe(this, [](engine::Scene&) { AttachResultPanel(); });
      c.autopilot = MakeAutopilot(c, *data, *scene);
      c.device->scenes().LoadScene(0);
    }
    return kClientDone;
  }

  // The sign-in scene checks the game version and bans against a backend: the one named, else
  // the embedded one.
  bool ReachBackend(Client& c, const std::string& gameVersion, std::string& error) {
    if (c.options.backend.empty()) {
      if (!backend_) {
        backend_ = std::make_unique<EmbeddedBackend>();
        if (auto started = backend_->Start(gameVersion); !started) {
          error = started.error();
          return false;
        }
        if (const vx_LoginProDataBase* settings = vx_LoginProDataBase::Instance()) embeddedSecret_ = settings->SecretKey;
      } else {
        // Every device of the process signs its requests to the embedded backend alike.
        vx_LoginProDataBase::UseSecret(embeddedSecret_);
      }
      c.options.backend = backend_->url();
    }
    vx_LoginProDataBase* settings = vx_LoginProDataBase::Instance();
    if (!settings) {
      error = "the backend settings are not available: set VXFPS_BACKEND_SECRET (or VXFPS_BACKEND_SECRET_FILE) to "
              "the backend's shared secret";
      return false;
    }
    const std::string& url = c.options.backend;
    settings->PhpHostPath = url.back() == '/' ? url : url + "/";
    c.options.account.backend = settings->PhpHostPath;
    return true;
  }

  bool ReachRoomService(Client& c, std::string& /*error*/) {
    if (c.options.server.empty()) {
      service_->Attach(*c.device);
      return true;
    }
    const auto colon = c.options.server.rfind(':');
    c.device->System<net::NetworkClient>().UseServer(
        c.options.server.substr(0, colon), static_cast<std::uint16_t>(std::stoi(c.options.server.substr(colon + 1))));
    return true;
  }

  std::unique_ptr<UserAutopilot> MakeAutopilot(Client& c, const vx_GameData& /*data*/, const SceneInfo& scene) {
    UserChoices choices;
    choices.acceptConsent = c.options.acceptConsent;
    choices.account = c.options.account;
    choices.matches = c.options.matches;
    choices.shopAfterMatches = c.options.shopAfterMatches;
    choices.roomName = c.options.room;
    choices.want = c.options.want;
    choices.roomPassword = c.options.roomPassword;
    // The room made when nothing listed fits is one the wishes would pick.
    choices.room.map = c.options.want.map.empty() ? scene.ShowName : c.options.want.map;
    choices.room.mode = c.options.want.mode.value_or(c.options.mode);
    choices.room.roundSeconds = c.options.roundSeconds;
    choices.room.maxKills = c.options.maxKills;
    choices.room.players = c.options.players;
    choices.room.bots = c.options.bots;
    choices.lobbyOnly = terminal_.out != nullptr;
    choices.voteKick = c.options.voteKick;
    choices.leaveAfter = c.options.leaveAfter;
    engine::Device& device = *c.device;
    auto report = [this, &device](const std::string& kind, const std::string& text, nlohmann::json fields) {
      report_(ClientEvent{clock_.now(), device.name(), kind, text, std::move(fields)});
    };
    auto signIn = [&c]() -> vx::Result<std::string> {
      const std::optional<vx_SignInScreen> screen = FindSignInScreen();
      if (!screen) return vx::Fail("the sign-in screen is not up");
      vx::Result<std::string> nickname = SignInOnScreen(*c.device, *screen, c.options.account);
      if (nickname) {
        c.signedIn = true;
        c.accountBefore = CurrentAccountTotals();
        c.savesBefore = AccountSaveCount();
      }
      return nickname;
    };
    return std::make_unique<UserAutopilot>(std::move(choices), std::move(report), std::move(signIn));
  }

  // Simulated seconds in rooms after which the run is given up: each match's round time and
  // what follows it (the result screen, the way out).
  float GiveUpInRooms() const {
    float seconds = 0;
    for (const auto& c : clients_) {
      // A quick match may land in a room of any round time the lobby offers.
      const bool quickMatch = c->options.room.empty() && !c->options.want.any() && c->options.roomPassword.empty();
      const int round = quickMatch ? std::max(c->options.roundSeconds, kLongestLobbyRound) : c->options.roundSeconds;
      const float own = c->options.giveUpAfter > 0 ? c->options.giveUpAfter
                                                   : static_cast<float>(std::max(1, c->options.matches) * (round + 240));
      seconds = std::max(seconds, own);
    }
    return seconds;
  }

  bool AnyInRoom() const {
    return std::any_of(clients_.begin(), clients_.end(), [](const auto& c) {
      return c->device->template System<net::NetworkClient>().client().inRoom();
    });
  }

  bool AnyRetryingRoom() const {
    return std::any_of(clients_.begin(), clients_.end(), [](const auto& c) { return c->autopilot && c->autopilot->retryingRoom(); });
  }

  void StepAll() {
    // A room server's round clock is its wall clock: in a room the simulation keeps to it; the
    // screens before and after run as fast as they can. A try again at the room list after a
    // failed join or creation also waits in wall time: the list is the service's live data, and
    // behind a lobby front a room made a moment ago elsewhere reaches the list within a second.
    if (serverRealtime_ && !alwaysRealtime_) clock_.SetRealtime(AnyInRoom() || AnyRetryingRoom());
    clock_.Tick();
    for (auto& c : clients_) {
      engine::DeviceScope scope(*c->device);
      if (c->autopilot) c->autopilot->Update(kFrame);
      c->device->Step(kFrame);
    }
  }

  int Play(std::string& error) {
    // Outside rooms the screens wait on the backend and the room service over the network,
    // while the simulation runs free: those waits are bounded by the wall clock.
    const float giveUp = GiveUpInRooms();
    const auto screensDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(kScreensWallSeconds);
    float inRooms = 0;
    for (;;) {
      for (const auto& c : clients_) {
        if (c->autopilot->failure().empty()) continue;
        error = c->device->name() + ": " + c->autopilot->failure();
        return kClientFailed;
      }
      if (std::all_of(clients_.begin(), clients_.end(), [](const auto& c) { return c->autopilot->done(); }))
        return Finish(error);
      if (inRooms > giveUp) {
        error = "the matches did not end within " + std::to_string(static_cast<int>(giveUp)) + " simulated seconds";
        return kClientFailed;
      }
      if (AnyInRoom()) {
        inRooms += kFrame;
      } else if (std::chrono::steady_clock::now() > screensDeadline) {
        error = "the screens before or after a match did not get on within " + std::to_string(kScreensWallSeconds) +
                " seconds (last scene: " + Scene(*clients_.front()) + ")";
        return kClientFailed;
      }
      StepAll();
    }
  }

  static std::string Scene(Client& c) {
    engine::DeviceScope scope(*c.device);
    return engine::ActiveScene().name();
  }

  int Interact(std::string& error) {
    Client& c = *clients_.front();
    LineInput input(terminal_.fd);
    TerminalPresenter presenter(*terminal_.out, [&input](bool on) { input.Echo(on); });
    // On a terminal the match itself is played from the keys, over a view from above.
    TerminalMatchPlayer player;
    const bool keys = isatty(terminal_.fd);
    std::string scene;
    for (int frame = 0;; ++frame) {
      {
        engine::DeviceScope scope(*c.device);
        const bool changed = engine::ActiveScene().name() != scene;
        if (changed) {
          scene = engine::ActiveScene().name();
          report_(ClientEvent{clock_.now(), c.device->name(), "scene", scene, {{"scene", scene}}});
          player.Resume();
        }
        if (keys && player.Wanted()) {
          player.Frame(clock_.now(), kFrame);
          if (!player.active()) presenter.Show(true);  // the person left the view
        } else {
          if (player.active()) {
            player.Suspend();
            presenter.Show(true);
          }
          if (frame % kFramesPerLook == 0) presenter.Show(changed);
          for (const std::string& line : input.Poll()) {
            if (line == "q" || line == "quit") return Finish(error);
            if (line == "m" || line == "map") {
              player.Resume();
              continue;
            }
            presenter.HandleLine(line);
          }
        }
      }
      if (input.closed()) break;
      StepAll();
    }
    return Finish(error);
  }

  // Waits for the accounts' saves and reports each signed-in account before and after.
  int Finish(std::string& error) {
    int status = kClientDone;
    for (auto& c : clients_) {
      if (!c->signedIn) continue;
      const AccountReport account = WaitForAccountSaves(*c->device, c->accountBefore, c->savesBefore, kSaveWaitSeconds);
      const auto totals = [](const AccountTotals& t) {
        return nlohmann::json{{"kills", t.kills}, {"deaths", t.deaths}, {"score", t.score}, {"coins", t.coins},
                              {"play_seconds", t.playSeconds}};
      };
      std::string text = account.name + ": score " + std::to_string(account.before.score) + " -> " +
                         std::to_string(account.after.score) + ", coins " + std::to_string(account.before.coins) +
                         " -> " + std::to_string(account.after.coins) + (account.saved ? ", saved" : ", NOT saved");
      report_(ClientEvent{clock_.now(), c->device->name(), "account", text,
                          {{"account", account.name},
                           {"before", totals(account.before)},
                           {"after", totals(account.after)},
                           {"saved", account.saved},
                           {"problems", account.problems}}});
      if (!account.saved) {
        status = kClientNotSaved;
        for (const std::string& problem : account.problems) error += (error.empty() ? "" : "; ") + problem;
      }
    }
    return status;
  }

  const std::function<void(const ClientEvent&)>& report_;
  InteractiveTerminal terminal_;
  bool alwaysRealtime_, serverRealtime_;
  SimulationClock clock_;
  std::unique_ptr<room::EmbeddedRoomService> service_;
  std::unique_ptr<EmbeddedBackend> backend_;
  std::string embeddedSecret_;
  std::vector<std::unique_ptr<Client>> clients_;
};

}  // namespace

int RunClients(const std::vector<ClientOptions>& clients, const std::function<void(const ClientEvent&)>& report,
               std::string& error, const InteractiveTerminal& terminal) {
  if (clients.empty()) return kClientDone;
  ClientRun run(clients, report, terminal);
  return run.Run(error);
}
