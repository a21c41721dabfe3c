/*
 * Reads vehicle descriptions from JSON templates and assembles a working vehicle from one.
 * VehicleKindIds finds the ids by file name, and LoadVehicleKind turns one file into a VehicleKind
 * or logs why it cannot. The SpawnVehicle that takes an id loads the kind and hands it to the
 * other one, which does the building. That build fills in an inactive object and activates it as
 * its last step, because the manager looks up its sibling components when it wakes.
 */
#include "vehicles/vehicle_kind.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include <nlohmann/json.hpp>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/resources.h"
#include "platform/engine/transform.h"
#include "platform/net/network_view.h"
#include "platform/physics/collider.h"
#include "platform/physics/layers.h"
#include "platform/physics/rigidbody.h"
#include "platform/vehicle/car_controller.h"
#include "vehicles/network_car.h"
#include "vehicles/passenger.h"
#include "vehicles/vehicle_enter_trigger.h"
#include "vehicles/vehicle_manager.h"

namespace {
using engine::Vector3;

constexpr const char* kPrefix = "Vehicle_";
// The enter zone reaches this far beyond the body on every side.
constexpr float kEnterMargin = 1.5f;

// A missing key or anything but an array of three gives the fallback. Three elements that are not
// numbers throw instead, and LoadVehicleKind catches that.
Vector3 ReadVector(const nlohmann::json& j, const char* key, Vector3 fallback) {
  if (!j.contains(key) || !j[key].is_array() || j[key].size() != 3) return fallback;
  return {j[key][0].get<float>(), j[key][1].get<float>(), j[key][2].get<float>()};
}

// Each missing key has a default, so an empty object is a valid seat. A seat that is not a JSON
// object throws at the first value() call and makes the whole kind fail to load.
VehicleSeatKind ReadSeat(const nlohmann::json& j) {
  VehicleSeatKind seat;
  seat.name = j.value("name", "");
  seat.position = ReadVector(j, "position", {});
  seat.rotation = ReadVector(j, "rotation", {});
  seat.exitPoint = ReadVector(j, "exitPoint", {-2, 0, 0});
  seat.playerVisibleInside = j.value("playerVisibleInside", true);
  return seat;
}

engine::GameObject& Child(engine::Scene& scene, engine::GameObject& parent, const std::string& name, Vector3 local) {
  engine::GameObject& child = scene.CreateGameObject(name);
  // Parented first, so that the position set next is measured from the parent wherever the vehicle
  // stands.
  child.transform().SetParent(&parent.transform(), false);
  child.transform().SetLocalPosition(local);
  return child;
}
}  // namespace

std::vector<std::string> VehicleKindIds() {
  std::vector<std::string> ids;
  std::error_code error;
  // The folder is worked out from the path of a template in it. If it cannot be opened, the error
  // code makes the loop run zero times and the list comes back empty.
  const std::filesystem::path dir = engine::Resources::Cache().PathOf("templates/Weapon_0").parent_path();
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    const std::string file = entry.path().stem().string();
    // "Vehicle_Light.json" gives the id "Light". The 8 is the length of kPrefix and must change
    // with it.
    if (entry.path().extension() == ".json" && file.rfind(kPrefix, 0) == 0) ids.push_back(file.substr(8));
  }
  // Directory iteration has no specified order; sorting gives callers a stable list.
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::optional<VehicleKind> LoadVehicleKind(const std::string& id) {
  const nlohmann::json* j = engine::Resources::Cache().LoadJson("templates/" + std::string(kPrefix) + id);
  if (!j || !j->is_object()) {
    engine::Debug::LogError("Vehicle kind " + id + " is not available");
    return std::nullopt;
  }
  // A value of the wrong type throws from the JSON library. The handler below logs it and returns
  // nothing, so a half-filled kind never gets out.
  try {
    VehicleKind kind;
    kind.id = id;
    kind.mass = j->value("mass", kind.mass);
    kind.health = j->value("health", kind.health);
    // Falls back to the health read just above, not to the struct's default: a file with only
    // "health": 500 gets 500 here too. The two reads must stay in this order.
    kind.initialHealth = j->value("initialHealth", kind.health);
    kind.respawnIn = j->value("respawnIn", kind.respawnIn);
    kind.explosionPlayerDamage = j->value("explosionPlayerDamage", kind.explosionPlayerDamage);
    kind.damageMultiplier = j->value("damageMultiplier", kind.damageMultiplier);
    kind.bodySize = ReadVector(*j, "bodySize", kind.bodySize);
    kind.maxSpeedKmh = j->value("maxSpeedKmh", kind.maxSpeedKmh);
    kind.maxEngineForce = j->value("maxEngineForce", kind.maxEngineForce);
    if (j->contains("driver")) kind.driver = ReadSeat((*j)["driver"]);
    if (j->contains("passengers"))
      for (const nlohmann::json& seat : (*j)["passengers"]) kind.passengers.push_back(ReadSeat(seat));
    // Zero is allowed for respawnIn but not for the other three.
    if (kind.mass <= 0 || kind.health <= 0 || kind.initialHealth <= 0 || kind.respawnIn < 0) {
      engine::Debug::LogError("Vehicle kind " + id + ": mass, health and initialHealth must be positive");
      return std::nullopt;
    }
    return kind;
  } catch (const nlohmann::json::exception& e) {
    engine::Debug::LogError("Vehicle kind " + id + " does not read: " + e.what());
    return std::nullopt;
  }
}

vx_VehicleManager* SpawnVehicle(engine::Scene& scene, const std::string& kind, Vector3 position,
                                engine::Quaternion rotation, int viewId) {
  const std::optional<VehicleKind> loaded = LoadVehicleKind(kind);
  return loaded ? SpawnVehicle(scene, *loaded, position, rotation, viewId) : nullptr;
}

vx_VehicleManager* SpawnVehicle(engine::Scene& scene, const VehicleKind& kind, Vector3 position,
                                engine::Quaternion rotation, int viewId) {
  // Valid ids run from 100 to 163. The check comes before anything is created, so a refused id
  // leaves no partial object in the scene.
  if (viewId < VehicleViewIds::kFirstViewId || viewId >= VehicleViewIds::kFirstViewId + VehicleViewIds::kMaxVehicles) {
    engine::Debug::LogError("Vehicle view id " + std::to_string(viewId) + " is outside the vehicles' range");
    return nullptr;
  }
  engine::BuildScope build(scene);
  engine::GameObject& root = scene.CreateGameObject("Vehicle_" + kind.id + "_" + std::to_string(viewId));
  root.SetActive(false);  // every part first, then the vehicle wakes complete
  root.SetTag(vx_VehicleManager::VehicleTag);
  root.SetLayer(physics::kVehicleLayer);
  root.transform().SetPositionAndRotation(position, rotation);
  root.AddComponent<net::NetworkView>().SetSceneViewId(viewId);
  root.AddComponent<physics::BoxCollider>().SetSize(kind.bodySize);
  root.AddComponent<physics::Rigidbody>().SetMass(kind.mass);

  auto& car = root.AddComponent<vehicle::CarController>();
  car.settings.maxSpeedKmh = kind.maxSpeedKmh;
  car.settings.maxEngineForce = kind.maxEngineForce;
  // Wheel centres sit slightly inside the body's bottom corners. For the default body of 1.8 × 0.8
  // × 4.0 this gives x = 0.8, y = -0.3 and z = 1.5; wheels 0 and 1 are the pair at +z.
  const float x = kind.bodySize.x / 2 - 0.1f, y = -kind.bodySize.y / 2 + 0.1f, z = kind.bodySize.z / 2 - 0.5f;
  const Vector3 corners[4] = {{-x, y, z}, {x, y, z}, {-x, y, -z}, {x, y, -z}};
  for (int i = 0; i < 4; ++i)
    car.wheels[static_cast<size_t>(i)] = &Child(scene, root, "Wheel" + std::to_string(i), corners[i]).transform();

  // The holder sits at the vehicle's origin, so seat positions can be read as positions local to
  // the vehicle.
  engine::GameObject& holder = Child(scene, root, "PlayerHolder", Vector3::zero());
  auto& manager = root.AddComponent<vx_VehicleManager>();
  manager.Kind = kind.id;
  manager.Health = kind.health;
  manager.InitialHealth = kind.initialHealth;
  manager.RespawnIn = kind.respawnIn;
  manager.ExplosionPlayerDamage = kind.explosionPlayerDamage;
  manager.DamageMultiplier = kind.damageMultiplier;
  manager.PlayerVisibleInside = kind.driver.playerVisibleInside;
  manager.DriverPosition = kind.driver.position;
  manager.DriverRotation = kind.driver.rotation;
  manager.PlayerHolder = &holder.transform();
  manager.ExitPoint = &Child(scene, root, "ExitPoint", kind.driver.exitPoint).transform();
  // Placed relative to the driver's seat, so it follows when a kind moves that seat. The manager
  // derives both hand positions from this point.
  manager.SteeringWheelPoint =
      &Child(scene, root, "SteeringWheel", kind.driver.position + Vector3{0, 0.6f, 0.45f}).transform();

  auto& seats = root.AddComponent<vx_Passenger>();
  // Seats keep the order of the kind's list, so the position in the JSON decides a seat's index.
  for (size_t k = 0; k < kind.passengers.size(); ++k) {
    const VehicleSeatKind& placement = kind.passengers[k];
    vx_Passenger::Seat seat;
    seat.Name = placement.name;
    seat.Position = placement.position;
    seat.Rotation = placement.rotation;
    seat.PlayerVisibleInside = placement.playerVisibleInside;
    seat.ExitPoint = &Child(scene, root, "SeatExit" + std::to_string(k), placement.exitPoint).transform();
    seats.Seats.push_back(seat);
  }
  root.AddComponent<NetworkCar>();

  engine::GameObject& zone = Child(scene, root, "EnterZone", Vector3::zero());
  zone.SetLayer(physics::kTriggerLayer);
  auto& trigger = zone.AddComponent<physics::BoxCollider>();
  // The margin counts twice because the size spans both sides: the default body gets a zone of 4.8
  // × 3.8 × 7.0.
  trigger.SetSize(kind.bodySize + Vector3{2 * kEnterMargin, 2 * kEnterMargin, 2 * kEnterMargin});
  trigger.SetTrigger(true);
  zone.AddComponent<vx_VehicleEnterTrigger>().Vehicle = &manager;

  // Waking runs the manager's Awake, which looks up the view, the seats, the body and the car
  // controller, registers the RPCs and joins the occupancy table. A component added after this
  // line would be missed there.
  root.SetActive(true);
  return &manager;
}
