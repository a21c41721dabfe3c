// Vehicle kinds as data (data/templates/Vehicle_<kind>.json: mass, health, respawn, explosion
// damage, body size, driver and passenger seats) and building a vehicle of a kind in a match
// scene.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/scene.h"

class vx_VehicleManager;

struct VehicleSeatKind {
  std::string name;
  engine::Vector3 position;  // under the vehicle's player holder
  engine::Vector3 rotation;  // Euler degrees
  engine::Vector3 exitPoint;  // local to the vehicle
  bool playerVisibleInside = true;
};

struct VehicleKind {
  std::string id;
  float mass = 1200;
  int health = 200;
  int initialHealth = 200;
  int respawnIn = 5;
  int explosionPlayerDamage = 50;
  float damageMultiplier = 0.45f;
  engine::Vector3 bodySize{1.8f, 0.8f, 4.0f};
  float maxSpeedKmh = 120;
  float maxEngineForce = 4000;
  VehicleSeatKind driver;
  std::vector<VehicleSeatKind> passengers;
};

// Kinds found in data/templates; both shipped ones are "Light" and "Heavy".
std::vector<std::string> VehicleKindIds();
// The kind read from data/templates/Vehicle_<id>.json (cached); none (logged) when the file is
// missing or does not read.
std::optional<VehicleKind> LoadVehicleKind(const std::string& id);

// The first free scene view id for vehicles; vehicle n of a map takes kFirstViewId + n.
struct VehicleViewIds {
  static constexpr int kFirstViewId = 100;
  static constexpr int kMaxVehicles = 64;
};

// Builds a vehicle of `kind` at a pose in the scene being built (or the active scene) with the
// fixed view id `viewId` (the same on every device), and adds it to the scene's occupancy
// table. Null (logged) when the kind is unknown or the id is outside the vehicles' range.
vx_VehicleManager* SpawnVehicle(engine::Scene& scene, const std::string& kind, engine::Vector3 position,
                                engine::Quaternion rotation, int viewId);
vx_VehicleManager* SpawnVehicle(engine::Scene& scene, const VehicleKind& kind, engine::Vector3 position,
                                engine::Quaternion rotation, int viewId);
