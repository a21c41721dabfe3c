/*
 * Plays a recording by running a spectator device against a transport that serves the recorded
 * messages. Run goes through ReadFile, Prepare (catalogue, map, scene, transport), Join (connect,
 * enter the room, load the scene) and Play, in that order since each relies on what came before.
 * Play advances the device frame by frame and after each step reads the game's state to report
 * joins, kills, round ends, samples and the scoreboard to the observer. The times reported are
 * seconds into the room, taken from the transport's server time and not from the simulation clock.
 */
#include "app/replay_runner.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <thread>

#include "app/scenes/match_scene.h"
#include "app/simulation_clock.h"
#include "bots/ai_health.h"
#include "bots/ai_mananger.h"
#include "bots/ai_shooter_agent.h"
#include "bots/ai_weapon.h"
#include "combat/kill_feed.h"
#include "combat/network_gun.h"
#include "combat/player_damage_manager.h"
#include "combat/player_sync.h"
#include "match/bot_roster.h"
#include "match/find_interface.h"
#include "match/game_data.h"
#include "match/game_manager.h"
#include "match/player_properties.h"
#include "match/properties_keys.h"
#include "match/round_time.h"
#include "platform/engine/device.h"
#include "platform/engine/scene.h"
#include "platform/map/map_loader.h"
#include "platform/net/network_client.h"
#include "platform/net/network_view.h"
#include "platform/net/room_tables.h"
#include "recording/replay_transport.h"

namespace {

constexpr float kFrame = SimulationClock::kFrame;
// Seconds the scoreboard is read after a round ends, as a match reads it.
constexpr float kSettleSeconds = 2.0f;
constexpr int32_t kSpectator = recording::ReplayTransport::kSpectatorActor;
constexpr float kStartCallWait = 4.0f;

// The fallback also stands in for a property of another type, so AsInt is not called on a value
// that is no Int.
int IntProperty(const net::Table& props, const char* key, int fallback) {
  return props.Has(key) && props.Get(key).is(net::ValueType::Int) ? props.Get(key).AsInt() : fallback;
}
std::string StringProperty(const net::Table& props, const char* key) {
  return props.Has(key) && props.Get(key).is(net::ValueType::String) ? props.Get(key).AsString() : std::string();
}

class Replayer {
 public:
  Replayer(const ReplayOptions& options, ReplayObserver& observer)
      : options_(options), observer_(observer), clock_(false) {}

  int Run(std::string& error) {
    auto loaded = recording::ReadFile(options_.file);
    if (!loaded) {
      error = loaded.error();
      return 1;
    }
    recording_ = std::move(*loaded);
    if (!recording_.notice.empty()) observer_.OnNotice(recording_.notice);
    if (!Prepare(error) || !Join(error)) return 1;
    Play();
    return 0;
  }

 private:
  bool Prepare(std::string& error) {
    engine::DeviceOptions device;
    device.name = "Spectator";
    device_ = std::make_unique<engine::Device>(device);
    device_->log().SetEchoLevel(options_.logLevel);
    engine::DeviceScope scope(*device_);
    const vx_GameData* data = vx_GameData::Instance();
    if (!data) {
      error = "the game catalogue (GameData.json) cannot be read";
      return false;
    }
    const net::RoomState room = net::ReadRoomState(recording_.header.settings);
    props_ = room.props;
    // The header's map wins; the room property is read when the header has none.
    const std::string map = recording_.header.map.empty() ? StringProperty(props_, PropertiesKeys::LevelName) : recording_.header.map;
    const SceneInfo* scene = FindCatalogueScene(*data, map);
    if (!scene) {
      error = "the recording's map \"" + map + "\" is not one of this build's (maps: " + JoinedMapNames(*data) + ")";
      return false;
    }
    scene_ = *scene;
    auto mapData = map::LoadMapFile(map::MapPath(scene_.RealSceneName));
    if (!mapData) {
      error = "the map " + scene_.RealSceneName + " cannot be read: " + mapData.error().text();
      return false;
    }
    // A missing or unknown mode name is treated as TDM.
    mode_ = GameModeFromName(StringProperty(props_, PropertiesKeys::RoomGameMode)).value_or(GameMode::TDM);
    // Has to come before the scene is registered, as that call moves the map data away.
    observer_.OnMap(*mapData);
    RegisterMatchScene(device_->scenes(), scene_.RealSceneName, std::move(*mapData));
    if (!data->OnDisconnectScene.empty() && !device_->scenes().HasScene(data->OnDisconnectScene))
      device_->scenes().RegisterScene(data->OnDisconnectScene, [](engine::Scene&) {});
    // The transport is made when the client asks for one, so transport_ stays null until then and
    // Elapsed gives 0. It reads clock_ through this object, so the Replayer must stay in place for
    // as long as the device uses the transport.
    device_->System<net::NetworkClient>().UseTransport([this] {
      auto transport = std::make_unique<recording::ReplayTransport>(recording_, [this] { return clock_.now(); });
      transport_ = transport.get();
      return transport;
    });
    room_ = room;
    return true;
  }

  void ReportRoom(const net::RoomState& room) {
    RoomSummary summary;
    summary.name = recording_.header.roomName;
    summary.map = scene_.ShowName;
    summary.scene = scene_.RealSceneName;
    summary.mode = ToString(mode_);
    summary.roundSeconds = IntProperty(props_, PropertiesKeys::TimeRoom, 0);
    summary.maxKills = IntProperty(props_, PropertiesKeys::RoomMaxKills, 0);
    // maxPlayers is the room's capacity; how many people came is counted from the records for
    // humans.
    summary.players = room.maxPlayers;
    summary.humans = RecordedPlayers();
    summary.bots = props_.Has(PropertiesKeys::WithBots) && props_.Get(PropertiesKeys::WithBots).is(net::ValueType::Bool) &&
                   props_.Get(PropertiesKeys::WithBots).AsBool();
    summary.rounds = IntProperty(props_, PropertiesKeys::GamePerRounds, 0) == static_cast<int>(RoundStyle::Rounds);
    summary.botsAvailable = On([] { return FindInterface<vx_BotRoster>() != nullptr; });
    observer_.OnRoom(summary);
  }

  bool Join(std::string& error) {
    net::RoomClient& client = Client();
    On([&] {
      client.SetNickName("Spectator");
      client.ConnectToRegion("eu", recording_.header.gameVersion, "spectator");
    });
    if (!Until([&] { return client.state() == net::ClientState::ConnectedToMaster; })) {
      error = "the spectator could not connect to the recording";
      return false;
    }
    On([&] { client.JoinRoom(recording_.header.roomName); });
    if (!Until([&] { return client.inRoom(); })) {
      error = "the spectator could not join the recorded room";
      return false;
    }
    On([&] {
      client.SetMessageQueueRunning(false);  // held back until the scene has loaded, as the lobby does
      device_->scenes().LoadScene(scene_.RealSceneName);
    });
    ReportRoom(room_);
    return true;
  }

  // One pass steps the device once, then reads what came of it. Without --at the method ends by
  // sending OnSummary; with --at it ends by sending OnMoment and no summary.
  void Play() {
    bool wasFinished = false;
    int rounds = 0;
    float settleAt = -1;
    bool haveSummary = false;
    float endAt = -1;
    while (true) {
      Step();
      const float now = Elapsed();
      Observe(now);
      StandInForMaster(now);
      // Observe has already run for this frame, so a kill is sampled in the frame it shows up.
      // Such an extra sample leaves the schedule alone: at every 0.25 s with the next due at
      // 10.25, a kill at 10.10 gives a sample then, and the regular one still follows at 10.25.
      if (options_.sampleEvery > 0 && (now >= nextSample_ || killSeen_)) {
        observer_.OnSample(ReadMoment(now));
        if (now >= nextSample_) nextSample_ = now + static_cast<float>(options_.sampleEvery);
        killSeen_ = false;
      }
      const bool finished = On([] { return vx_RoundTime::RoundIsOver(); });
      // Acts on the change from false to true, so a round that stays over for many frames is
      // counted once.
      if (finished && !wasFinished) {
        ++rounds;
        On([&] { observer_.OnRoundEnd(ReadRoundEnd(Client(), mode_, rounds, now)); });
        settleAt = now + kSettleSeconds;
      }
      wasFinished = finished;
      if (settleAt >= 0 && now >= settleAt) {
        // For a round that ends at 300 s this is read in the first frame at or after 302. A later
        // round's reading replaces it.
        summary_ = On([&] { return ReadMatchScoreboard(Client(), mode_, kSpectator); });
        haveSummary = true;
        settleAt = -1;
      }
      if (options_.at && now >= *options_.at) {
        observer_.OnMoment(ReadMoment(now));
        return;
      }
      // The recording played out: what arrived last settles, then the scoreboard is final.
      if (endAt < 0 && transport_ && transport_->Finished()) endAt = now + kSettleSeconds;
      // A pending round reading holds the loop open: if the recording finishes at 301 s, endAt is
      // 303, but a round ending at 302.5 keeps the loop going until 304.5. The server time has to
      // run on past the last record for either moment to be reached.
      if (endAt >= 0 && now >= endAt && settleAt < 0) break;
    }
    if (options_.at) {
      // Past the end of the recording: its last moment, said as such.
      observer_.OnNotice("the recording ends at " + recording::FormatTime(Elapsed()) + ", before --at " +
                         recording::FormatTime(*options_.at) + "; this is its last moment");
      observer_.OnMoment(ReadMoment(Elapsed()));
      return;
    }
    // No round reading was taken, as when a recording stops in mid-round, so the board is read as
    // it stands now.
    if (!haveSummary) summary_ = On([&] { return ReadMatchScoreboard(Client(), mode_, kSpectator); });
    // The board may date from the last round's end, so its time is set to the recording's full
    // length and its suicides to the count kept over the whole replay.
    summary_.time = static_cast<float>(recording_.Elapsed(recording_.endTime));
    summary_.suicides = suicides_;
    summary_.spectator = true;
    observer_.OnSummary(summary_);
  }

  // Announces each actor number once and reads the kill feed from feedSeen_ on, which relies on
  // History being appended to and not shortened. Several kills in one frame are reported one by
  // one, with the same time. OnProgress follows about once a second, with no scores.
  void Observe(float now) {
    On([&] {
      for (const net::Player* player : Client().players()) {
        if (player->actorNumber == kSpectator ||
            std::find(joined_.begin(), joined_.end(), player->actorNumber) != joined_.end())
          continue;
        joined_.push_back(player->actorNumber);
        observer_.OnJoin(now, player->nickName);
      }
      if (const vx_KillFeed* feed = vx_KillFeed::Instance()) {
        for (; feedSeen_ < feed->History.size(); ++feedSeen_) {
          const KillLine kill = ToKillLine(feed->History[feedSeen_], now);
          if (IsSuicide(kill)) ++suicides_;
          observer_.OnKill(kill);
          killSeen_ = true;
        }
      }
      if (now >= nextProgress_) {
        nextProgress_ = now + 1.0f;
        observer_.OnProgress(now, "");
      }
    });
  }

  // What the master client tells a newcomer and nothing else (and so no recording) holds: the
  // match state, when the room's round clock runs and no start call came (a room of one
  // human), and the bots' score lines, which a newcomer is sent as a list.
  void StandInForMaster(float now) {
    On([&] {
      net::RoomClient& client = Client();
      vx_RoundTime* clock = vx_RoundTime::Instance();
      // roundClockSeen_ marks the first frame that has the start time in the room properties while
      // the clock is uninitialized. If that was at 1 s and the clock is still uninitialized after
      // 5 s, the sync call is made, and made again each frame until the clock is initialized.
      if (clock && !clock->Initialized() && client.roomProperties().Has(vx_RoundTime::StartTimeKey)) {
        if (roundClockSeen_ < 0) roundClockSeen_ = now;
        // A start call waits 3 s; past that none is coming.
        if (now - roundClockSeen_ > kStartCallWait) {
          // Invokes the RPC directly on this device's match object, naming the recorded master as
          // sender, so the call looks like one the master made.
          if (net::NetworkObject* match = client.FindObject(MatchSceneIds::MatchObject)) {
            const net::Value state(static_cast<int32_t>(MatchState::Playing));
            match->Invoke(vx_GameManager::kRPCSyncGame.name(), std::span<const net::Value>(&state, 1),
                          net::MessageInfo{room_.master, client.FindPlayer(room_.master), client.ServerTime(),
                                           MatchSceneIds::MatchObject});
          }
        }
      }
      if (vx_AIMananger* roster = vx_AIMananger::Instance()) {
        // The empty name is tested first and so does not enter botLines_: a bot whose name has not
        // arrived yet is looked at again in the next frame.
        for (vx_AIShooterAgent* bot : engine::FindObjectsOfType<vx_AIShooterAgent>()) {
          // Once per name: a line the master removed (a bot that gave its seat to a newcomer)
          // stays removed while the body lingers.
          if (bot->AIName().empty() || !botLines_.insert(bot->AIName()).second || roster->FindStat(bot->AIName())) continue;
          BotsStats line;
          line.Name = bot->AIName();
          line.Team = bot->AITeam;
          if (const net::NetworkView* view = bot->GetComponent<net::NetworkView>()) line.ViewID = view->viewId();
          roster->BotsStatistics.push_back(line);
        }
      }
    });
  }

  // The humans who entered the room over the recording.
  int RecordedPlayers() const {
    std::vector<int32_t> actors;
    std::vector<net::Message> decoded;
    for (const recording::Record& record : recording_.records) {
      // Comparing the op byte first avoids decoding records of other kinds. The decoded message is
      // checked again, and a packet that fails to decode or holds more than one message is
      // skipped.
      if (record.message.size() < 6 || record.message[5] != static_cast<uint8_t>(net::Op::PlayerEntered)) continue;
      decoded.clear();
      if (!net::DecodePacket(record.message, net::WireLimits{}, decoded) || decoded.size() != 1 ||
          decoded[0].op != net::Op::PlayerEntered)
        continue;
      const net::Player player = net::ReadPlayer(net::msg::PlayerEntered::Read(decoded[0]).player);
      if (std::find(actors.begin(), actors.end(), player.actorNumber) == actors.end()) actors.push_back(player.actorNumber);
    }
    return static_cast<int>(actors.size());
  }

  ReplayMoment ReadMoment(float now) {
    ReplayMoment moment;
    moment.time = now;
    On([&] {
      moment.scoreboard = ReadMatchScoreboard(Client(), mode_, kSpectator);
      moment.scoreboard.time = now;
      moment.scoreboard.spectator = true;
      const vx_GameData* data = vx_GameData::Instance();
      for (vx_PlayerSync* sync : engine::FindObjectsOfType<vx_PlayerSync>()) {
        const net::NetworkView* view = sync->GetComponent<net::NetworkView>();
        const net::NetworkObject* object = view ? view->networkObject() : nullptr;
        const net::Player* owner = object ? object->owner() : nullptr;
        // Without an owner there is no name or team to report, and the spectator is no player of
        // the match.
        if (!owner || owner->actorNumber == kSpectator) continue;
        PlayerMoment p;
        p.name = owner->nickName;
        p.team = ToString(PlayerProperties::GetPlayerTeam(*owner));
        p.position = sync->transform().position();
        if (const vx_PlayerDamageManager* damage = sync->GetComponent<vx_PlayerDamageManager>()) {
          p.health = damage->health;
          p.alive = !damage->dead;
        }
        // A copy shows the weapon its owner streams.
        if (const vx_NetworkGun* gun = sync->ShownGun()) {
          if (const vx_GunInfo* info = gun->Info()) p.weapon = info->Name;
        }
        moment.players.push_back(p);
      }
      for (vx_AIShooterAgent* bot : engine::FindObjectsOfType<vx_AIShooterAgent>()) {
        PlayerMoment p;
        p.name = bot->AIName();
        p.team = ToString(bot->AITeam == Team::None ? Team::All : bot->AITeam);
        p.position = bot->transform().position();
        if (const vx_AIHealth* health = bot->GetComponent<vx_AIHealth>()) {
          p.health = health->Health;
          p.alive = !health->dead;
        }
        if (const vx_AIWeapon* weapon = bot->GetComponentInChildren<vx_AIWeapon>(); weapon && data)
          p.weapon = data->GetWeapon(weapon->GunID).Name;
        moment.players.push_back(p);
      }
      // Sorted by name so that the list does not depend on the order in which the objects were
      // found, with humans and bots mixed.
      std::sort(moment.players.begin(), moment.players.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    });
    return moment;
  }

  // ---- helpers
  float Elapsed() const {
    return transport_ ? static_cast<float>(recording_.Elapsed(transport_->ServerTime())) : 0.0f;
  }
  net::RoomClient& Client() { return device_->System<net::NetworkClient>().client(); }
  void Step() {
    clock_.Tick();
    // --speed X: the wall clock holds the simulation to X times its pace.
    if (options_.speed > 0) {
      if (!wallStart_) wallStart_ = std::chrono::steady_clock::now();
      // Each step is held to a time counted from the first one, so after a slow frame the next
      // ones do not wait until the lag is made up. At speed 2, simulated second 10 is due 5 s
      // after the start. The frames spent joining are paced too.
      std::this_thread::sleep_until(*wallStart_ + std::chrono::duration<double>(clock_.now() / options_.speed));
    }
    engine::DeviceScope scope(*device_);
    device_->Step(kFrame);
  }
  bool Until(const std::function<bool()>& condition, float seconds = 10) {
    // The condition is tested before each step and once more after the last, so one met by the
    // final step still counts. The limit is in simulated seconds.
    for (float waited = 0; waited < seconds; waited += kFrame) {
      if (On(condition)) return true;
      Step();
    }
    return On(condition);
  }
  template <class F>
  std::invoke_result_t<F> On(F&& f) {
    // Calls made in f, such as Instance() and FindObjectsOfType, are given no device and so need
    // this one to be current.
    engine::DeviceScope scope(*device_);
    return f();
  }

  const ReplayOptions& options_;
  ReplayObserver& observer_;
  SimulationClock clock_;
  std::optional<std::chrono::steady_clock::time_point> wallStart_;
  recording::Recording recording_;
  // Declared after clock_ and recording_ and so destroyed before them, as its transport reads the
  // clock.
  std::unique_ptr<engine::Device> device_;
  recording::ReplayTransport* transport_ = nullptr;  // owned by the device's room client
  SceneInfo scene_;
  GameMode mode_ = GameMode::TDM;
  net::Table props_;
  net::RoomState room_;
  std::set<std::string> botLines_;  // bots whose line the stand-in has seen to
  float roundClockSeen_ = -1;  // when the room's round clock reference first arrived
  std::vector<int32_t> joined_;
  std::size_t feedSeen_ = 0;
  int suicides_ = 0;
  float nextProgress_ = 0;
  float nextSample_ = 0;
  bool killSeen_ = false;
  MatchSummary summary_;
};

}  // namespace

int RunReplay(const ReplayOptions& options, ReplayObserver& observer, std::string& error) {
  Replayer replayer(options, observer);
  return replayer.Run(error);
}
