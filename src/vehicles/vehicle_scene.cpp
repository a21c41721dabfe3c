/*
 * Wires the vehicle parts into a match scene and into a player object while they are being set up.
 * One function adds the table and HUD components and creates a camera object that starts inactive
 * and is handed to the match manager by address. The other attaches vx_PlayerCar and fills its
 * lists from children and components the player already has, so whatever is added to the player
 * afterwards is not picked up.
 */
#include "vehicles/vehicle_scene.h"

#include "combat/first_person_controller.h"
#include "combat/kit_call_in.h"
#include "combat/mouse_controller.h"
#include "match/game_manager.h"
#include "platform/engine/animator.h"
#include "platform/engine/camera.h"
#include "platform/engine/transform.h"
#include "platform/vehicle/follow_camera.h"
#include "vehicles/player_car.h"
#include "vehicles/vehicle_status_check.h"
#include "vehicles/vehicle_ui.h"

void AddVehicleSceneObjects(engine::Scene& scene, engine::GameObject& matchObject, engine::GameObject& hud,
                            vx_GameManager& manager) {
  matchObject.AddComponent<VehicleStatusCheck>();
  hud.AddComponent<vx_VehicleUI>();
  engine::GameObject& camera = scene.CreateGameObject("CarCamera");
  camera.AddComponent<engine::Camera>().depth = 1;
  camera.AddComponent<vehicle::FollowCamera>();
  camera.SetActive(false);
  manager.carCamera = &camera;
}

vx_PlayerCar& AddPlayerCar(engine::GameObject& playerRoot) {
  auto& car = playerRoot.AddComponent<vx_PlayerCar>();
  engine::Transform& root = playerRoot.transform();
  // Children are found by name, and one that is missing simply leaves its list without an entry.
  if (engine::Transform* holder = root.Find("CameraHolder")) car.LocalObjects.emplace_back(&holder->gameObject());
  if (engine::Transform* body = root.Find("RemoteBody")) {
    car.RemoteObjects.emplace_back(&body->gameObject());
    car.CharacterAnimator = body->gameObject().GetComponent<engine::Animator>();
  }
  if (auto* movement = playerRoot.GetComponent<vx_FirstPersonController>()) car.PlayerScripts.emplace_back(movement);
  if (auto* look = playerRoot.GetComponent<MouseController>()) car.PlayerScripts.emplace_back(look);
  if (auto* kits = playerRoot.GetComponent<vx_ThrowKits>()) car.PlayerScripts.emplace_back(kits);
  return car;
}
