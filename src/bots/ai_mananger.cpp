/*
 * Runs the room's bots: their seats, bodies, respawns and score lines. The master client decides
 * all of it and sends each change of a line to the others through SyncBotStat; a newcomer gets the
 * whole table. A bot belongs to the room as long as it has a line in BotsStatistics, and its name
 * is the key for lines and seats. AllBots and AllBotsTransforms hold the live bodies at matching
 * indexes. A death moves the body to SpawningBots, and after a wait SpawnBot builds a new one
 * under the same name.
 */
#include "bots/ai_mananger.h"

#include <algorithm>

#include "bots/ai_shooter_agent.h"
#include "foundation/event_handler.h"
#include "match/game_data.h"
#include "match/game_manager.h"
#include "match/game_texts.h"
#include "match/player_properties.h"
#include "match/properties_keys.h"
#include "match/room_callbacks.h"
#include "match/room_settings.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/routine.h"
#include "platform/engine/scene.h"
#include "platform/engine/transform.h"

namespace {
const engine::CachedFind<vx_AIMananger> cachedInstance{true};

bool isSeatedTeam(Team team) { return team == Team::Delta || team == Team::Recon; }
}  // namespace

vx_AIMananger* vx_AIMananger::Instance() { return cachedInstance.get(); }

void vx_AIMananger::Awake() {
  for (const auto& name : vx_GameTexts::RandomNames) BotsNames.emplace_back(name);
  if (isConnected() && isRoomReady()) {
    net::RoomClient& room = net::Client();
    botsActive_ = room.roomProperties().Get(PropertiesKeys::WithBots).AsBool();
    // This is the size of the room, not a count of bots: Start takes the humans off it or halves
    // it per team.
    NumberOfBots = room.roomMaxPlayers();
  }
  if (net::NetworkView* view = photonView()) {
    view->RegisterRpc(kSyncBotStat, *this, &vx_AIMananger::SyncBotStat);
    view->RegisterRpc(kSyncAllBotsStats, *this, &vx_AIMananger::SyncAllBotsStats);
  }
}

void vx_AIMananger::OnEnable() {
  vx_NetworkHelper::OnEnable();
  vx_RoomCallbacks::PlayerPropertiesUpdate->Subscribe(
      this, [this](const net::Player& player, const net::Table& changed) { OnPlayerPropertiesUpdate(player, changed); });
  vx_RoomCallbacks::PlayerEnteredRoom->Subscribe(this, [this](const net::Player& player) { OnPlayerEnteredRoom(player); });
}

void vx_AIMananger::OnDisable() {
  vx_NetworkHelper::OnDisable();
  // The subscriptions are keyed by `this`, and their lambdas hold it too, so they have to end with
  // the component.
  vx_RoomCallbacks::PlayerPropertiesUpdate->Unsubscribe(this);
  vx_RoomCallbacks::PlayerEnteredRoom->Unsubscribe(this);
}

void vx_AIMananger::Start() {
  GameManager = vx_GameManager::Instance();
  RoomSettings = GetComponent<vx_RoomSettings>();
  if (!RoomSettings) RoomSettings = engine::FindObjectOfType<vx_RoomSettings>(true);
  if (!net::IsMasterClient()) return;
  // Set here so that the first OnSlowUpdate does not treat this client as a new master and rebuild
  // what Start has just made.
  wasMaster_ = true;
  // Has to come before the spawning, because SpawnBot puts each new bot on a seat.
  SetUpSlots();
  if (!botsActive_) return;
  if (isOneTeamMode()) {
    // Bots take only the places the humans already in the room leave free.
    const int humans = static_cast<int>(net::PlayerList().size());
    // With 8 places and 3 humans, i runs from 3 to 7 and five bots spawn.
    for (int i = humans; i < NumberOfBots; ++i) SpawnBot(nullptr, Team::None);
  } else if (NumberOfBots > 1) {
    // Each side is filled with bots whatever the number of humans, and a human who picks a team
    // then replaces one. The halves round down: 7 places give three bots a side.
    for (int i = 0; i < NumberOfBots / 2; ++i) SpawnBot(nullptr, Team::Delta);
    for (int i = 0; i < NumberOfBots / 2; ++i) SpawnBot(nullptr, Team::Recon);
  }
}

void vx_AIMananger::OnSlowUpdate() {
  const bool master = net::IsMasterClient();
  // Comparing with the previous call catches the moment this client becomes master, so TakeOver
  // runs once per change and not at every update.
  if (master && !wasMaster_ && botsActive_) TakeOver();
  wasMaster_ = master;
}

void vx_AIMananger::TakeOver() {
  // Builds the master's state from what every client has: the score lines, the player list and the
  // bodies in the scene. The seats start empty, then bots get theirs by their lines, and players
  // with a team take the first ones still free.
  SetUpSlots();
  for (const BotsStats& line : BotsStatistics) CheckPlayerSlot(line.Name, line.Team);
  for (const net::Player* player : net::PlayerList()) {
    const Team team = GetTeamEnum(player);
    if (!isSeatedTeam(team)) continue;
    for (PlayersSlots& seat : SlotsOf(team)) {
      if (seat.Player.empty() && seat.Bot.empty()) {
        seat.Player = player->nickName;
        break;
      }
    }
  }
  AllBots.clear();
  AllBotsTransforms.clear();
  SpawningBots.clear();
  for (vx_AIShooterAgent* agent : engine::FindObjectsOfType<vx_AIShooterAgent>()) {
    // A body without a score line no longer belongs to the room and is not taken up again.
    if (!FindStat(agent->AIName())) continue;
    if (agent->death) {
      // How long the body has already been dead is not known here, so it waits the full respawn
      // time again.
      SpawningBots.emplace_back(agent);
      ScheduleRespawn();
    } else {
      RegisterLiveBot(*agent);
    }
  }
}

// ---------------------------------------------------------------- seats

void vx_AIMananger::SetUpSlots() {
  Team1PlayersSlots.clear();
  Team2PlayersSlots.clear();
  // Without teams there are no seats, and one place halves to zero. The lists then stay empty, so
  // code that searches them finds nothing.
  if (isOneTeamMode() || NumberOfBots <= 1) return;
  Team1PlayersSlots.resize(static_cast<std::size_t>(NumberOfBots / 2));
  Team2PlayersSlots.resize(static_cast<std::size_t>(NumberOfBots / 2));
}

// Tells whether the bot may play in the team, and claims the first free seat for it when it has
// none yet. Modes without seats accept everyone.
bool vx_AIMananger::CheckPlayerSlot(const std::string& botName, Team team) {
  if (isOneTeamMode() || !isSeatedTeam(team)) return true;
  std::vector<PlayersSlots>& seats = SlotsOf(team);
  // A bot that respawns normally still has its seat; without this test it would claim a second
  // one, or be refused in a full team.
  if (std::any_of(seats.begin(), seats.end(), [&](const PlayersSlots& s) { return s.Bot == botName; })) return true;
  if (!hasSpaceInTeamForBot(team)) return false;
  for (PlayersSlots& seat : seats) {
    if (seat.Player.empty() && seat.Bot.empty()) {
      seat.Bot = botName;
      return true;
    }
  }
  return false;
}

bool vx_AIMananger::hasSpaceInTeam(Team team) const {
  const auto& seats = SlotsOf(team);
  // A seat held by a bot counts as space here, because a player may take it over;
  // hasSpaceInTeamForBot wants it empty of both.
  return std::any_of(seats.begin(), seats.end(), [](const PlayersSlots& s) { return s.Player.empty(); });
}

bool vx_AIMananger::hasSpaceInTeamForBot(Team team) const {
  const auto& seats = SlotsOf(team);
  return std::any_of(seats.begin(), seats.end(), [](const PlayersSlots& s) { return s.Player.empty() && s.Bot.empty(); });
}

void vx_AIMananger::OnPlayerPropertiesUpdate(const net::Player& player, const net::Table& changed) {
  if (!net::IsMasterClient() || !botsActive_ || isOneTeamMode() || !changed.Has(PropertiesKeys::PlayerTeam)) return;
  const std::optional<Team> team = TeamFromName(changed.Get(PropertiesKeys::PlayerTeam).AsString());
  if (!team || !isSeatedTeam(*team)) return;
  std::vector<PlayersSlots>& seats = SlotsOf(*team);
  // The team property may be set again to the same value; a player already seated must not push
  // out a second bot.
  if (std::any_of(seats.begin(), seats.end(), [&](const PlayersSlots& s) { return s.Player == player.nickName; })) return;
  // Takes the first seat without a player, whether or not a bot sits there. DeleteBot ignores the
  // empty name of a vacant one.
  auto seat = std::find_if(seats.begin(), seats.end(), [](const PlayersSlots& s) { return s.Player.empty(); });
  if (seat == seats.end()) return;
  DeleteBot(seat->Bot);
  seat->Player = player.nickName;
  // Cleared last, because DeleteBot works on a reference to this very string.
  seat->Bot.clear();
}

void vx_AIMananger::DeleteBot(const std::string& name) {
  if (name.empty()) return;
  auto line = std::find_if(BotsStatistics.begin(), BotsStatistics.end(), [&](const BotsStats& s) { return s.Name == name; });
  if (line == BotsStatistics.end()) return;
  // Erasing the line is what removes the bot. If it lies dead its body is not in AllBots, and
  // SpawnBot later refuses it because the line is gone.
  BotsStatistics.erase(line);
  SendStat(name, 0, StatCommand::Remove);
  // The body leaves with its seat, so the team never plays one over its size.
  for (std::size_t i = 0; i < AllBots.size(); ++i) {
    vx_AIShooterAgent* bot = AllBots[i].get();
    if (!bot || bot->AIName() != name) continue;
    AllBots.erase(AllBots.begin() + static_cast<std::ptrdiff_t>(i));
    // Both lists must lose the same index, or GetOtherBots would pair a bot with another one's aim
    // point.
    AllBotsTransforms.erase(AllBotsTransforms.begin() + static_cast<std::ptrdiff_t>(i));
    // The actor registry learns that the bot left before its body goes.
    vx_EventHandler::OnRemoteActorChange(&bot->transform(), false, false);
    if (net::NetworkView* view = net::NetworkView::Get(*bot)) net::Destroy(*view);
    break;
  }
}

// ---------------------------------------------------------------- spawning

void vx_AIMananger::SpawnBot(vx_AIShooterAgent* agent, Team team) {
  const vx_GameData* data = vx_GameData::Instance();
  vx_GameManager* manager = GameManager.get();
  if (!data || !manager) return;
  // With an agent this is a respawn, which keeps that bot's name and team and ignores `team`;
  // without one a new bot is made.
  const bool respawn = agent != nullptr;
  const Team botTeam = respawn ? agent->AITeam : team;
  const bool oneTeam = isOneTeamMode();
  // A bot whose line was deleted while it lay dead has left the room.
  if (respawn && !FindStat(agent->AIName())) return;
  if (respawn && !oneTeam) {
    if (!isSeatedTeam(botTeam)) {
      engine::Debug::LogWarning("This bot has not team");
      return;
    }
    if (!CheckPlayerSlot(agent->AIName(), botTeam)) {
      std::erase_if(BotsStatistics, [&](const BotsStats& s) { return s.Name == agent->AIName(); });
      return;
    }
  }
  engine::Transform* point = oneTeam ? manager->GetAnSpawnPoint() : manager->GetAnTeamSpawnPoint(botTeam, true);
  if (!point) point = manager->GetAnSpawnPoint();
  if (!point) {
    engine::Debug::LogError("No spawn point for the bots");
    return;
  }
  std::string name;
  std::size_t nameIndex = 0;
  if (respawn) {
    name = agent->AIName();
  } else {
    if (BotsNames.empty()) {
      engine::Debug::LogWarning("No bot names left");
      return;
    }
    nameIndex = static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(BotsNames.size())));
    name = "BOT " + BotsNames[nameIndex];
  }
  // Team::None, as used in modes without teams, gets the BotTeam1 body.
  const std::string& body = botTeam == Team::Recon ? data->BotTeam2 : data->BotTeam1;
  // The name and the team number are handed over with the creation of the object, both as text.
  const net::Value identity(std::vector<std::string>{name, std::to_string(static_cast<int>(botTeam))});
  net::NetworkView* view = net::InstantiateRoomObject(body, point->position(), point->rotation(), identity);
  vx_AIShooterAgent* bot = view ? view->GetComponent<vx_AIShooterAgent>() : nullptr;
  if (!bot) {
    engine::Debug::LogError("The bot body " + body + " could not be created");
    return;
  }
  bot->SetAIName(name);
  bot->AITeam = botTeam;
  if (respawn) {
    // The new body has a new view id. The message reaches only the other devices, so the master
    // changes its own line below.
    SendStat(name, view->viewId(), StatCommand::NewView);
    if (BotsStats* line = FindStat(name)) {
      line->ViewID = view->viewId();
      bot->BotStat = *line;
    }
  } else {
    // Taken out only once the body exists, so a failed spawn does not use up a name. Since names
    // are keys, two bots must not draw the same one.
    BotsNames.erase(BotsNames.begin() + static_cast<std::ptrdiff_t>(nameIndex));
    BotsStats line;
    line.Name = name;
    line.Team = botTeam;
    line.ViewID = view->viewId();
    BotsStatistics.push_back(line);
    bot->BotStat = line;
    // A respawning bot went through this check before its body was made; a new bot has a name to
    // seat only now.
    CheckPlayerSlot(name, botTeam);
  }
  // Comes after the name, team and score line are set, so that Init finds them in place.
  bot->Init();
  vx_EventHandler::OnRemoteActorChange(&bot->transform(), true, false);
  RegisterLiveBot(*bot);
}

void vx_AIMananger::RegisterLiveBot(vx_AIShooterAgent& agent) {
  AllBots.emplace_back(&agent);
  AllBotsTransforms.emplace_back(agent.AimTarget.get());
}

void vx_AIMananger::OnBotDeath(vx_AIShooterAgent& agent) {
  if (!net::IsMasterClient()) return;
  for (std::size_t i = 0; i < AllBots.size(); ++i) {
    if (AllBots[i].get() != &agent) continue;
    AllBots.erase(AllBots.begin() + static_cast<std::ptrdiff_t>(i));
    AllBotsTransforms.erase(AllBotsTransforms.begin() + static_cast<std::ptrdiff_t>(i));
    break;
  }
  for (auto& bot : AllBots)
    if (bot) bot->CheckTargets();
  // A queue: SpawnPendingBot takes from the front, so the bot that died first comes back first.
  SpawningBots.emplace_back(&agent);
  ScheduleRespawn();
}

void vx_AIMananger::ScheduleRespawn() {
  const float delay = vx_GameData::LoadedOrDefaults().PlayerRespawnTime;
  // The routine outlives this temporary lambda, so its data comes in as parameters, which are kept
  // in the coroutine's frame. Captures would be gone after the first wait.
  StartCoroutine([](vx_AIMananger* self, float wait) -> engine::Routine {
    co_await engine::WaitForSeconds(wait);
    self->SpawnPendingBot();
  }(this, delay));
}

void vx_AIMananger::SpawnPendingBot() {
  // A body that went away meanwhile (its seat was handed over) spawns nothing; the entries
  // behind it still come back.
  while (!SpawningBots.empty() && !SpawningBots.front()) SpawningBots.erase(SpawningBots.begin());
  if (SpawningBots.empty()) return;
  vx_AIShooterAgent* old = SpawningBots.front().get();
  SpawningBots.erase(SpawningBots.begin());
  // The old body has to live until SpawnBot returns, which reads the name and team from it. It is
  // destroyed afterwards even when the spawn was refused.
  SpawnBot(old, Team::None);
  if (net::NetworkView* view = net::NetworkView::Get(*old)) net::Destroy(*view);
}

// ---------------------------------------------------------------- score lines

std::int32_t vx_AIMananger::ScorePerKill() const {
  return vx_GameData::LoadedOrDefaults().ScoreReward.ScorePerKill;
}

BotsStats* vx_AIMananger::FindStat(const std::string& name) {
  auto it = std::find_if(BotsStatistics.begin(), BotsStatistics.end(), [&](const BotsStats& s) { return s.Name == name; });
  return it == BotsStatistics.end() ? nullptr : &*it;
}

void vx_AIMananger::CountKill(BotsStats& line) {
  line.Kills += 1;
  line.Score += ScorePerKill();
}

void vx_AIMananger::SetBotKill(const std::string& killer) {
  BotsStats* line = FindStat(killer);
  if (!line) return;
  CountKill(*line);
  // Copied out while the line is at hand, so nothing after the message and the score check depends
  // on the pointer.
  const Team team = line->Team;
  SendStat(killer, 0, StatCommand::Kill);
  // Done here and not in SyncBotStat, so the team's score is raised by one client and not once per
  // device.
  if (GetGameMode() == GameMode::TDM && isSeatedTeam(team)) PlayerProperties::SetTeamScore(net::Client(), team);
  if (vx_RoomSettings* settings = RoomSettings.get()) settings->CheckScore();
}

void vx_AIMananger::ResetScores() {
  // Each device resets its own lines when its round clock starts the next round, as each
  // player resets his own counters there; the lines, names and bodies stay.
  for (BotsStats& line : BotsStatistics) {
    line.Kills = 0;
    line.Deaths = 0;
    line.Score = 0;
  }
}

void vx_AIMananger::SetBotDeath(const std::string& killed) {
  BotsStats* line = FindStat(killed);
  if (!line) return;
  line->Deaths += 1;
  SendStat(killed, 0, StatCommand::Death);
}

// `value` matters for NewView only, where it is the view id; the other commands pass 0. The
// receivers are the other devices, so the caller changes its own line itself.
void vx_AIMananger::SendStat(const std::string& name, std::int32_t value, StatCommand cmd) {
  if (net::NetworkView* view = photonView())
    view->RPC(kSyncBotStat, net::RpcTarget::Others, name, value, static_cast<std::uint8_t>(cmd));
}

void vx_AIMananger::SyncBotStat(const std::string& botName, std::int32_t value, std::uint8_t cmd) {
  BotsStats* line = FindStat(botName);
  // A device that has no line of this name, such as one still waiting for the table, ignores the
  // change.
  if (!line) return;
  switch (static_cast<StatCommand>(cmd)) {
    case StatCommand::Kill:
      CountKill(*line);
      // Every client checks the limit on its own copy of the lines, as it does for the players.
      if (vx_RoomSettings* settings = RoomSettings.get()) settings->CheckScore();
      return;
    case StatCommand::Death:
      line->Deaths += 1;
      break;
    case StatCommand::Remove:
      std::erase_if(BotsStatistics, [&](const BotsStats& s) { return s.Name == botName; });
      // The erase has made `line` invalid, so this case must not reach the code below the switch.
      return;
    case StatCommand::NewView:
      line->ViewID = value;
      break;
    default:
      engine::Debug::LogWarning("Unknown bot stat command " + std::to_string(cmd));
      return;
  }
  // Death and NewView get here. Listeners receive a copy, which stays good even if one of them
  // changes BotsStatistics.
  const BotsStats changed = *line;
  OnBotStatUpdate->Raise(changed);
}

void vx_AIMananger::OnPlayerEnteredRoom(const net::Player& player) {
  if (!net::IsMasterClient() || player.isLocal) return;
  // Without seats a newcomer takes a bot's place, so the room never holds more than its size.
  if (botsActive_ && isOneTeamMode() && !BotsStatistics.empty() &&
      static_cast<int>(net::PlayerList().size() + BotsStatistics.size()) > NumberOfBots)
    DeleteBot(BotsStatistics.back().Name);
  // The newcomer needs the whole table, because SyncBotStat only changes lines that are already
  // there.
  if (net::NetworkView* view = photonView()) view->RPC(kSyncAllBotsStats, player, BuildBotsTable(BotsStatistics));
}

void vx_AIMananger::SyncAllBotsStats(const std::string& stats) {
  // Replaces the local lines instead of merging, so whatever stood here before is dropped.
  BotsStatistics = ParseBotsTable(stats);
  engine::Debug::Log("Received bot info count: " + std::to_string(BotsStatistics.size()));
  const std::vector<BotsStats> received = BotsStatistics;
  OnMaterStatsReceived->Raise(received);
  // Set after the event, so listeners to the first table still see it as false.
  hasMasterInfo = true;
}

// ---------------------------------------------------------------- queries

const BotsStats* vx_AIMananger::BestBot() const {
  if (BotsStatistics.empty()) return nullptr;
  const BotsStats* best = &BotsStatistics.front();
  std::int32_t most = 0;
  for (const BotsStats& line : BotsStatistics) {
    // Strictly more, so the earlier line wins a tie: kills of 3, 5, 5 give the second line, and
    // all zeros give the first.
    if (line.Kills > most) {
      most = line.Kills;
      best = &line;
    }
  }
  return best;
}

vx_BotScoreLine vx_AIMananger::GetBotWithMoreKills() const {
  const BotsStats* best = BestBot();
  if (!best) return {};
  return {best->Name, best->Kills};
}

// Searches the live bodies only: a bot that has died is off the list, and its view id gives null.
vx_AIShooterAgent* vx_AIMananger::GetBot(std::int32_t viewID) const {
  for (const auto& bot : AllBots) {
    if (!bot) continue;
    const net::NetworkView* view = net::NetworkView::Get(*bot);
    if (view && view->viewId() == viewID) return bot.get();
  }
  return nullptr;
}

std::vector<engine::Transform*> vx_AIMananger::GetOtherBots(const engine::Transform& bot, Team team) {
  std::vector<engine::Transform*> targets;
  const bool oneTeam = isOneTeamMode();
  for (std::size_t i = 0; i < AllBots.size(); ++i) {
    const vx_AIShooterAgent* other = AllBots[i].get();
    engine::Transform* aim = AllBotsTransforms[i].get();
    if (!other || !aim || &other->transform() == &bot) continue;
    if (other->gameObject().name().find("die") != std::string::npos) continue;
    // With teams, the asking bot's own side and bots without a team are no targets; without teams
    // every other live bot is one.
    if (!oneTeam && (other->AITeam == team || other->AITeam == Team::None)) continue;
    targets.push_back(aim);
  }
  return targets;
}
