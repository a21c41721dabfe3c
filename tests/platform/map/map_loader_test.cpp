/*
 * Takes map files from JSON text to a playable scene: parsing into MapData, building colliders,
 * and preparing a navigation mesh that can be cached beside the map. Loading and building return a
 * result that is either a value or an error, so each test checks it before using the value. Parse
 * errors carry file, field and message separately, and the tests compare these parts. The scene
 * tests query physics and navigation to confirm that what was built matches the arena.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/map/map_loader.h"
#include "platform/nav/nav_mesh.h"
#include "platform/physics/physics.h"

namespace {

using engine::Vector3;

// scene() asks for the active scene on each call and does not store it, so it follows the device
// if the scene changes.
class Maps : public ::testing::Test {
 protected:
  engine::Scene& scene() { return device.scenes().GetActiveScene(); }
  engine::Device device;
  engine::DeviceScope scope{device};
};

// The figures describe the test_arena file, so changing that map can mean changing them here.
TEST_F(Maps, TestArenaLoadsWithEveryKindOfPlacement) {
  auto loaded = map::LoadMapFile(map::MapPath("test_arena"));
  ASSERT_TRUE(loaded) << loaded.error().text();
  const map::MapData& m = *loaded;
  EXPECT_EQ(m.name, "test_arena");
  EXPECT_GE(m.boxes.size(), 4u);
  EXPECT_EQ(m.ramps.size(), 1u);
  // Asserted, not just expected, because the pointer is dereferenced two lines below.
  ASSERT_NE(m.SpawnsOf("Delta"), nullptr);
  ASSERT_NE(m.SpawnsOf("Recon"), nullptr);
  EXPECT_GT(m.SpawnsOf("Delta")->points.front().scatterRadius, 0.0f);
  EXPECT_FALSE(m.neutralSpawns.empty());
  EXPECT_EQ(m.flags.size(), 2u);
  EXPECT_FALSE(m.kits.empty());
  ASSERT_EQ(m.ladders.size(), 1u);
  // Ladder points run from the bottom, index 0, to the top, index 2.
  EXPECT_GT(m.ladders[0].points[2].y, m.ladders[0].points[0].y) << "top above bottom";
  EXPECT_FALSE(m.jumpPads.empty());
  EXPECT_FALSE(m.deathZones.empty());
  ASSERT_EQ(m.vehicles.size(), 1u);
  EXPECT_EQ(m.vehicles[0].passengers.size(), 2u);
  EXPECT_FALSE(m.coverPoints.empty());
  EXPECT_EQ(m.damageAreas[0].type, "Repeting");
}

TEST_F(Maps, BuildSceneMakesTaggedCollidersAndANavigationMesh) {
  auto loaded = map::LoadMapFile(map::MapPath("test_arena"));
  ASSERT_TRUE(loaded);
  // With the cache off the mesh is computed from this scene, so the checks cannot pass on a file
  // from an earlier run.
  auto built = map::BuildScene(scene(), *loaded, {.buildNavMesh = true, .useNavCache = false});
  ASSERT_TRUE(built) << built.error().text();
  EXPECT_EQ((*built)->name(), "test_arena");

  physics::RaycastHit hit;
  // A ray straight down from y = 5 meets the floor at height 0. The collider's tag tells which
  // surface it was built with.
  ASSERT_TRUE(physics::Physics::Of(engine::ActiveScene()).Raycast({-15, 5, 5}, {0, -1, 0}, hit));
  EXPECT_EQ(hit.tag(), "Concrete");
  EXPECT_NEAR(hit.point.y, 0.0f, 1e-3f);
  ASSERT_TRUE(physics::Physics::Of(engine::ActiveScene()).Raycast({8, 5, 8}, {0, -1, 0}, hit)) << "the ramp's middle";
  EXPECT_EQ(hit.tag(), "Wood");
  EXPECT_NEAR(hit.point.y, 0.75f, 0.01f);
  // The ramp is 0.75 high at z = 8 and about 1 at z = 9, a slope near 0.25, which gives a normal
  // with y of about 0.97. It rises towards positive z, so the normal leans to negative z.
  EXPECT_GT(hit.normal.y, 0.9f);
  EXPECT_LT(hit.normal.z, 0.0f) << "the slope faces its low end";

  nav::NavMesh& mesh = scene().System<nav::NavMesh>();
  ASSERT_TRUE(mesh.ready());
  nav::NavMeshPath path;
  ASSERT_TRUE(mesh.CalculatePath({0, 0, -5}, {0, 0, 5}, path));
  // A straight path has two corners, start and end; a third means it had to bend.
  EXPECT_GT(path.corners.size(), 2u) << "round the obstacle";
  nav::NavMeshHit onRamp;
  ASSERT_TRUE(mesh.SamplePosition({8, 1, 9}, onRamp, 1.0f));
  // A navigation mesh only approximates the surface, hence a much wider tolerance than for the
  // raycast.
  EXPECT_NEAR(onRamp.position.y, 1.0f, 0.3f);
}

TEST_F(Maps, NavigationMeshIsCachedNextToTheMap) {
  // Works on a copy in the build directory, because the cache file is written next to the map it
  // belongs to.
  const auto dir = std::filesystem::path(VXFPS_BINARY_DIR) / "test-map-cache";
  // A cache left by an aborted run would make the first build report Cache and not Built.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(map::MapPath("test_arena"), dir / "test_arena.json");
  auto loaded = map::LoadMapFile(dir / "test_arena.json");
  ASSERT_TRUE(loaded);
  ASSERT_TRUE(map::BuildScene(scene(), *loaded));
  EXPECT_TRUE(std::filesystem::exists(dir / "test_arena.navcache"));
  EXPECT_EQ(scene().System<nav::NavMesh>().source(), nav::NavMeshSource::Built);
  // A second scene has no mesh of its own yet, so building the same map into it shows whether the
  // file just written is used.
  engine::Scene other(device, "other", -1);
  ASSERT_TRUE(map::BuildScene(other, *loaded));
  EXPECT_EQ(other.System<nav::NavMesh>().source(), nav::NavMeshSource::Cache);
  std::filesystem::remove_all(dir);
}

TEST_F(Maps, BadFilesNameTheFileAndTheField) {
  const std::string box = R"({"position": [0, 0, 0], "size": [1, 1, 1]})";
  // Puts the boxes into an otherwise valid map. The extra text follows the geometry object
  // directly, so it has to begin with a comma.
  auto doc = [&](const std::string& boxes, const std::string& extra = "") {
    return R"({"name": "bad", "geometry": {"boxes": [)" + boxes + "]}" + extra + "}";
  };
  struct Case {
    std::string text, field, message;
  };
  // Each case names the path of the offending field, with list indexes from 0, and a fragment of
  // the message. A fault after one good box is therefore at boxes[1]. When the document as a whole
  // is wrong the path is empty.
  const Case cases[] = {
      {"{ not json", "", "not valid JSON"},
      {"[]", "", "expected an object"},
      {R"({"geometry": {"boxes": [)" + box + "]}}", "name", "missing"},
      {R"({"name": "bad"})", "geometry", "missing"},
      {R"({"name": "bad", "geometry": {}})", "geometry", "at least one"},
      {doc(R"({"position": [0, 0], "size": [1, 1, 1]})"), "geometry.boxes[0].position", "expected [x, y, z]"},
      {doc(box + R"(, {"position": [0, 0, 0], "size": [1, -1, 1]})"), "geometry.boxes[1].size", "greater than zero"},
      {doc(R"({"position": [0, 0, 0], "size": [1, 1, 1], "surface": "Glass"})"), "geometry.boxes[0].surface", "one of"},
      {doc(R"({"position": [0, 0, 0], "size": [1, 1, 1], "layer": 40})"), "geometry.boxes[0].layer", "0 to 31"},
      {doc(R"({"position": [0, "a", 0], "size": [1, 1, 1]})"), "geometry.boxes[0].position[1]", "expected a number"},
      {R"({"name": "bad", "geometry": {"meshes": [{"position": [0,0,0], "vertices": [[0,0,0],[1,0,0],[0,0,1]], "triangles": [0, 1, 5]}]}})",
       "geometry.meshes[0].triangles[2]", "no such vertex"},
      {doc(box, R"(, "spawns": {"Delta": [{"position": [0, 0, 0], "scatterRadius": -1}]})"),
       "spawns.Delta[0].scatterRadius", "negative"},
      {doc(box, R"(, "flags": [{"team": "Blue", "position": [0, 0, 0]}])"), "flags[0].team", "one of"},
      {doc(box, R"(, "ladders": [{"points": [[0,0,0],[0,1,0]]}])"), "ladders[0].points", "three points"},
      {doc(box, R"(, "vehicles": [{"type": "jeep", "position": [0,0,0], "driver": {"position": [0,0,0]}}])"),
       "vehicles[0].driver.exitPoint", "missing"},
      {doc(box, R"(, "kits": "many")"), "kits", "expected a list"},
  };
  for (const Case& c : cases) {
    // The text is passed in directly; the file name only labels the error, and no such file is
    // needed.
    auto result = map::ParseMap(c.text, "maps/bad.json");
    ASSERT_FALSE(result) << c.text;
    EXPECT_EQ(result.error().file, "maps/bad.json");
    EXPECT_EQ(result.error().field, c.field) << c.text;
    EXPECT_NE(result.error().message.find(c.message), std::string::npos) << result.error().text();
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // full text begins with the file name.
    EXPECT_EQ(result.error().text().rfind("maps/bad.json: ", 0), 0u);
  }
}

TEST_F(Maps, MissingFilesAndUnsafeNames) {
  auto missing = map::LoadMapFile(map::MapPath("no_such_map"));
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().text().find("no_such_map.json"), std::string::npos);
  EXPECT_NE(missing.error().message.find("cannot open"), std::string::npos);
  // Names that would leave the map folder, and the empty name, give an empty path.
  EXPECT_TRUE(map::MapPath("../secrets").empty());
  EXPECT_TRUE(map::MapPath("").empty());
  // For a name with a slash only the outcome is checked: nothing loads.
  EXPECT_FALSE(map::LoadMapFile(map::MapPath("a/b")));
}

}  // namespace
