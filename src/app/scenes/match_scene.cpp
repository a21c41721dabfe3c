#include "app/scenes/match_scene.h"

#include "app/templates/player_template.h"
#include "match/afk.h"
#include "match/crosshair.h"
#include "match/flag_info.h"
#include "match/flag_trigger.h"
#include "match/game_manager.h"
#include "match/match_types.h"
#include "match/ping_check.h"
#include "match/room_callbacks.h"
#include "match/room_menu.h"
#include "match/room_settings.h"
#include "match/round_time.h"
#include "match/spawn_point.h"
#include "match/ui_references.h"
#include "platform/engine/camera.h"
#include "platform/engine/transform.h"
#include "platform/net/network_view.h"

namespace {
Team TeamNamed(const std::string& name) { return TeamFromName(name).value_or(Team::All); }

void AddSpawnPoint(engine::Scene& scene, const map::SpawnPoint& point, Team team) {
  engine::GameObject& object = scene.CreateGameObject(std::string("SpawnPoint ") + ToString(team));
  object.transform().SetPositionAndRotation(point.pose.position, point.pose.quaternion());
  object.AddComponent<vx_SpawnPoint>(team, point.scatterRadius);
}

void AddFlag(engine::Scene& scene, const map::Flag& placement) {
  const Team team = TeamNamed(placement.team);
  const char* tag = team == Team::Recon ? FlagTrigger::Team2Tag : FlagTrigger::Team1Tag;
  engine::GameObject& flag = scene.CreateGameObject(std::string("Flag ") + ToString(team));
  flag.SetTag(tag);
  flag.transform().SetPositionAndRotation(placement.pose.position, placement.pose.quaternion());
  flag.AddComponent<net::NetworkView>().SetSceneViewId(team == Team::Recon ? MatchSceneIds::ReconFlag : MatchSceneIds::DeltaFlag);
  flag.AddComponent<vx_FlagInfo>().Team = team;

  engine::GameObject& zone = scene.CreateGameObject(std::string("CaptureZone ") + ToString(team));
  zone.SetTag(tag);
  zone.transform().SetPositionAndRotation(placement.captureZone.pose.position, placement.captureZone.pose.quaternion());
  zone.AddComponent<FlagTrigger>();
}
}  // namespace

void BuildMatchScene(engine::Scene& scene, const map::MapData& map) {
  engine::BuildScope build(scene);

  engine::GameObject& hud = scene.CreateGameObject("HUD");
  hud.AddComponent<vx_UIReferences>();
  hud.AddComponent<vx_Crosshair>();
  hud.AddComponent<vx_PingCheck>();
  hud.AddComponent<vx_AFK>();

  engine::GameObject& camera = scene.CreateGameObject("RoomCamera");
  camera.AddComponent<engine::Camera>();

  // The order of the match object's components is the order of their start-up: the room
  // settings copy the room's choices into the menu and the clock before those start.
  engine::GameObject& match = scene.CreateGameObject("MatchObject");
  match.AddComponent<net::NetworkView>().SetSceneViewId(MatchSceneIds::MatchObject);
  match.AddComponent<vx_RoomCallbacks>();
  vx_GameManager& manager = match.AddComponent<vx_GameManager>();
  manager.m_RoomCamera = engine::Handle<engine::GameObject>(&camera);
  match.AddComponent<vx_RoomSettings>();
  match.AddComponent<vx_RoomMenu>();
  match.AddComponent<vx_RoundTime>();

  for (const map::SpawnPoint& point : map.neutralSpawns) AddSpawnPoint(scene, point, Team::All);
  for (const map::TeamSpawns& spawns : map.teamSpawns)
    for (const map::SpawnPoint& point : spawns.points) AddSpawnPoint(scene, point, TeamNamed(spawns.team));
  for (const map::Flag& flag : map.flags) AddFlag(scene, flag);
}

void RegisterMatchScene(engine::SceneManager& scenes, const std::string& sceneName, map::MapData map) {
  RegisterPlayerTemplates();
  scenes.RegisterScene(sceneName, [map = std::move(map)](engine::Scene& scene) { BuildMatchScene(scene, map); });
}
