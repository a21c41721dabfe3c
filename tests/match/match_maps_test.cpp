// The six match maps: each loads, has what every mode needs (team and neutral spawns, two flags
// with capture zones, cover), builds a navigation mesh, and its bases reach each other and the
// raised decks on foot.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "match/game_data.h"
#include "platform/engine/device.h"
#include "platform/engine/scene.h"
#include "platform/map/map_loader.h"
#include "platform/nav/nav_mesh.h"

namespace {

// Every map the catalogue offers, by the scene name the lobby loads.
std::vector<const char*> CatalogueScenes() {
  return {"Warehouses", "Rooftop", "CityDay", "BaseDay", "Hangar", "Factory"};
}

class MatchMap : public ::testing::TestWithParam<const char*> {
 protected:
  engine::Device device;
  engine::DeviceScope scope{device};
};

bool Reachable(const nav::NavMesh& mesh, engine::Vector3 from, engine::Vector3 to) {
  nav::NavMeshPath path;
  if (!mesh.CalculatePath(from, to, path) || path.status != nav::NavMeshPathStatus::PathComplete) return false;
  return engine::Vector3::Distance(path.corners.back(), to) < 1.0f;
}

TEST_P(MatchMap, LoadsWithEverythingAModeNeedsAndIsWalkableBetweenBases) {
  const std::string scene = GetParam();
  auto loaded = map::LoadMapFile(map::MapPath(scene));
  ASSERT_TRUE(loaded) << loaded.error().text();
  const map::MapData& m = *loaded;
  EXPECT_EQ(m.name, scene);

  // An arena of 60 to 120 m a side (the ground is the first box).
  ASSERT_FALSE(m.boxes.empty());
  EXPECT_GE(m.boxes[0].size.x, 60.0f);
  EXPECT_LE(m.boxes[0].size.x, 120.0f);
  EXPECT_GE(m.boxes[0].size.z, 60.0f);
  EXPECT_LE(m.boxes[0].size.z, 120.0f);
  EXPECT_FALSE(m.ramps.empty()) << "a second level reached by ramps";

  for (const char* team : {"Delta", "Recon"}) {
    const map::TeamSpawns* spawns = m.SpawnsOf(team);
    ASSERT_NE(spawns, nullptr) << team;
    ASSERT_GE(spawns->points.size(), 3u) << team;
    for (const map::SpawnPoint& point : spawns->points) EXPECT_GT(point.scatterRadius, 0.0f);
  }
  EXPECT_GE(m.neutralSpawns.size(), 6u);
  ASSERT_EQ(m.flags.size(), 2u);
  EXPECT_EQ(m.flags[0].team, "Delta");
  EXPECT_EQ(m.flags[1].team, "Recon");
  for (const map::Flag& flag : m.flags) EXPECT_GT(flag.captureZone.size.x * flag.captureZone.size.z, 4.0f);
  EXPECT_GE(m.coverPoints.size(), 10u);

  auto built = map::BuildScene(device.scenes().GetActiveScene(), m, {.buildNavMesh = true, .useNavCache = false});
  ASSERT_TRUE(built) << built.error().text();
  const nav::NavMesh& mesh = device.scenes().GetActiveScene().System<nav::NavMesh>();
  ASSERT_TRUE(mesh.ready());

  // Each team walks from its spawn points to the other team's flag, and every spawn and flag
  // stands on the mesh.
  const engine::Vector3 deltaFlag = m.flags[0].pose.position, reconFlag = m.flags[1].pose.position;
  for (const map::SpawnPoint& point : m.SpawnsOf("Delta")->points)
    EXPECT_TRUE(Reachable(mesh, point.pose.position, reconFlag)) << scene << ": Delta spawn to the Recon flag";
  for (const map::SpawnPoint& point : m.SpawnsOf("Recon")->points)
    EXPECT_TRUE(Reachable(mesh, point.pose.position, deltaFlag)) << scene << ": Recon spawn to the Delta flag";
  for (const map::SpawnPoint& point : m.neutralSpawns)
    EXPECT_TRUE(Reachable(mesh, point.pose.position, deltaFlag)) << scene << ": neutral spawn to the Delta flag";
  // Cover on the raised decks is reachable up the ramps.
  int raised = 0;
  for (const map::CoverPoint& cover : m.coverPoints) {
    if (cover.position.y < 1.0f) continue;
    ++raised;
    EXPECT_TRUE(Reachable(mesh, m.SpawnsOf("Delta")->points[0].pose.position, cover.position))
        << scene << ": deck at (" << cover.position.x << ", " << cover.position.y << ", " << cover.position.z << ")";
  }
  EXPECT_GT(raised, 0);

  // Vehicles park on open ground: the mesh is under their whole footprint and a little around
  // it at ground height (so nothing stands there), and they can drive to both bases.
  for (const map::VehiclePlacement& vehicle : m.vehicles) {
    const engine::Vector3 at = vehicle.pose.position;
    const std::string where = scene + ": " + vehicle.type + " at (" + std::to_string(at.x) + ", " + std::to_string(at.z) + ")";
    for (int i = 0; i <= 16; ++i) {
      const float angle = engine::Mathf::PI * 2 * static_cast<float>(i) / 16;
      const float radius = i == 16 ? 0.0f : 3.0f;
      const engine::Vector3 probe{at.x + radius * std::cos(angle), 0.0f, at.z + radius * std::sin(angle)};
      nav::NavMeshHit hit;
      ASSERT_TRUE(mesh.SamplePosition(probe, hit, 1.0f)) << where;
      EXPECT_LT(engine::Vector3::Distance({hit.position.x, 0, hit.position.z}, probe), 0.05f) << where << " probe " << i;
      EXPECT_LT(std::abs(hit.position.y), 0.3f) << where << " probe " << i;
    }
    EXPECT_TRUE(Reachable(mesh, at, deltaFlag)) << where;
    EXPECT_TRUE(Reachable(mesh, at, reconFlag)) << where;
  }
}

// Half of the maps carry two to four vehicles each, of both kinds (one passenger seat or three).
TEST(MatchMaps, HalfOfThemCarryVehiclesOfBothKinds) {
  engine::Device device;
  engine::DeviceScope scope(device);
  int withVehicles = 0;
  std::set<std::size_t> seatCounts;
  for (const char* scene : CatalogueScenes()) {
    auto loaded = map::LoadMapFile(map::MapPath(scene));
    ASSERT_TRUE(loaded) << loaded.error().text();
    if (loaded->vehicles.empty()) continue;
    ++withVehicles;
    EXPECT_GE(loaded->vehicles.size(), 2u) << scene;
    EXPECT_LE(loaded->vehicles.size(), 4u) << scene;
    for (const map::VehiclePlacement& vehicle : loaded->vehicles) seatCounts.insert(vehicle.passengers.size());
  }
  EXPECT_GE(withVehicles, 3);
  EXPECT_TRUE(seatCounts.contains(1u) && seatCounts.contains(3u));
}

INSTANTIATE_TEST_SUITE_P(SixMaps, MatchMap, ::testing::ValuesIn(CatalogueScenes()),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST(MatchMaps, TheCatalogueOffersExactlyTheseScenes) {
  engine::Device device;
  engine::DeviceScope scope(device);
  const vx_GameData* data = vx_GameData::Instance();
  ASSERT_NE(data, nullptr);
  std::vector<std::string> scenes;
  for (const SceneInfo& info : data->AllScenes) scenes.push_back(info.RealSceneName);
  const auto expected = CatalogueScenes();
  EXPECT_EQ(scenes, std::vector<std::string>(expected.begin(), expected.end()));
}

}  // namespace
