/*
 * Turns parsed map data into a playable match scene and registers one such scene per catalogue
 * map. RegisterMatchScenes reads every map file up front and RegisterMatchScene stores the parsed
 * map in the scene's builder, so loading a scene later runs BuildMatchScene without touching the
 * file. The build goes from the update dispatcher and the static world to the HUD, the camera and
 * the match object, and ends with what the map places: spawns, flags, combat objects and vehicles.
 * Later steps take references to earlier objects, so the order matters.
 */
#include "app/scenes/match_scene.h"

#include "app/templates/bot_template.h"
#include "app/templates/combat_items.h"
#include "app/templates/player_template.h"
#include "combat/class_selector.h"
#include "combat/hit_marker.h"
#include "combat/kill_feed.h"
#include "combat/kill_notifier.h"
#include "foundation/update_manager.h"
#include "match/afk.h"
#include "match/crosshair.h"
#include "match/flag_info.h"
#include "match/flag_trigger.h"
#include "match/game_data.h"
#include "match/game_finish.h"
#include "match/game_manager.h"
#include "match/kick_votation.h"
#include "match/kick_votation_ui.h"
#include "match/match_types.h"
#include "match/network_game.h"
#include "match/ping_check.h"
#include "match/properties_keys.h"
#include "match/room_callbacks.h"
#include "match/room_chat.h"
#include "match/room_menu.h"
#include "match/room_settings.h"
#include "match/round_time.h"
#include "match/spawn_point.h"
#include "match/ui_references.h"
#include "platform/engine/camera.h"
#include "platform/engine/log.h"
#include "platform/engine/transform.h"
#include "platform/map/map_loader.h"
#include "platform/net/network_view.h"
#include "platform/physics/collider.h"
#include "platform/physics/layers.h"
#include "vehicles/map_vehicles.h"
#include "vehicles/vehicle_scene.h"

namespace {
// The volume a player touches to take a flag: the pole and a little room around it.
constexpr engine::Vector3 kFlagTouchSize{1.2f, 2.4f, 1.2f};

// An unknown team name becomes Team::All, so a spawn group with a misspelt team turns into neutral
// spawns.
Team TeamNamed(const std::string& name) { return TeamFromName(name).value_or(Team::All); }

void AddSpawnPoint(engine::Scene& scene, const map::SpawnPoint& point, Team team) {
  engine::GameObject& object = scene.CreateGameObject(std::string("SpawnPoint ") + ToString(team));
  object.transform().SetPositionAndRotation(point.pose.position, point.pose.quaternion());
  object.AddComponent<vx_SpawnPoint>(team, point.scatterRadius);
}

// Puts a box trigger on the object and moves the whole object to the trigger layer. That layer is
// among those sight::kBlockers leaves out, so flags and zones do not block a line of sight.
physics::BoxCollider& AddTrigger(engine::GameObject& object, engine::Vector3 size, engine::Vector3 center) {
  object.SetLayer(physics::kTriggerLayer);
  auto& trigger = object.AddComponent<physics::BoxCollider>();
  trigger.SetSize(size);
  trigger.SetCenter(center);
  trigger.SetTrigger(true);
  return trigger;
}

// Makes two objects for one placement, the flag and its capture zone, which share a team tag. Any
// team other than Recon gets the Delta tag and view ID, so a map should place at most one flag per
// side: two on the same side would share a view ID.
void AddFlag(engine::Scene& scene, const map::Flag& placement) {
  const Team team = TeamNamed(placement.team);
  const char* tag = team == Team::Recon ? FlagTrigger::Team2Tag : FlagTrigger::Team1Tag;
  engine::GameObject& flag = scene.CreateGameObject(std::string("Flag ") + ToString(team));
  flag.SetTag(tag);
  flag.transform().SetPositionAndRotation(placement.pose.position, placement.pose.quaternion());
  // The box is raised by half its height, 1.2 of 2.4, so it stands on the flag's origin and
  // reaches from 0 to 2.4 above it. The capture zone below is instead centred on its own pose.
  AddTrigger(flag, kFlagTouchSize, {0, kFlagTouchSize.y / 2, 0});
  flag.AddComponent<net::NetworkView>().SetSceneViewId(team == Team::Recon ? MatchSceneIds::ReconFlag : MatchSceneIds::DeltaFlag);
  flag.AddComponent<vx_FlagInfo>().Team = team;

  engine::GameObject& zone = scene.CreateGameObject(std::string("CaptureZone ") + ToString(team));
  zone.SetTag(tag);
  zone.transform().SetPositionAndRotation(placement.captureZone.pose.position, placement.captureZone.pose.quaternion());
  AddTrigger(zone, placement.captureZone.size, engine::Vector3::zero());
  zone.AddComponent<FlagTrigger>();
}

// Flags and capture zones are in play only in capture the flag: in every other mode a touch or
// a capture would move team scores that count kills or nothing.
bool FlagsInPlay() {
  // The room test comes first, so the properties are read only inside a room; outside one no flags
  // are placed.
  return net::InRoom() &&
         GameModeFromName(net::RoomProperties().Get(PropertiesKeys::RoomGameMode).AsString()) == GameMode::CTF;
}
}  // namespace

// A failed world build returns early, before the HUD, the match object or any spawn exists; only
// the update dispatcher has been added by then.
bool BuildMatchScene(engine::Scene& scene, const map::MapData& map) {
  engine::BuildScope build(scene);

  // First, so that every driven component finds it when it is enabled.
  scene.CreateGameObject("UpdateManager").AddComponent<vx_UpdateManager>();

  const map::Result<engine::GameObject*> world = map::BuildScene(scene, map);
  if (!world) {
    engine::Debug::LogError("The map could not be built: " + world.error().text());
    return false;
  }

  // Kept across scene loads: obeys the master's removals and remembers why a room was left.
  vx_NetworkGame::Instance();

  engine::GameObject& hud = scene.CreateGameObject("HUD");
  hud.AddComponent<vx_UIReferences>();
  hud.AddComponent<vx_Crosshair>();
  hud.AddComponent<vx_PingCheck>();
  hud.AddComponent<vx_AFK>();
  hud.AddComponent<vx_ClassSelector>();
  hud.AddComponent<vx_HitMarker>();
  hud.AddComponent<vx_KillNotifierManager>();
  hud.AddComponent<vx_KickVotationUI>();

  scene.CreateGameObject("KillFeed").AddComponent<vx_KillFeed>();
  scene.CreateGameObject("GameFinish").AddComponent<vx_GameFinish>();

  engine::GameObject& camera = scene.CreateGameObject("RoomCamera");
  camera.SetTag("MainCamera");
  camera.AddComponent<engine::Camera>();

  // The order of the match object's components is the order of their start-up: the room
  // settings copy the room's choices into the menu and the clock before those start.
  engine::GameObject& match = scene.CreateGameObject("MatchObject");
  // The fixed ID lets every device address the same match object without agreeing on one at run
  // time.
  match.AddComponent<net::NetworkView>().SetSceneViewId(MatchSceneIds::MatchObject);
  match.AddComponent<vx_RoomCallbacks>();
  match.AddComponent<vx_RoomChat>();
  vx_GameManager& manager = match.AddComponent<vx_GameManager>();
  // The camera has to be created before this line, as the manager is given a handle to it.
  manager.m_RoomCamera = engine::Handle<engine::GameObject>(&camera);
  match.AddComponent<vx_RoomSettings>();
  match.AddComponent<vx_RoomMenu>();
  match.AddComponent<vx_RoundTime>();
  match.AddComponent<vx_KickVotation>();
  AddBotComponents(scene, match, map);
  // Takes both the HUD and the match manager, so it has to come after the two are made.
  AddVehicleSceneObjects(scene, match, hud, manager);

  for (const map::SpawnPoint& point : map.neutralSpawns) AddSpawnPoint(scene, point, Team::All);
  for (const map::TeamSpawns& spawns : map.teamSpawns)
    for (const map::SpawnPoint& point : spawns.points) AddSpawnPoint(scene, point, TeamNamed(spawns.team));
  // The mode is read once, while the scene is built, so the room's properties must be set before
  // the scene loads.
  if (FlagsInPlay())
    for (const map::Flag& flag : map.flags) AddFlag(scene, flag);
  AddCombatSceneObjects(scene, map);
  SpawnMapVehicles(scene, map.vehicles);
  return true;
}

// Takes the map by value so that the builder can own it. The template registrations run once for
// each registered map, so they must stand being repeated.
void RegisterMatchScene(engine::SceneManager& scenes, const std::string& sceneName, map::MapData map) {
  RegisterPlayerTemplates();
  RegisterBotTemplates();
  // The builder keeps the parsed map and passes it on as const, so every load of the scene starts
  // from the same data.
  scenes.RegisterScene(sceneName, [map = std::move(map)](engine::Scene& scene) { BuildMatchScene(scene, map); });
}

std::vector<std::string> RegisterMatchScenes(engine::SceneManager& scenes) {
  std::vector<std::string> failed;
  const vx_GameData* data = vx_GameData::Instance();
  // Without a catalogue nothing is tried, and the empty list reads as no failures.
  if (!data) return failed;
  for (const auto& scene : data->AllScenes) {
    map::Result<map::MapData> loaded = map::LoadMapFile(map::MapPath(scene.RealSceneName));
    if (!loaded) {
      engine::Debug::LogError("Match scene " + scene.RealSceneName + " is not available: " + loaded.error().text());
      failed.push_back(scene.RealSceneName);
      // One unreadable map is noted and skipped, so the maps after it are still registered.
      continue;
    }
    RegisterMatchScene(scenes, scene.RealSceneName, std::move(*loaded));
  }
  return failed;
}
