// A map as plain records: its static geometry (what the physics world and the navigation mesh are
// built from) and its placements (what the match puts on it). Positions are world metres,
// rotations Euler angles in degrees, sizes full extents.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/engine/math.h"
#include "platform/nav/nav_mesh.h"

namespace map {

// Surface tags, read by footsteps and bullet impacts from the collider's object tag.
inline constexpr const char* kSurfaces[] = {"Wood", "Concrete", "Metal", "Dirt", "Water"};
bool IsSurface(const std::string& tag);

struct Pose {
  engine::Vector3 position;
  engine::Vector3 rotation;
  engine::Quaternion quaternion() const { return engine::Quaternion::Euler(rotation); }
};

// A solid box.
struct Box {
  std::string name;
  Pose pose;
  engine::Vector3 size = engine::Vector3::one();
  std::string surface = "Concrete";
  int layer = 0;
};

// A wedge rising along its local +Z: `size` is width (x), height (y) and length (z); the low
// edge is at local z = −length/2, the high edge at +length/2. Its pose is the centre of its
// bounding box.
struct Ramp {
  std::string name;
  Pose pose;
  engine::Vector3 size = engine::Vector3::one();
  std::string surface = "Concrete";
  int layer = 0;
};

// A triangle mesh in local space.
struct Mesh {
  std::string name;
  Pose pose;
  std::vector<engine::Vector3> vertices;
  std::vector<int> indices;
  std::string surface = "Concrete";
  int layer = 0;
};

// An axis-aligned trigger volume turned by `pose.rotation`.
struct Zone {
  Pose pose;
  engine::Vector3 size = engine::Vector3::one();
};

struct SpawnPoint {
  Pose pose;
  // Players appear at a random point within this distance of the position.
  float scatterRadius = 0.0f;
};

struct TeamSpawns {
  std::string team;  // "Delta" or "Recon"
  std::vector<SpawnPoint> points;
};

struct Flag {
  std::string team;
  Pose pose;
  Zone captureZone;
};

struct Kit {
  std::string type;  // "health" or "ammo"
  Pose pose;
  float returnTime = 15.0f;  // seconds until a taken kit comes back
};

struct Ladder {
  std::string name;
  // Glide points: bottom, middle, top.
  engine::Vector3 points[3];
  Zone bottomTrigger;
  Zone topTrigger;
};

struct JumpPad {
  Zone zone;
  float force = 10.0f;
};

struct DeathZone {
  Zone zone;
};

struct Seat {
  engine::Vector3 position;  // local to the vehicle
  engine::Vector3 exitPoint;  // local to the vehicle
};

struct VehiclePlacement {
  std::string type;
  Pose pose;
  Seat driver;
  std::vector<Seat> passengers;
};

struct CoverPoint {
  engine::Vector3 position;
};

struct DamageArea {
  std::string type = "OneTime";  // "OneTime" or "Repeting"
  engine::Vector3 position;
  float radius = 1.0f;
  int damage = 5;
};

// The wedge of a ramp in its local space, and its outward-facing triangles.
std::vector<engine::Vector3> RampVertices(engine::Vector3 size);
const std::vector<int>& RampTriangles();

struct MapData {
  std::filesystem::path file;
  std::string name;
  std::vector<Box> boxes;
  std::vector<Ramp> ramps;
  std::vector<Mesh> meshes;
  nav::BuildSettings navigation;

  std::vector<TeamSpawns> teamSpawns;
  std::vector<SpawnPoint> neutralSpawns;
  std::vector<Flag> flags;
  std::vector<Kit> kits;
  std::vector<Ladder> ladders;
  std::vector<JumpPad> jumpPads;
  std::vector<DeathZone> deathZones;
  std::vector<VehiclePlacement> vehicles;
  std::vector<CoverPoint> coverPoints;
  std::vector<DamageArea> damageAreas;

  // The spawn points of a team, or null.
  const TeamSpawns* SpawnsOf(const std::string& team) const;
  // The static geometry as a triangle soup (for the navigation mesh).
  nav::Geometry StaticGeometry() const;
};

}  // namespace map
