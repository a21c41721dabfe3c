/*
 * Runs the local side of a match: it spawns and replaces the local player's body, keeps a list of
 * the other actors, and shares the match state between the clients. The master client alone
 * changes that state, by an RPC that sets GameMatchState on the receivers. While the match waits
 * for players, each team change in the player properties leads to CheckPlayersInMatch, which
 * updates the waiting text, schedules a team balance or, on the master, starts the match. Spawning
 * publishes the team as such a property, so it feeds the same path.
 */
#include "match/game_manager.h"

#include <algorithm>

#include "foundation/event_handler.h"
#include "match/crosshair.h"
#include "match/cursor.h"
#include "match/game_data.h"
#include "match/find_interface.h"
#include "match/game_texts.h"
#include "platform/engine/random.h"
#include "match/player_properties.h"
#include "match/properties_keys.h"
#include "match/room_chat.h"
#include "match/room_menu.h"
#include "match/seat_table.h"
#include "match/round_time.h"
#include "match/spawn_point.h"
#include "match/ui_references.h"
#include "platform/engine/analytics.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/net/network_view.h"
#include "services/utility_helper.h"

namespace {
const engine::CachedFind<vx_GameManager> cachedInstance{true};
// Seconds a waiting match lets an empty team stay empty before it balances the teams.
constexpr float kBalanceDelay = 3.0f;

// Support shares the Assault body.
std::string TemplateFor(PlayerClass playerClass) {
  const vx_GameData& data = vx_GameData::LoadedOrDefaults();
  switch (playerClass) {
    case PlayerClass::Recon: return data.Player1_Recon;
    case PlayerClass::Engineer: return data.Player1_Enginier;
    default: return data.Player1_Assault;
  }
}
}  // namespace

vx_GameManager* vx_GameManager::Instance() { return cachedInstance.get(); }

void vx_GameManager::Awake() {
  LocalActor.isRealPlayer = true;
  LocalActor.isAlive = true;
  // Registered here rather than in Start, so that the handlers exist before Start lets the message
  // queue run.
  RegisterRpcs();
}

void vx_GameManager::RegisterRpcs() {
  net::NetworkView* view = net::NetworkView::Get(*this);
  if (!view) return;
  view->RegisterRpc(kRPCMatchState, *this, &vx_GameManager::RPCMatchState);
  view->RegisterRpc(kRPCSyncGame, *this, &vx_GameManager::RPCSyncGame);
}

void vx_GameManager::Start() {
  if (!isConnected()) return;
  net::Client().SetMessageQueueRunning(true);
  Joined = false;
  SuicideCount = 0;
  // A provisional start; the first SpawnPlayer sets it again, so time spent choosing a team does
  // not count as played.
  StartPlayTime = engine::Time::time();
  if (vx_Crosshair* crosshair = vx_Crosshair::Instance()) crosshair->Show(false);
  if (carCamera) carCamera->SetActive(false);
  if (vx_UIReferences* hud = vx_UIReferences::Instance()) hud->MiniMapVisible = false;
}

void vx_GameManager::OnEnable() {
  vx_NetworkHelper::OnEnable();
  net::Client().AddCallbackTarget(this);
  // The subscriptions are keyed by this object, which is how OnDisable finds and removes them;
  // each one added here needs its counterpart there, or the event would keep calling a disabled
  // manager.
  vx_EventHandler::RemoteActorsChange->Subscribe(
      this, [this](engine::Transform* actor, bool spawning, bool isRealPlayer) { OnRemoteActorChange(actor, spawning, isRealPlayer); });
  vx_EventHandler::OnRoundEnd->Subscribe(this, [this] { OnGameFinish(); });
}

void vx_GameManager::OnDisable() {
  vx_NetworkHelper::OnDisable();
  net::Client().RemoveCallbackTarget(this);
  vx_EventHandler::RemoteActorsChange->Unsubscribe(this);
  vx_EventHandler::OnRoundEnd->Unsubscribe(this);
}

void vx_GameManager::OnApplicationQuit() { net::Client().Disconnect(); }

// ---------------------------------------------------------------- spawning

void vx_GameManager::SpawnPlayer(Team team) {
  // In spectator mode the request is only noted for the menu, and an existing body is left alone.
  vx_RoomMenu* menu = GetComponent<vx_RoomMenu>();
  if (menu && menu->SpectatorMode) {
    menu->WaitForSpectator = true;
    return;
  }
  net::RoomClient& room = net::Client();
  // The old body goes first, so a respawn or a team change never leaves two bodies for one player.
  // After the finish no new one follows, and the room camera takes over.
  if (OurPlayer) net::Destroy(*OurPlayer);
  OurPlayer.reset();
  if (GameFinish) {
    ShowRoomCamera(true);
    return;
  }
  if (const net::Player* local = room.localPlayer())
    room.SetPlayerProperties(local->actorNumber, {{PropertiesKeys::PlayerTeam, net::Value(ToString(team))}});
  // Kept locally as well, since BalanceWaitingTeams compares it with the full team to see whether
  // this client is a candidate to move.
  localPlayerTeam_ = team;
  engine::Analytics::CustomEvent(FormatText("Playing like {0}", {ToString(vx_RoomMenu::PlayerClass.get())}));
  SpawnPlayerModel(team);
  ShowRoomCamera(false);
  vx_UIReferences* hud = vx_UIReferences::Instance();
  if (hud) hud->FinalFade(false, false, 0);
  vx_Cursor::Lock(true);
  // Only the first spawn after Start resets the clock; respawns keep it, so the play time that the
  // result screen rewards includes the time spent dead.
  if (!Joined) StartPlayTime = engine::Time::time();
  Joined = true;
  if (hud) hud->MiniMapVisible = true;
}

void vx_GameManager::SpawnPlayerModel(Team team) {
  std::vector<engine::Handle<engine::Transform>>& points = SpawnList(team);
  // SpawnList returns a reference, so points whose objects are gone are removed from the manager's
  // own list for good, and the index below cannot hit an empty handle.
  std::erase_if(points, [](const auto& p) { return !p; });
  if (points.empty()) {
    engine::Debug::LogError(std::string("No spawn point for team ") + ToString(team));
    return;
  }
  engine::Transform& point = *points[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(points.size())))];
  float space = 0;
  if (auto* marker = point.GetComponent<vx_SpawnPoint>()) space = marker->SpawnSpace;
  engine::Vector3 offset = engine::Random::insideUnitSphere() * space;
  // Replaces the random height, so the body appears 0.55 above the point while x and z still vary:
  // with a SpawnSpace of 3 each lies within 3 units of the point. Without a marker the offset is
  // purely vertical.
  offset.y = 0.55f;
  engine::Vector3 position = point.position() + offset;
  engine::Quaternion rotation = point.rotation();

  net::NetworkView* view = net::Instantiate(TemplateFor(vx_RoomMenu::PlayerClass.get()), position, rotation);
  if (!view) {
    engine::Debug::LogError("The player could not be instantiated");
    return;
  }
  engine::GameObject& body = view->gameObject();
  // OurPlayer and LocalActor are filled before the spawn event is raised, so that a subscriber
  // calling FindActor already gets the new body.
  OurPlayer = engine::Handle<engine::GameObject>(&body);
  LocalActor.Actor = engine::Handle<engine::Transform>(&body.transform());
  LocalActor.ActorView = view->viewId();
  LocalActor.Name = body.name();
  EnterInGamePlay = true;
  vx_EventHandler::PlayerLocalSpawnEvent();
  if (vx_Crosshair* crosshair = vx_Crosshair::Instance()) crosshair->Show(true);
}

// Rebuilds the body for the team now in the player's properties; without a body it does nothing,
// so it cannot bring in a player who has not spawned.
void vx_GameManager::SpawnPlayerIfAlreadyInstanced() {
  if (!OurPlayer) return;
  const net::Player* local = net::Client().localPlayer();
  if (local) SpawnPlayer(PlayerProperties::GetPlayerTeam(*local));
}

void vx_GameManager::DestroyPlayer(bool ActiveCamera) {
  if (OurPlayer) net::Destroy(*OurPlayer);
  OurPlayer.reset();
  ShowRoomCamera(ActiveCamera);
}

void vx_GameManager::ShowRoomCamera(bool show) {
  if (m_RoomCamera) m_RoomCamera->SetActive(show);
}

engine::Camera* vx_GameManager::CameraRendered() const {
  // The handle turns empty when its camera is destroyed, and the main camera then stands in.
  return cameraRender_ ? cameraRender_.get() : engine::Camera::main();
}

void vx_GameManager::SetCameraRendered(engine::Camera* camera) {
  if (!camera) return;
  const engine::Camera* current = cameraRender_.get();
  // A working camera gives way only to a strictly greater depth: at depth 0 it keeps its place
  // against another 0 and loses it to a 1. A missing or disabled one gives way to any candidate.
  if (!current || !current->isActiveAndEnabled() || camera->depth > current->depth)
    cameraRender_ = engine::Handle<engine::Camera>(camera);
}

std::vector<engine::Handle<engine::Transform>>& vx_GameManager::SpawnList(Team team) {
  if (team == Team::Delta) return DeltaSpawnPoint;
  if (team == Team::Recon) return ReconSpawnPoint;
  // Despite its name this list is no union of the other two: RegisterSpawnPoint puts a point into
  // one list only, so a Delta or Recon point is not added here.
  return AllSpawnPoints;
}

void vx_GameManager::RegisterSpawnPoint(engine::Transform& point, Team team) {
  SpawnList(team).emplace_back(&point);
}

engine::Transform* vx_GameManager::GetAnSpawnPoint() {
  if (AllSpawnPoints.empty()) return nullptr;
  // The result can be null even when the list has entries, because this lookup does not drop the
  // handles of destroyed points.
  return AllSpawnPoints[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(AllSpawnPoints.size())))].get();
}

engine::Transform* vx_GameManager::GetAnTeamSpawnPoint(Team team, bool sequencial) {
  std::vector<engine::Handle<engine::Transform>>& points = SpawnList(team);
  if (points.empty()) return nullptr;
  const int count = static_cast<int>(points.size());
  if (!sequencial) return points[static_cast<std::size_t>(engine::Random::Range(0, count))].get();
  // Every team other than Delta shares the Recon cursor.
  int& cursor = team == Team::Delta ? currentDeltaSpawnPoint : currentReconSpawnPoint;
  // The cursor moves before it is used, so from 0 with three points the calls give 1, 2, 0. The
  // remainder also brings it back into range after the list has shrunk: from 4 with three points
  // it becomes 2.
  cursor = (cursor + 1) % count;
  return points[static_cast<std::size_t>(cursor)].get();
}

// ---------------------------------------------------------------- actors

void vx_GameManager::OnRemoteActorChange(engine::Transform* actor, bool spawning, bool isRealPlayer) {
  if (!actor) return;
  const std::string& name = actor->gameObject().name();
  const net::NetworkView* identity = net::NetworkView::Get(*actor);
  // 0 marks an actor without a network view; the FindActor overloads skip such entries.
  const std::int32_t view = identity ? identity->viewId() : 0;
  for (SceneActors& entry : OthersActorsInScene) {
    // Entries are matched by object name, so a respawned actor reuses its entry and gets the new
    // transform and view id. A death only clears isAlive, and an unknown actor that leaves adds
    // nothing.
    if (entry.Name != name) continue;
    if (spawning) {
      entry.Actor = engine::Handle<engine::Transform>(actor);
      entry.ActorView = view;
      entry.isAlive = true;
    } else {
      entry.isAlive = false;
    }
    return;
  }
  if (spawning) OthersActorsInScene.push_back({name, engine::Handle<engine::Transform>(actor), view, isRealPlayer, true});
}

engine::Transform* vx_GameManager::FindActor(std::int32_t ViewID) {
  // The handle is tested as well because an entry outlives its body; isAlive is not consulted.
  for (const SceneActors& entry : OthersActorsInScene)
    if (entry.ActorView != 0 && entry.Actor && entry.ActorView == ViewID) return entry.Actor.get();
  if (OurPlayer && LocalActor.ActorView == ViewID) return &OurPlayer->transform();
  return nullptr;
}

engine::Transform* vx_GameManager::FindActor(const net::Player& player) {
  for (const SceneActors& entry : OthersActorsInScene) {
    if (entry.ActorView == 0 || !entry.Actor) continue;
    // The entry holds only the view's id, so the owner is read from the live view, which may
    // already be gone.
    const net::NetworkView* view = net::NetworkView::Find(entry.ActorView);
    if (view && view->ownerActorNr() == player.actorNumber) return entry.Actor.get();
  }
  if (OurPlayer && player.actorNumber == net::Client().localActorNumber()) return &OurPlayer->transform();
  return nullptr;
}

const SceneActors* vx_GameManager::FindActor(const std::string& actorName) {
  // Unlike the other overloads this one does not test the handle, so Actor may be empty in the
  // result. The pointer leads into the vector and becomes invalid when OnRemoteActorChange adds an
  // entry, so it must not be kept.
  for (const SceneActors& entry : OthersActorsInScene)
    if (entry.ActorView != 0 && entry.Name == actorName) return &entry;
  // Compares the nickname, not LocalActor.Name, which holds the name of the body object.
  if (OurPlayer && LocalName() == actorName) return &LocalActor;
  return nullptr;
}

// ---------------------------------------------------------------- match state

void vx_GameManager::SetGameState(MatchState state) {
  if (!net::Client().isMasterClient()) return;
  // GameMatchState is not set here: the master's own copy changes through RPCMatchState, like
  // everyone else's.
  if (net::NetworkView* view = net::NetworkView::Get(*this)) view->RPC(kRPCMatchState, net::RpcTarget::All, state);
}

void vx_GameManager::RPCMatchState(MatchState state) { GameMatchState = state; }

void vx_GameManager::RPCSyncGame(MatchState state) {
  engine::Debug::Log(std::string("Game sync by master, match state: ") + ToString(state));
  // The state is taken over before the clock is initialised, so that Init runs with the room's
  // current state and not this client's initial one.
  GameMatchState = state;
  if (!net::Client().isMasterClient())
    if (vx_RoundTime* clock = GetComponent<vx_RoundTime>()) clock->Init();
}

bool vx_GameManager::WaitForPlayers(int MinPlayers) {
  net::RoomClient& room = net::Client();
  const int count = static_cast<int>(room.players().size());
  bool tooFew = count < MinPlayers;
  // Enough players are not enough in a two-team mode: with MinPlayers 2 and both players in Delta,
  // the match still waits.
  if (!isOneTeamMode())
    tooFew = tooFew || GetPlayersInTeam(ToString(Team::Delta)).empty() || GetPlayersInTeam(ToString(Team::Recon)).empty();
  if (!tooFew) return false;
  // Set on every client that gets here, since each shows the waiting count itself, while
  // SetGameState acts on the master only.
  WaitingPlayersAmount = MinPlayers;
  SetGameState(MatchState::Waiting);
  return true;
}

void vx_GameManager::ShowWaitingCount() {
  if (vx_UIReferences* hud = vx_UIReferences::Instance()) {
    const int count = static_cast<int>(net::Client().players().size());
    hud->SetWaitingPlayersText(
        FormatText(vx_GameTexts::WaitingPlayers, {std::to_string(count), std::to_string(WaitingPlayersAmount)}), true);
  }
}

void vx_GameManager::CheckPlayersInMatch() {
  vx_RoundTime* clock = GetComponent<vx_RoundTime>();
  // Once the clock runs or the state has moved on, later team changes must not start the match a
  // second time.
  if ((clock && clock->Initialized()) || GameMatchState != MatchState::Waiting) return;
  const int count = static_cast<int>(net::Client().players().size());
  if (count < WaitingPlayersAmount) return ShowWaitingCount();
  if (!isOneTeamMode()) {
    const std::size_t delta = GetPlayersInTeam(ToString(Team::Delta)).size();
    const std::size_t recon = GetPlayersInTeam(ToString(Team::Recon)).size();
    if (delta == 0 || recon == 0) {
      if (vx_UIReferences* hud = vx_UIReferences::Instance()) hud->SetWaitingPlayersText("Waiting for balance team players", true);
      // Several property updates can arrive during the delay; the check keeps a single pending
      // call, so they do not queue further ones.
      if (!IsInvoking("BalanceWaitingTeams")) Invoke("BalanceWaitingTeams", [this] { BalanceWaitingTeams(); }, kBalanceDelay);
      return;
    }
  }
  // Up to here every client keeps its own waiting text current; starting the match is left to the
  // master, so it happens once.
  if (!net::Client().isMasterClient()) return;
  // Starting goes first, so that the clock's first reference moves the match on to Playing.
  SetGameState(MatchState::Starting);
  if (clock) clock->GetTime(true);
  if (net::NetworkView* view = net::NetworkView::Get(*this)) view->RPC(vx_RoundTime::kRpcStartTime, net::RpcTarget::AllBuffered, 3);
}

// Players who choose a team at the same moment all see equal counts and all join Delta, and
// the match would wait for balance for ever. When one team is still empty a few seconds later
// (long enough for every team choice in flight to have arrived), the last of the full team to
// have entered the room (its highest actor number) moves to the empty team; every client
// decides alike from the replicated teams, so exactly one moves.
void vx_GameManager::BalanceWaitingTeams() {
  vx_RoundTime* clock = GetComponent<vx_RoundTime>();
  // Everything is tested again because the match may have started, or the teams changed, during
  // the delay.
  if ((clock && clock->Initialized()) || GameMatchState != MatchState::Waiting || isOneTeamMode()) return;
  const std::vector<const net::Player*> delta = GetPlayersInTeam(ToString(Team::Delta));
  const std::vector<const net::Player*> recon = GetPlayersInTeam(ToString(Team::Recon));
  if (!delta.empty() && !recon.empty()) return;
  // If both teams are empty this picks Recon with no members, and the size test below ends the
  // call.
  const Team full = delta.empty() ? Team::Recon : Team::Delta;
  const std::vector<const net::Player*>& members = delta.empty() ? recon : delta;
  const net::Player* local = net::Client().localPlayer();
  // With a single player in the full team a move would only swap which team is empty, so at least
  // two are required. The client must also have a body in that team.
  if (members.size() < 2 || !local || !OurPlayer || localPlayerTeam_ != full) return;
  // With actors 2, 5 and 7 in Delta, every client picks 7 and only the client of 7 goes on to
  // move.
  const net::Player* last = *std::max_element(members.begin(), members.end(), [](const net::Player* a, const net::Player* b) {
    return a->actorNumber < b->actorNumber;
  });
  if (last != local) return;
  const Team empty = full == Team::Delta ? Team::Recon : Team::Delta;
  engine::Debug::Log(std::string("Moving to ") + ToString(empty) + " so that both teams have a player");
  vx_EventHandler::KillEvent(local->nickName, "",
                             std::string(vx_GameTexts::JoinIn) + PlayerProperties::GetTeamName(empty).value_or(""),
                             ToString(empty), 777, 30);
  // Replaces the body and publishes the new team; the resulting property update leads back to
  // CheckPlayersInMatch, which can then start the match.
  SpawnPlayer(empty);
}

float vx_GameManager::PlayedTime() const { return engine::Time::time() - StartPlayTime; }

// ---------------------------------------------------------------- room events

void vx_GameManager::OnPlayerEnteredRoom(const net::Player& player) {
  engine::Debug::Log("Player connected: " + player.nickName);
  if (!net::Client().isMasterClient()) return;
  // Sent to the newcomer alone, who was not in the room for the earlier state changes and would
  // otherwise keep the initial state.
  if (net::NetworkView* view = net::NetworkView::Get(*this)) view->RPC(kRPCSyncGame, player, GameMatchState);
}

void vx_GameManager::OnPlayerLeftRoom(const net::Player& player) {
  engine::Debug::Log("Player disconnected: " + player.nickName);
  if (vx_SeatTable* vehicles = FindInterface<vx_SeatTable>()) vehicles->CheckAll(player.nickName);
}

void vx_GameManager::OnMasterClientSwitched(const net::Player& player) {
  engine::Debug::Log("The old masterclient left, we have a new masterclient: " + player.nickName);
  if (vx_RoomChat* chat = vx_RoomChat::Instance()) chat->AddLine("We have a new masterclient: " + player.nickName);
}

void vx_GameManager::OnPlayerPropertiesUpdate(const net::Player&, const net::Table& changed) {
  if (!changed.Has(PropertiesKeys::PlayerTeam)) return;
  // A player without a team can only change the number shown, so that case refreshes the text and
  // skips the start check.
  if (changed.Get(PropertiesKeys::PlayerTeam).AsString() != ToString(Team::None)) {
    CheckPlayersInMatch();
  } else if (GameMatchState == MatchState::Waiting) {
    ShowWaitingCount();
  }
}

void vx_GameManager::OnDisconnected(net::DisconnectCause cause) {
  engine::Debug::Log(std::string("Clean up a bit after server quit, cause: ") + net::DisconnectCauseName(cause));
  // Stops message handling before the scene changes; Start turns it on again when a manager comes
  // up with a connection.
  net::Client().SetMessageQueueRunning(false);
  vx_UtilityHelper::LoadLevel(vx_GameData::LoadedOrDefaults().OnDisconnectScene);
}

void vx_GameManager::OnGameFinish() {
  if (vx_UIReferences* hud = vx_UIReferences::Instance()) hud->HideMobileCanvas(true);
}
