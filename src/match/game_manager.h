// The match manager: match state and its synchronisation from the master client, spawning
// the local player, the registry of actors in the scene, and the reactions to players
// entering and leaving, to the connection dropping and to the end of a round.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "match/match_types.h"
#include "match/network_helper.h"
#include "match/scene_actors.h"
#include "platform/engine/camera.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/net/room_client.h"
#include "platform/net/rpc.h"

class vx_GameManager : public vx_NetworkHelper, private net::RoomCallbacks {
 public:
  // RPCs on the match object.
  static constexpr net::Rpc<MatchState> kRPCMatchState{"RPCMatchState"};
  static constexpr net::Rpc<MatchState> kRPCSyncGame{"RPCSyncGame"};

  static vx_GameManager* Instance();

  // Process-wide (per device) statics. m_view (the local player's object) and isAlive (he
  // lives) are written only by the local player's damage component; everything else reads them.
  static inline engine::DeviceLocal<std::int32_t> m_view{-1};
  static inline engine::DeviceLocal<bool> isAlive{false};
  static inline engine::DeviceLocal<int> SuicideCount{0};
  static inline engine::DeviceLocal<bool> Joined{false};

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnApplicationQuit() override;

  void SpawnPlayer(Team team);
  void SpawnPlayerIfAlreadyInstanced();
  void DestroyPlayer(bool ActiveCamera);
  void RegisterSpawnPoint(engine::Transform& point, Team team);
  engine::Transform* GetAnSpawnPoint();
  engine::Transform* GetAnTeamSpawnPoint(Team team, bool sequencial);

  engine::Transform* FindActor(std::int32_t ViewID);
  engine::Transform* FindActor(const net::Player& player);
  const SceneActors* FindActor(const std::string& actorName);

  // Master client only: "RPCMatchState"(state) to every player, the sender included.
  void SetGameState(MatchState state);
  bool WaitForPlayers(int MinPlayers);
  void CheckPlayersInMatch();

  float PlayedTime() const;
  Team LocalPlayerTeam() const { return localPlayerTeam_; }
  bool isEnterinGamePlay() const { return EnterInGamePlay; }
  void ShowRoomCamera(bool show);
  // The camera that renders the player's view: the one set, else the engine's main camera.
  engine::Camera* CameraRendered() const;
  // Taken when none is set, the set one is not active and enabled, or `camera` is deeper.
  void SetCameraRendered(engine::Camera* camera);

  engine::Handle<engine::GameObject> OurPlayer;
  engine::Handle<engine::GameObject> m_RoomCamera;
  engine::Handle<engine::GameObject> carCamera;
  std::vector<engine::Handle<engine::Transform>> AllSpawnPoints, ReconSpawnPoint, DeltaSpawnPoint;
  int currentReconSpawnPoint = 0;
  int currentDeltaSpawnPoint = 0;
  bool EnterInGamePlay = false;
  bool GameFinish = false;
  std::vector<SceneActors> OthersActorsInScene;
  SceneActors LocalActor;
  MatchState GameMatchState = MatchState::Starting;
  int WaitingPlayersAmount = 0;
  float StartPlayTime = 0;
  int Headshots = 0;

 private:
  void RegisterRpcs();
  void RPCMatchState(MatchState state);
  void RPCSyncGame(MatchState state);
  void OnRemoteActorChange(engine::Transform* actor, bool spawning, bool isRealPlayer);
  void OnGameFinish();
  void ShowWaitingCount();
  void BalanceWaitingTeams();
  void SpawnPlayerModel(Team team);
  std::vector<engine::Handle<engine::Transform>>& SpawnList(Team team);

  // Room client callbacks.
  void OnPlayerEnteredRoom(const net::Player& player) override;
  void OnPlayerLeftRoom(const net::Player& player) override;
  void OnMasterClientSwitched(const net::Player& player) override;
  void OnPlayerPropertiesUpdate(const net::Player& player, const net::Table& changed) override;
  void OnDisconnected(net::DisconnectCause cause) override;

  Team localPlayerTeam_ = Team::None;
  engine::Handle<engine::Camera> cameraRender_;
};
