#include "app/match_runner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <random>
#include <thread>
#include <type_traits>
#include <vector>

#include "app/autopilot.h"
#include "app/commands/embedded_backend.h"
#include "app/scenes/match_scene.h"
#include "app/simulation_clock.h"
#include "bots/ai_mananger.h"
#include "combat/damage_data.h"
#include "combat/kill_feed.h"
#include "combat/shot_record.h"
#include "economy/class_manager.h"
#include "match/bot_roster.h"
#include "match/find_interface.h"
#include "match/game_data.h"
#include "match/game_manager.h"
#include "match/game_texts.h"
#include "match/kick_votation.h"
#include "match/kick_votation_ui.h"
#include "match/level_manager.h"
#include "match/player_properties.h"
#include "match/properties_keys.h"
#include "match/room_settings.h"
#include "match/round_time.h"
#include "match/ui_references.h"
#include "platform/engine/device.h"
#include "platform/engine/log.h"
#include "platform/engine/prefs.h"
#include "platform/engine/scene.h"
#include "platform/engine/thread_pool.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "platform/map/map_loader.h"
#include "platform/net/network_client.h"
#include "recording/recording.h"
#include "room/embedded.h"
#include "vehicles/vehicle_collision.h"

namespace {

constexpr float kFrame = SimulationClock::kFrame;
constexpr int kNoticeGunId = 777;  // room notices in the feed (joins, flags), not deaths
// Seconds the scoreboard is read after a round ends, once the last updates have arrived.
constexpr float kSettleSeconds = 2.0f;
// Wall seconds the backend has to confirm the account's saves after the match.
constexpr float kSaveWaitSeconds = 30.0f;

net::RoomClient& Client(engine::Device& device) { return device.System<net::NetworkClient>().client(); }

// What the backend did not confirm, and that it is kept for the next sign-in.
std::string UnsavedText(const AccountReport& account) {
  std::string text;
  for (const std::string& problem : account.problems) text += (text.empty() ? "" : "; ") + problem;
  const AccountTotals& u = account.unsaved;
  if (u.kills || u.deaths || u.score || u.coins || u.playSeconds)
    text += (text.empty() ? "" : "; ") + std::string("kept on this device for the next sign-in of ") + account.name +
            ": kills +" + std::to_string(u.kills) + ", deaths +" + std::to_string(u.deaths) + ", score +" +
            std::to_string(u.score) + ", coins +" + std::to_string(u.coins) + ", play time +" +
            std::to_string(u.playSeconds) + " s";
  return text;
}

// One simulated human: a device, its autopilot and the nickname it plays under.
struct Human {
  std::unique_ptr<engine::Device> device;
  Autopilot autopilot;
  std::string nickname;
  bool sends = false;  // in a frame stepped on several threads: the device sends in this frame
};

class Runner {
 public:
  Runner(const MatchOptions& options, MatchObserver& observer)
      : options_(options), observer_(observer), clock_(Realtime()) {}

  int Run(std::string& error) {
    if (!Prepare(error)) return status_;
    if (!Connect(error) || !EnterRoom(error)) return kMatchFailed;
    return Play(error);
  }

 private:
  // ---- setting up
  bool Prepare(std::string& error) {
    if (options_.server.empty()) {
      room::EmbeddedOptions embedded;
      embedded.link.seed = options_.seed;
      // The service inside the process logs at the same --log-level as the devices.
      switch (options_.logLevel) {
        case engine::LogLevel::Info: embedded.logLevel = room::LogLevel::Info; break;
        case engine::LogLevel::Warning: embedded.logLevel = room::LogLevel::Warning; break;
        case engine::LogLevel::Error: embedded.logLevel = room::LogLevel::Error; break;
        case engine::LogLevel::Off: embedded.log = [](room::LogLevel, const std::string&) {}; break;
      }
      if (!options_.record.empty())
        embedded.server.recordRoom = recording::FirstRoomTo(options_.record, [this](const std::string& e) { recordError_ = e; });
      service_ = std::make_unique<room::EmbeddedRoomService>([this] { return clock_.now(); }, std::move(embedded));
    }
    for (int i = 0; i < options_.humans; ++i) {
      engine::DeviceOptions device;
      device.name = "Human" + std::to_string(i + 1);
      device.seed = options_.seed * 1000 + static_cast<std::uint64_t>(i) + 1;
      if (i == 0) device.storageDir = options_.storageDir;
      device.assetTexts = options_.assetTexts;
      auto human = std::make_unique<Human>();
      human->device = std::make_unique<engine::Device>(device);
      human->device->log().SetEchoLevel(options_.logLevel);
      human->nickname = device.name;
      humans_.push_back(std::move(human));
    }
    const int threads = options_.threads > 0 ? options_.threads : engine::ThreadPool::Cores();
    // The calling thread steps devices too.
    pool_ = std::make_unique<engine::ThreadPool>(std::min(threads, options_.humans) - 1);
    runsBegun_ = std::vector<std::atomic<std::uint64_t>>(static_cast<std::size_t>(pool_->workers()) + 1);
    engine::DeviceScope scope(Local());
    const vx_GameData* data = vx_GameData::Instance();
    if (!data) {
      error = "the game catalogue (GameData.json) cannot be read";
      return false;
    }
    const SceneInfo* scene = FindCatalogueScene(*data, options_.map);
    if (!scene) {
      error = "no map named \"" + options_.map + "\" (maps: " + JoinedMapNames(*data) + ")";
      status_ = kMatchBadOptions;
      return false;
    }
    disconnectScene_ = data->OnDisconnectScene;
    scene_ = *scene;
    map::Result<map::MapData> loaded = map::LoadMapFile(map::MapPath(scene_.RealSceneName));
    if (!loaded) {
      error = "the map " + scene_.RealSceneName + " cannot be read: " + loaded.error().text();
      return false;
    }
    map_ = std::move(*loaded);
    if (!options_.vehicles) map_.vehicles.clear();
    gameVersion_ = data->GameVersion();
    return true;
  }

  bool Connect(std::string& error) {
    std::string host;
    std::uint16_t port = 0;
    if (!options_.server.empty()) {
      const auto colon = options_.server.rfind(':');
      host = options_.server.substr(0, colon);
      port = static_cast<std::uint16_t>(std::stoi(options_.server.substr(colon + 1)));
    }
    if (!options_.account.name.empty()) {
      AccountOptions account = options_.account;
      if (account.backend.empty()) {
        backend_ = std::make_unique<EmbeddedBackend>();
        if (auto started = On([&] { return backend_->Start(gameVersion_); }); !started) {
          error = started.error();
          return false;
        }
        account.backend = backend_->url();
      }
      const auto nickname = SignInForMatch(Local(), account);
      if (!nickname) {
        error = nickname.error();
        return false;
      }
      humans_.front()->nickname = *nickname;
      accountBefore_ = On([] { return CurrentAccountTotals(); });
      savesBefore_ = On([] { return AccountSaveCount(); });
      signedIn_ = true;
    }
    for (auto& human : humans_) {
      engine::Device& device = *human->device;
      engine::DeviceScope scope(device);
      if (service_) {
        service_->Attach(device);
      } else {
        device.System<net::NetworkClient>().UseServer(host, port);
      }
      RegisterMatchScene(device.scenes(), scene_.RealSceneName, map_);
      // Where a lost connection sends the client: the lobby, which a headless match leaves empty.
      if (!disconnectScene_.empty() && !device.scenes().HasScene(disconnectScene_))
        device.scenes().RegisterScene(disconnectScene_, [](engine::Scene&) {});
      net::RoomClient& client = Client(device);
      client.SetNickName(human->nickname);
      client.ConnectToRegion("eu", gameVersion_, "autopilot-" + human->nickname);
    }
    const auto state = [](const auto& h) { return Client(*h->device).state(); };
    Until([&] {
      return std::all_of(humans_.begin(), humans_.end(), [&](const auto& h) { return state(h) == net::ClientState::ConnectedToMaster; }) ||
             std::any_of(humans_.begin(), humans_.end(), [&](const auto& h) { return state(h) == net::ClientState::Disconnected; });
    }, 30);
    if (ConnectionLost(error)) return false;
    if (!std::all_of(humans_.begin(), humans_.end(), [&](const auto& h) { return state(h) == net::ClientState::ConnectedToMaster; })) {
      error = options_.server.empty() ? "the embedded room service did not answer"
                                      : "the room service at " + options_.server + " did not answer";
      return false;
    }
    return true;
  }

  bool EnterRoom(std::string& error) {
    roomName_ = "Match " + std::to_string(options_.seed);
    if (!options_.server.empty()) roomName_ += "-" + std::to_string(std::random_device{}() % 100000);
    const net::RoomOptions room = MatchRoomOptions(options_, scene_);
    for (std::size_t i = 0; i < humans_.size(); ++i) {
      engine::Device& device = *humans_[i]->device;
      net::RoomClient& client = Client(device);
      {
        engine::DeviceScope scope(device);
        if (i == 0) {
          client.CreateRoom(roomName_, room);
        } else {
          client.JoinRoom(roomName_);
        }
      }
      if (!Until([&] { return client.inRoom(); }, 30)) {
        error = "device " + humans_[i]->nickname + " could not " + (i == 0 ? "create" : "join") + " the room";
        return false;
      }
      // Held back until the scene has loaded, as the lobby does.
      client.SetMessageQueueRunning(false);
    }
    // Everyone is in before the first round clock runs (the room closes to newcomers near the
    // end of a short first round).
    for (auto& human : humans_) {
      engine::DeviceScope scope(*human->device);
      human->device->scenes().LoadScene(scene_.RealSceneName);
    }
    if (!recordError_.empty()) {
      error = recordError_;
      return false;
    }
    ReportRoom();
    return true;
  }

  void ReportRoom() {
    RoomSummary summary;
    summary.name = roomName_;
    summary.map = scene_.ShowName;
    summary.scene = scene_.RealSceneName;
    summary.mode = ToString(options_.mode);
    summary.roundSeconds = options_.roundSeconds;
    summary.maxKills = options_.maxKills;
    summary.players = options_.players;
    summary.humans = options_.humans;
    summary.bots = options_.bots;
    summary.rounds = options_.rounds;
    summary.botsAvailable = On([] { return FindInterface<vx_BotRoster>() != nullptr; });
    observer_.OnRoom(summary);
  }

  // ---- playing
  int Play(std::string& error) {
    const int roundsToPlay = options_.rounds ? std::max(1, options_.roundCount) : 1;
    const float giveUp = options_.giveUpAfter > 0 ? options_.giveUpAfter
                                                  : static_cast<float>(roundsToPlay * (options_.roundSeconds + 30) + 120);
    const float start = static_cast<float>(clock_.now());
    int roundsDone = 0;
    bool wasFinished = false;
    float settleAt = -1;
    bool lastRoundRead = false;
    while (clock_.now() - start < giveUp) {
      StepAll();
      if (ConnectionLost(error)) {
        // What the account store has in flight is answered (or kept for the next run) first.
        if (signedIn_) {
          const AccountReport account = WaitForAccountSaves(Local(), accountBefore_, savesBefore_, kSaveWaitSeconds);
          if (!account.saved) error += "; " + UnsavedText(account);
        }
        return kMatchFailed;
      }
      Observe();
      if (LocalVotedOut()) {
        // The removal can overtake the master's announcement on the way here.
        if (voteOpen_) ReportVoteOutcome();
        summary_ = lastScoreboard_;
        summary_.votedOut = true;
        return Finish(error);
      }
      const bool finished = On([] { return vx_RoundTime::RoundIsOver(); });
      // Rounds save the account's results when the countdown after a round ends, the last one too.
      if (lastRoundRead && !finished) return Finish(error);
      if (finished && !wasFinished) {
        ++roundsDone;
        ReportRoundEnd(roundsDone);
        settleAt = static_cast<float>(clock_.now()) + kSettleSeconds;
      }
      wasFinished = finished;
      if (settleAt >= 0 && clock_.now() >= settleAt) {
        summary_ = ReadScoreboard();
        settleAt = -1;
        if (options_.rounds && roundsDone >= roundsToPlay) {
          if (!signedIn_) return Finish(error);
          lastRoundRead = true;
        }
      }
      if (!options_.rounds && roundsDone > 0 && settleAt < 0 && ResultShown()) return Finish(error);
    }
    error = "the match did not end within " + std::to_string(static_cast<int>(giveUp)) + " simulated seconds";
    return kMatchFailed;
  }

  // Whether a device's link to the room service ended; `error` says how.
  bool ConnectionLost(std::string& error) {
    for (auto& human : humans_) {
      const net::RoomClient& client = Client(*human->device);
      if (client.state() != net::ClientState::Disconnected) continue;
      const std::string where = options_.server.empty() ? "the embedded room service" : "the room service at " + options_.server;
      const net::DisconnectCause cause = client.lastDisconnectCause();
      if (cause == net::DisconnectCause::ServerTimeout) {
        error = "lost the connection to " + where;
      } else if (cause == net::DisconnectCause::CannotConnect) {
        error = "cannot connect to " + where;
      } else {
        error = where + " closed the connection of " + human->nickname + ": " + net::DisconnectCauseName(cause);
        if (!client.lastDisconnectMessage().empty()) error += " (" + client.lastDisconnectMessage() + ")";
      }
      return true;
    }
    return false;
  }

  int Finish(std::string& error) {
    if (!options_.rounds && !summary_.votedOut) {
      On([&] {
        if (const vx_GameFinish* finish = engine::FindObjectOfType<vx_GameFinish>()) {
          summary_.resultShown = finish->Collected;
          summary_.result = finish->Result;
          const std::string* texts[] = {&finish->PlayerNameText, &finish->KillsText,      &finish->DeathsText,
                                        &finish->ScoreText,      &finish->KDRText,        &finish->TimePlayedText,
                                        &finish->WinScoreText,   &finish->HeadshotsText,  &finish->TotalScoreText,
                                        &finish->CoinsText,      &finish->LevelText};
          for (int i = 0; i < 11; ++i) summary_.resultPanel[i] = StripMarkup(*texts[i]);
        }
      });
    }
    summary_.time = static_cast<float>(clock_.now());
    summary_.suicides = suicides_;
    summary_.weapons = CountShots();
    if (!map_.vehicles.empty()) {
      summary_.vehicleKills = vehicleKills_;
      summary_.explosionDeaths = explosionDeaths_;
    }
    if (signedIn_) summary_.account = WaitForAccountSaves(Local(), accountBefore_, savesBefore_, kSaveWaitSeconds);
    observer_.OnSummary(summary_);
    if (!summary_.account || summary_.account->saved) return kMatchPlayed;
    error = UnsavedText(*summary_.account);
    return kMatchNotSaved;
  }

  bool ResultShown() {
    return On([] {
      const vx_GameFinish* finish = engine::FindObjectOfType<vx_GameFinish>();
      return finish && finish->ContentVisible;
    });
  }

  // Against a room server the round clock is the server's wall clock, so the simulation keeps to it.
  bool Realtime() const { return options_.realtime || !options_.server.empty(); }

  // One frame of every device, with the result of stepping them in turn on one thread. The
  // devices meet only through the room service, and a device hears what the others sent when
  // its frame begins (BeginStep); so the frames begin one after another in device order, and
  // the rest of a device's frame runs alongside the others' unless the device will send in it
  // (its state streams are due): then the next device begins only after its whole frame. Every
  // device thus hears exactly what it would hear on one thread, and only the device whose turn
  // it is touches the in-process network.
  //
  // The devices are cut into one run of neighbours per thread, this thread taking the first:
  // each thread begins its run's frames in turn once the run before has begun all of its own,
  // then finishes the frames it left for later. A device stays on one thread, its data in that
  // core's caches, and the turn passes between threads once per run, not once per device.
  void StepAll(bool autopilot = true) {
    clock_.Tick();
    if (pool_->workers() == 0) {
      for (auto& human : humans_) {
        if (autopilot) {
          engine::DeviceScope scope(*human->device);
          human->autopilot.Update(kFrame);
        }
        human->device->Step(kFrame);
      }
      return;
    }
    ++frame_;
    const std::size_t runs = static_cast<std::size_t>(pool_->workers()) + 1;
    for (std::size_t run = 1; run < runs; ++run) pool_->Submit(run - 1, [this, run, autopilot] { StepRun(run, autopilot); });
    std::exception_ptr failure;
    try {
      StepRun(0, autopilot);
    } catch (...) {
      failure = std::current_exception();
    }
    pool_->Wait();
    if (failure) std::rethrow_exception(failure);
    if (service_ && service_->network().unexpectedSends() > 0) {
      // A device sent where none was expected, so a later device may have begun its frame
      // without hearing it. Play on in turn on one thread.
      std::fprintf(stderr,
                   "vxfps match: a device sent during the parallel part of a frame; stepping on one thread from "
                   "here (this run's lines may differ from a run with --threads 1)\n");
      pool_ = std::make_unique<engine::ThreadPool>(0);
      runsBegun_ = std::vector<std::atomic<std::uint64_t>>(1);
    }
  }

  // One run's part of a frame (see StepAll).
  void StepRun(std::size_t run, bool autopilot) {
    const std::size_t runs = runsBegun_.size();
    const std::size_t first = run * humans_.size() / runs, end = (run + 1) * humans_.size() / runs;
    if (run > 0) AwaitFrame(runsBegun_[run - 1]);
    // The last device's sends are heard when the next frame begins, after every device has
    // finished this one: it never holds up the others.
    const auto finishesNow = [&](std::size_t i) { return humans_[i]->sends && i + 1 < humans_.size(); };
    {
      // The turn passes on even when a step throws, so that no thread waits for it forever.
      struct PassTurn {
        std::atomic<std::uint64_t>& begun;
        std::uint64_t frame;
        ~PassTurn() { begun.store(frame, std::memory_order_release); }
      } pass{runsBegun_[run], frame_};
      for (std::size_t i = first; i < end; ++i) {
        Human& human = *humans_[i];
        if (autopilot) {
          engine::DeviceScope scope(*human.device);
          human.autopilot.Update(kFrame);
        }
        human.device->BeginStep(kFrame);
        human.sends = Client(*human.device).streamsDue();
        if (finishesNow(i)) human.device->FinishStep();
      }
    }
    for (std::size_t i = first; i < end; ++i) {
      if (finishesNow(i)) continue;
      std::optional<net::LocalNetwork::QuietScope> quiet;
      if (!humans_[i]->sends) quiet.emplace();
      humans_[i]->device->FinishStep();
    }
  }

  // Waits until the run before has begun this frame: it is next in turn, and comes soon.
  void AwaitFrame(const std::atomic<std::uint64_t>& begun) const {
    for (int spins = 0; begun.load(std::memory_order_acquire) != frame_; ++spins) {
      if (spins < 20000) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
      } else {
        std::this_thread::yield();
      }
    }
  }

  // What the local device shows this frame: new players, new kill-feed lines, the scores.
  void Observe() {
    On([&] {
      for (const net::Player* player : Client(Local()).players()) {
        if (std::find(joined_.begin(), joined_.end(), player->actorNumber) != joined_.end()) continue;
        joined_.push_back(player->actorNumber);
        observer_.OnJoin(static_cast<float>(clock_.now()), player->nickName);
      }
      if (const vx_KillFeed* feed = vx_KillFeed::Instance()) {
        for (; feedSeen_ < feed->History.size(); ++feedSeen_) ReportKill(feed->History[feedSeen_]);
      }
      ReportVote();
      if (clock_.now() >= nextProgress_) {
        nextProgress_ = clock_.now() + 1.0;
        if (Client(Local()).inRoom()) lastScoreboard_ = ReadScoreboard();
        observer_.OnProgress(static_cast<float>(clock_.now()), ScoresText());
      }
    });
  }

  void ReportKill(const KillFeed& line) {
    KillLine kill = ToKillLine(line, static_cast<float>(clock_.now()));
    if (IsSuicide(kill)) ++suicides_;
    if (line.GunID != kNoticeGunId && !kill.killed.empty()) DescribeKill(kill);
    if (IsVehicleKill(kill)) ++vehicleKills_;
    if (line.GunID != kNoticeGunId && kill.killer == kVehicleKiller && !kill.killed.empty()) ++explosionDeaths_;
    observer_.OnKill(kill);
  }

  // The kill's place, distance, time to kill and killer, for tuning statistics. Runs with the
  // local device current; the killer's shot record is on the killer's device (the master
  // client's for bots).
  void DescribeKill(KillLine& kill) {
    const engine::GameObject* victim = FindActor(kill.killed);
    const engine::GameObject* killer = kill.killer == kill.killed ? nullptr : FindActor(kill.killer);
    if (victim) {
      const engine::Vector3 at = victim->transform().position();
      kill.deathX = at.x;
      kill.deathZ = at.z;
      if (killer) kill.distance = engine::Vector3::Distance(at, killer->transform().position());
    }
    Human* shooter = nullptr;
    for (auto& human : humans_)
      if (human->nickname == kill.killer) shooter = human.get();
    kill.killerBot = !shooter && !kill.killer.empty() && kill.killer != kill.killed;
    for (auto& human : humans_) {
      engine::DeviceScope scope(*human->device);
      const bool holdsRecord = shooter ? human.get() == shooter : net::IsMasterClient();
      if (holdsRecord && kill.killer != kill.killed) {
        if (auto first = vx_ShotRecord::Current().FirstHit(kill.killer, kill.killed))
          kill.timeToKill = std::max(0.0f, engine::Time::time() - *first);
        if (shooter) kill.killerClass = ToString(vx_ClassManager::Instance().m_Class);
      }
      vx_ShotRecord::Current().Died(kill.killed);
    }
  }

  // A player's or bot's object on the current device by its name (a dead bot's is renamed).
  static const engine::GameObject* FindActor(const std::string& name) {
    if (const engine::GameObject* found = engine::GameObject::Find(name)) return found;
    return engine::GameObject::Find(name + " (die)");
  }

  std::vector<WeaponShots> CountShots() {
    std::map<int, WeaponShots> total;
    for (auto& human : humans_) {
      engine::DeviceScope scope(*human->device);
      for (const auto& [gunId, count] : vx_ShotRecord::Current().weapons()) {
        WeaponShots& sum = total[gunId];
        sum.gunId = gunId;
        sum.shots += count.shots;
        sum.hits += count.hits;
      }
    }
    std::vector<WeaponShots> list;
    for (const auto& [gunId, sum] : total) list.push_back(sum);
    return list;
  }

  // Whether the local player has left the room because a vote removed him.
  bool LocalVotedOut() {
    return On([&] {
      const vx_KickVotation* vote = vx_KickVotation::Instance();
      return vote && vote->isAgainMy && !Client(Local()).inRoom() &&
             engine::PlayerPrefs::GetInt(PropertiesKeys::KickKey) == 1;
    });
  }

  // The vote window's texts when a vote opens and when it closes.
  void ReportVote() {
    const vx_KickVotation* vote = vx_KickVotation::Instance();
    const vx_KickVotationUI* window = vx_KickVotationUI::Instance();
    if (!vote || !window || vote->IsOpen == voteOpen_) return;
    voteOpen_ = vote->IsOpen;
    const std::string question = StripMarkup(window->VotingText->text);
    observer_.OnVote(static_cast<float>(clock_.now()),
                     voteOpen_ ? StripMarkup(window->TitleText->text) + " " + question : question);
  }

  // The outcome of the vote that removed the local player, as the other players' windows show it.
  void ReportVoteOutcome() {
    On([&] {
      voteOpen_ = false;
      if (const vx_KickVotationUI* window = vx_KickVotationUI::Instance())
        observer_.OnVote(static_cast<float>(clock_.now()),
                         FormatText(vx_GameTexts::KickConfirmation, {window->CacheTargetName}));
    });
  }

  void ReportRoundEnd(int round) {
    On([&] { observer_.OnRoundEnd(ReadRoundEnd(Client(Local()), options_.mode, round, static_cast<float>(clock_.now()))); });
  }

  MatchSummary ReadScoreboard() {
    return On([&] { return ReadMatchScoreboard(Client(Local()), options_.mode); });
  }

  std::string ScoresText() {
    net::RoomClient& client = Client(Local());
    if (options_.mode != GameMode::FFA)
      return "Delta " + std::to_string(PlayerProperties::GetRoomScore(client, Team::Delta)) + " : Recon " +
             std::to_string(PlayerProperties::GetRoomScore(client, Team::Recon));
    int best = 0;
    for (const net::Player* player : client.players()) best = std::max(best, PlayerProperties::GetKills(*player));
    return "leader " + std::to_string(best) + " kills";
  }

  // ---- helpers
  engine::Device& Local() { return *humans_.front()->device; }

  template <class F>
  std::invoke_result_t<F> On(F&& f) {
    engine::DeviceScope scope(Local());
    return f();
  }

  bool Until(const std::function<bool()>& condition, float seconds) {
    for (float waited = 0; waited < seconds; waited += kFrame) {
      if (condition()) return true;
      StepAll(false);
    }
    return condition();
  }

  const MatchOptions& options_;
  MatchObserver& observer_;
  int status_ = kMatchFailed;
  std::unique_ptr<EmbeddedBackend> backend_;
  std::string disconnectScene_;
  std::size_t savesBefore_ = 0;
  SimulationClock clock_;
  std::unique_ptr<room::EmbeddedRoomService> service_;
  std::vector<std::unique_ptr<Human>> humans_;
  std::unique_ptr<engine::ThreadPool> pool_;
  std::vector<std::atomic<std::uint64_t>> runsBegun_;  // by run: the last frame it has begun
  std::uint64_t frame_ = 0;
  SceneInfo scene_;
  map::MapData map_;
  std::string gameVersion_;
  std::string roomName_;
  std::vector<std::int32_t> joined_;
  std::size_t feedSeen_ = 0;
  bool voteOpen_ = false;
  MatchSummary lastScoreboard_;
  int suicides_ = 0;
  int vehicleKills_ = 0;
  int explosionDeaths_ = 0;
  double nextProgress_ = 0;
  MatchSummary summary_;
  bool signedIn_ = false;
  AccountTotals accountBefore_;
  std::string recordError_;
};

}  // namespace

bool IsVehicleKill(const KillLine& line) {
  if (line.gunId == kNoticeGunId || line.killed.empty() || line.killer == line.killed) return false;
  if (line.gunId == kVehicleDamageGunID || line.gunId == kFallDamageGunID) return true;
  return line.how.ends_with("[" + std::string(vx_VehicleCollision::kCarWeapon) + "]");
}

const SceneInfo* FindCatalogueScene(const vx_GameData& data, const std::string& name) {
  const auto same = [](const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) ==
                                                  std::tolower(static_cast<unsigned char>(y)); });
  };
  for (const SceneInfo& scene : data.AllScenes)
    if (same(scene.ShowName, name) || same(scene.RealSceneName, name)) return &scene;
  return nullptr;
}

std::string JoinedMapNames(const vx_GameData& data) {
  std::string names;
  for (const SceneInfo& scene : data.AllScenes) names += (names.empty() ? "" : ", ") + scene.ShowName;
  return names;
}

net::RoomOptions MatchRoomOptions(const MatchOptions& options, const SceneInfo& scene) {
  net::RoomOptions room;
  room.maxPlayers = options.players;
  room.publishUserId = true;
  room.customRoomProperties = {
      {PropertiesKeys::TimeRoom, net::Value(options.roundSeconds)},
      {PropertiesKeys::RoomGameMode, net::Value(ToString(options.mode))},
      {PropertiesKeys::LevelName, net::Value(scene.RealSceneName)},
      {PropertiesKeys::CustomSceneName, net::Value(scene.ShowName)},
      {PropertiesKeys::GamePerRounds,
       net::Value(static_cast<std::int32_t>(options.rounds ? RoundStyle::Rounds : RoundStyle::OneMacht))},
      {PropertiesKeys::AutoTeam, net::Value(false)},
      {PropertiesKeys::RoomMaxKills, net::Value(options.maxKills)},
      {PropertiesKeys::RoomFrienlyFire, net::Value(false)},
      {PropertiesKeys::MaxPing, net::Value(1000)},
      {PropertiesKeys::RoomPassworld, net::Value("")},
      {PropertiesKeys::WithBots, net::Value(options.bots)},
  };
  return room;
}

std::string StripMarkup(const std::string& text) {
  std::string plain;
  plain.reserve(text.size());
  bool inTag = false;
  for (char c : text) {
    if (c == '<') inTag = true;
    else if (c == '>' && inTag) inTag = false;
    else if (!inTag) plain += c;
  }
  return plain;
}

KillLine ToKillLine(const KillFeed& line, float time) {
  return {time, StripMarkup(line.Killer), StripMarkup(line.Killed), StripMarkup(line.HowKill), line.GunID, line.HeadShotKill};
}

bool IsSuicide(const KillLine& kill) {
  // Suicides and falls are feed lines without a victim of their own.
  return kill.gunId != kNoticeGunId && (kill.killed.empty() || kill.killer == kill.killed);
}

RoundEnd ReadRoundEnd(net::RoomClient& client, GameMode mode, int round, float time) {
  RoundEnd end;
  end.time = time;
  end.round = round;
  if (const vx_UIReferences* hud = vx_UIReferences::Instance()) end.winnerLine = StripMarkup(hud->FinalWinnerText);
  if (mode != GameMode::FFA) {
    end.team1Score = PlayerProperties::GetRoomScore(client, Team::Delta);
    end.team2Score = PlayerProperties::GetRoomScore(client, Team::Recon);
  }
  return end;
}

MatchSummary ReadMatchScoreboard(net::RoomClient& client, GameMode mode, int32_t leaveOut) {
  MatchSummary summary;
  for (const net::Player* player : client.players()) {
    if (player->actorNumber == leaveOut) continue;
    ScoreLine line;
    line.name = player->nickName;
    line.team = ToString(PlayerProperties::GetPlayerTeam(*player));
    line.kills = PlayerProperties::GetKills(*player);
    line.deaths = PlayerProperties::GetDeaths(*player);
    line.score = PlayerProperties::GetPlayerScore(*player);
    if (const vx_LevelManager* levels = vx_LevelManager::Instance())
      if (const LevelInfo* level = levels->GetPlayerLevelInfo(*player)) line.level = level->Name;
    summary.scoreboard.push_back(line);
  }
  const auto byScore = [](const ScoreLine& a, const ScoreLine& b) { return a.score > b.score; };
  std::stable_sort(summary.scoreboard.begin(), summary.scoreboard.end(), byScore);
  if (const vx_AIMananger* roster = vx_AIMananger::Instance()) {
    const auto firstBot = static_cast<std::ptrdiff_t>(summary.scoreboard.size());
    for (const BotsStats& bot : roster->BotsStatistics) {
      // Free-for-all bots play for no team, as the humans there play for all.
      const Team team = bot.Team == Team::None ? Team::All : bot.Team;
      summary.scoreboard.push_back({bot.Name, ToString(team), bot.Kills, bot.Deaths, bot.Score, true});
    }
    std::stable_sort(summary.scoreboard.begin() + firstBot, summary.scoreboard.end(), byScore);
  }
  if (mode != GameMode::FFA) {
    summary.team1Score = PlayerProperties::GetRoomScore(client, Team::Delta);
    summary.team2Score = PlayerProperties::GetRoomScore(client, Team::Recon);
  }
  return summary;
}

int RunMatch(const MatchOptions& options, MatchObserver& observer, std::string& error) {
  Runner runner(options, observer);
  return runner.Run(error);
}
