/*
 * Builds small box scenes into navigation meshes, asks them for paths and nearest points, and
 * walks agents and obstacles over them by stepping a device by hand. The fixture gives each of its
 * tests a fresh device with its scope open, and mesh() reaches the NavMesh of the active scene. A
 * walking test builds the mesh, places a game object, adds the agent or obstacle component, sets a
 * destination and then steps. Simulated time is the number of steps times their length, so 600
 * steps of 0.02 s are 12 s. Motion is checked within tolerances; repeated answers and paired runs
 * are compared exactly.
 */
#include <gtest/gtest.h>

#include <DetourNavMeshQuery.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/nav/nav_mesh.h"
#include "platform/nav/nav_mesh_agent.h"
#include "platform/nav/nav_mesh_obstacle.h"

namespace {

using engine::Quaternion;
using engine::Vector3;
using nav::NavMesh;

// A 20 m square floor with a wall across its middle from the edge at x = −10 to x = 4.
nav::Geometry Arena() {
  nav::Geometry g;
  // A box is given by its centre and full size, so the top of the floor is at -0.5 + 1 / 2 = 0 and
  // agents stand at y = 0.
  g.AddBox({0, -0.5f, 0}, {20, 1, 20}, Quaternion::identity());
  // The wall spans x = -3 ± 7 and z = ± 0.5, which leaves a gap from x = 4 to the floor's edge at
  // x = 10. The tests below repeat these numbers, so moving the wall means changing them too.
  g.AddBox({-3, 1, 0}, {14, 2, 1}, Quaternion::identity());
  return g;
}

class Navigation : public ::testing::Test {
 protected:
  // Looks the system up on each call, so it follows whichever scene is active at that moment.
  NavMesh& mesh() { return device.scenes().GetActiveScene().System<NavMesh>(); }
  // Declared before the scope because members are built in order and destroyed in reverse: the
  // scope opens on a finished device and closes before the device goes.
  engine::Device device;
  engine::DeviceScope scope{device};
};

TEST_F(Navigation, PathGoesAroundTheObstacle) {
  const vx::Result<void> built = mesh().Build(Arena(), {});
  ASSERT_TRUE(built) << built.error();
  EXPECT_GT(mesh().polygonCount(), 0);
  nav::NavMeshPath path;
  ASSERT_TRUE(mesh().CalculatePath({-6, 0, -5}, {-6, 0, 5}, path));
  EXPECT_EQ(path.status, nav::NavMeshPathStatus::PathComplete);
  // A straight path has two corners, its start and its end; a bend around the wall needs at least
  // one more.
  ASSERT_GE(path.corners.size(), 3u);
  EXPECT_NEAR(path.corners.front().z, -5, 0.3f);
  EXPECT_NEAR(path.corners.back().z, 5, 0.3f);
  bool passedTheEnd = false;
  for (Vector3 c : path.corners) passedTheEnd |= c.x > 4.0f;
  EXPECT_TRUE(passedTheEnd) << "the only way is round the wall's open end";
  // From the start to the wall's end is the root of 10² + 4.5², about 11 m, and the far side is as
  // long, so the way round is about 22 m against 10 m straight through the wall.
  EXPECT_GT(path.Length(), 20.0f);
}

TEST_F(Navigation, SamplePositionFindsTheNearestMeshPointWithinRadius) {
  ASSERT_TRUE(mesh().Build(Arena(), {}));
  nav::NavMeshHit hit;
  // The point hangs 1.5 m above the floor, inside the 2 m radius, so the hit drops to y = 0 and
  // keeps its x.
  ASSERT_TRUE(mesh().SamplePosition({3, 1.5f, 5}, hit, 2.0f));
  EXPECT_NEAR(hit.position.y, 0.0f, 0.2f);
  EXPECT_NEAR(hit.position.x, 3.0f, 0.2f);
  // The same hit is passed again: at 10 m up nothing is in reach, and the failed call must leave
  // hit.hit false rather than the result of the call before.
  EXPECT_FALSE(mesh().SamplePosition({3, 10, 5}, hit, 2.0f)) << "too far above";
  EXPECT_FALSE(hit.hit);
}

TEST_F(Navigation, AnObjectAsksItsOwnScenesMesh) {
  // The mesh lives in the persistent scene only: an object there finds paths, one in the
  // active scene finds none.
  engine::Scene& other = device.scenes().persistentScene();
  ASSERT_TRUE(other.System<NavMesh>().Build(Arena(), {}));
  engine::GameObject& kept = engine::GameObject::Create("kept");
  // From here on the object belongs to the persistent scene, so NavMesh::Of must follow the object
  // and not the active scene.
  device.scenes().DontDestroyOnLoad(kept);
  engine::GameObject& here = engine::GameObject::Create("here");
  nav::NavMeshPath path;
  EXPECT_TRUE(NavMesh::Of(kept).CalculatePath({-6, 0, -5}, {-6, 0, 5}, path));
  EXPECT_TRUE(NavMesh::Of(kept.transform()).ready());
  nav::NavMeshHit hit;
  EXPECT_FALSE(NavMesh::Of(here).SamplePosition({3, 1.5f, 5}, hit, 2.0f)) << "the active scene has no mesh";
}

TEST_F(Navigation, AgentWalksAroundTheWallAndStopsAtTheDestination) {
  ASSERT_TRUE(mesh().Build(Arena(), {}));
  engine::GameObject& bot = engine::GameObject::Create("bot");
  // Starts half a metre above the floor, to show that adding the component puts the body down on
  // the mesh before any step.
  bot.transform().SetPosition({-6, 0.5f, -5});
  auto& agent = bot.AddComponent<nav::NavMeshAgent>();
  ASSERT_TRUE(agent.isOnNavMesh());
  EXPECT_NEAR(bot.transform().position().y, 0.0f, 0.2f) << "placed on the ground";
  agent.SetSpeed(6);
  agent.stoppingDistance = 0.5f;
  ASSERT_TRUE(agent.SetDestination({-6, 0, 5}));
  // A true result from SetDestination means the request was taken; the path itself is still
  // pending until the device steps.
  EXPECT_TRUE(agent.pathPending());
  device.Step(0.02f);
  EXPECT_FALSE(agent.pathPending());
  EXPECT_TRUE(agent.hasPath());
  EXPECT_GT(agent.remainingDistance(), 20.0f);
  // 12 s at 6 m/s would cover 72 m, over three times the way round, so the agent has time to
  // arrive and settle.
  for (int i = 0; i < 600; ++i) {
    device.Step(0.02f);
    // Within 0.4 m of z = 0 the body is inside the wall's depth of 0.5 m either way, so in such a
    // frame it has to be past the wall's end at x = 4.
    if (std::abs(bot.transform().position().z) < 0.4f) {
      EXPECT_GT(bot.transform().position().x, 4.0f) << "went through the wall";
    }
  }
  // The agent may stop up to its stopping distance of 0.5 m short of the goal; the other 0.3 m is
  // slack.
  EXPECT_LE(Vector3::Distance(bot.transform().position(), {-6, 0, 5}), 0.8f);
  EXPECT_LE(agent.remainingDistance(), 0.8f);
  EXPECT_LT(agent.velocity().magnitude(), 0.5f) << "stopped";
}

// The crowd steps at its own fixed rate; the body still moves every frame, at its speed, and the
// rest of the path shrinks as it goes.
TEST_F(Navigation, AgentMovesSmoothlyEveryFrameAndItsRemainingDistanceFollows) {
  ASSERT_TRUE(mesh().Build(Arena(), {}));
  engine::GameObject& bot = engine::GameObject::Create("bot");
  bot.transform().SetPosition({-8, 0, 5});
  auto& agent = bot.AddComponent<nav::NavMeshAgent>();
  agent.SetSpeed(4);
  // Reaches 4 m/s in 0.04 s, so the half second of warm-up steps below leaves the agent at full
  // speed before measuring starts.
  agent.SetAcceleration(100);
  ASSERT_TRUE(agent.SetDestination({8, 0, 5}));
  constexpr float kDt = 1.0f / 60.0f;
  for (int i = 0; i < 30; ++i) device.Step(kDt);
  float remaining = agent.remainingDistance();
  Vector3 previous = bot.transform().position();
  // The warm-up and these 2 s cover at most 10 m of the 16 m walk, so braking at the goal does not
  // disturb the measured frames.
  for (int i = 0; i < 120; ++i) {
    device.Step(kDt);
    const Vector3 now = bot.transform().position();
    const float moved = Vector3::Distance(previous, now);
    // At 4 m/s a frame moves the body about 0.067 m, give or take a quarter. A body that moved
    // only when the crowd steps would show frames of zero and fail here.
    EXPECT_NEAR(moved, 4 * kDt, 0.25f * 4 * kDt) << "frame " << i;
    const float left = agent.remainingDistance();
    EXPECT_LE(left, remaining + 1e-3f) << "frame " << i;
    remaining = left;
    previous = now;
  }
  // The walk runs along z = 5, clear of the wall, so the rest of the path is the plain distance to
  // the goal.
  EXPECT_NEAR(remaining, Vector3::Distance(bot.transform().position(), {8, 0, 5}), 0.2f);
}

TEST_F(Navigation, StopAndResume) {
  ASSERT_TRUE(mesh().Build(Arena(), {}));
  engine::GameObject& bot = engine::GameObject::Create("bot");
  bot.transform().SetPosition({-6, 0, 5});
  auto& agent = bot.AddComponent<nav::NavMeshAgent>();
  agent.SetDestination({6, 0, 5});
  for (int i = 0; i < 25; ++i) device.Step(0.02f);
  agent.Stop();
  // One second to brake; only the drift after that is measured.
  for (int i = 0; i < 50; ++i) device.Step(0.02f);
  const Vector3 held = bot.transform().position();
  for (int i = 0; i < 10; ++i) device.Step(0.02f);
  EXPECT_LT(Vector3::Distance(held, bot.transform().position()), 0.05f);
  // No new destination is given: the agent must still know the one it had before Stop.
  agent.Resume();
  for (int i = 0; i < 300; ++i) device.Step(0.02f);
  EXPECT_LT(Vector3::Distance(bot.transform().position(), {6, 0, 5}), 0.5f);
}

TEST_F(Navigation, CacheIsReusedUntilGeometryOrSettingsChange) {
  const auto dir = std::filesystem::path(VXFPS_BINARY_DIR) / "test-nav-cache";
  // An ASSERT that fails leaves the test before the clean-up at its end, so files of an earlier
  // run may still be here, and a leftover cache would make the first call load instead of build.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const auto cache = dir / "arena.navcache";
  // No file exists yet, so this call has to build, and it also writes the cache that the next call
  // reads.
  const vx::Result<void> built = mesh().LoadOrBuild(Arena(), {}, cache);
  ASSERT_TRUE(built) << built.error();
  EXPECT_EQ(mesh().source(), nav::NavMeshSource::Built);
  ASSERT_TRUE(std::filesystem::exists(cache));
  ASSERT_TRUE(mesh().LoadOrBuild(Arena(), {}, cache));
  EXPECT_EQ(mesh().source(), nav::NavMeshSource::Cache);
  nav::NavMeshPath path;
  EXPECT_TRUE(mesh().CalculatePath({-6, 0, -5}, {-6, 0, 5}, path)) << "a loaded mesh works";

  nav::BuildSettings wider;
  wider.agentRadius = 0.6f;
  ASSERT_TRUE(mesh().LoadOrBuild(Arena(), wider, cache));
  EXPECT_EQ(mesh().source(), nav::NavMeshSource::Built) << "settings changed";
  // The wider settings are kept from the step before, so the added box is the one thing that
  // differs.
  nav::Geometry moved = Arena();
  moved.AddBox({5, 0.5f, 5}, {1, 1, 1}, Quaternion::identity());
  ASSERT_TRUE(mesh().LoadOrBuild(moved, wider, cache));
  EXPECT_EQ(mesh().source(), nav::NavMeshSource::Built) << "geometry changed";

  // An unreadable cache must lead to a new build, not to an error: the call still succeeds and
  // reports Built.
  std::filesystem::resize_file(cache, 40);  // damaged file
  ASSERT_TRUE(mesh().LoadOrBuild(moved, wider, cache));
  EXPECT_EQ(mesh().source(), nav::NavMeshSource::Built);
  std::filesystem::remove_all(dir);
}

// Scenes of several devices that build or load the same mesh share it (it is read-only), each
// with its own queries; it stays for the others when the first device goes.
TEST_F(Navigation, DevicesWithTheSameMeshShareIt) {
  auto meshOf = [](engine::Device& device) -> NavMesh& { return device.scenes().GetActiveScene().System<NavMesh>(); };
  // Held by pointer so that this device can be destroyed in the middle of the test while the
  // second lives on.
  auto first = std::make_unique<engine::Device>();
  engine::Device second, other;
  nav::Geometry moved = Arena();
  moved.AddBox({5, 0.5f, 5}, {1, 1, 1}, Quaternion::identity());
  // The first entry spells out std::pair to give the list its element type; the braced entries
  // after it convert to that type. Two devices get the same geometry and the third gets one more
  // box.
  for (auto [device, geometry] : {std::pair{first.get(), Arena()}, {&second, Arena()}, {&other, moved}}) {
    // Opened inside the fixture's scope and closed at the end of each round, so each mesh is built
    // with its own device current.
    engine::DeviceScope scope(*device);
    ASSERT_TRUE(meshOf(*device).Build(geometry, {}));
  }
  auto shared = [&](engine::Device& device) { return meshOf(device).query()->getAttachedNavMesh(); };
  EXPECT_EQ(shared(*first), shared(second));
  EXPECT_NE(shared(other), shared(second));
  // A Detour query keeps the working state of its searches, so it cannot be shared the way the
  // mesh is.
  EXPECT_NE(meshOf(*first).query(), meshOf(second).query());
  nav::NavMeshPath before, after;
  ASSERT_TRUE(meshOf(*first).CalculatePath({-6, 0, -5}, {-6, 0, 5}, before));
  // The second device's mesh is the one the first device used too; the path asked for below would
  // fail if it had gone with its first user.
  first.reset();
  engine::DeviceScope scope(second);
  ASSERT_TRUE(meshOf(second).CalculatePath({-6, 0, -5}, {-6, 0, 5}, after));
  EXPECT_EQ(after.corners, before.corners);
}

// The nearest polygon is remembered per question: asked again it is Detour's own answer, a miss
// stays a miss, and a new mesh answers for itself (a block now stands on the point).
TEST_F(Navigation, NearestPolygonAskedAgainIsDetoursAnswerForTheMeshOfTheTime) {
  ASSERT_TRUE(mesh().Build(Arena(), {}));
  // Half sizes of the search box: 2 m sideways and 4 m up and down from the point.
  const float extents[3] = {2, 4, 2};
  // The third point is 20 m up, beyond the 4 m reach, and stands for a miss; the fourth is where
  // the block is put later.
  const float questions[][3] = {{3, 0, 5}, {-6, 0.3f, -5}, {3, 20, 5}, {5, 0, 5}};
  // Asks Detour directly with the same box and filter, as the answer to compare against. The
  // reference stays 0 when nothing is found.
  auto detour = [&](const float* at, float* nearest) {
    dtPolyRef ref = 0;
    mesh().query()->findNearestPoly(at, extents, &mesh().filter(), &ref, nearest);
    return ref;
  };
  // The first round asks each question for the first time and the second round repeats it, so a
  // wrongly remembered answer, the miss included, shows in round 1.
  for (int round = 0; round < 2; ++round)
    for (const auto& at : questions) {
      float expected[3] = {}, got[3] = {};
      const dtPolyRef ref = detour(at, expected);
      ASSERT_EQ(mesh().NearestPoly(at, extents, got), ref) << "round " << round << " at " << at[0] << "," << at[2];
      // After a miss there is no nearest point to compare, only the zero reference checked above.
      if (ref) {
        EXPECT_TRUE(expected[0] == got[0] && expected[1] == got[1] && expected[2] == got[2]);
      }
    }
  float before[3], after[3];
  // Asked once more on the old mesh, so the answer for this point is already known when the new
  // mesh comes.
  ASSERT_NE(mesh().NearestPoly(questions[3], extents, before), 0u);
  nav::Geometry blocked = Arena();
  // Covers x and z from 3.5 to 6.5 and reaches y = 2, with the question point at the middle of its
  // base.
  blocked.AddBox({5, 1, 5}, {3, 2, 3}, Quaternion::identity());
  ASSERT_TRUE(mesh().Build(blocked, {}));
  ASSERT_NE(mesh().NearestPoly(questions[3], extents, after), 0u);
  float expected[3];
  detour(questions[3], expected);
  EXPECT_TRUE(expected[0] == after[0] && expected[1] == after[1] && expected[2] == after[2]);
  // The floor at that point is now 1.5 m away sideways and the block's top 2 m up, so a changed
  // answer moves by well over 0.5 m; an answer left from the old mesh would not move at all.
  EXPECT_GT(std::abs(after[0] - before[0]) + std::abs(after[1] - before[1]) + std::abs(after[2] - before[2]), 0.5f);
}

TEST_F(Navigation, EmptyGeometryIsAnError) {
  const vx::Result<void> built = mesh().Build({}, {});
  EXPECT_FALSE(built);
  EXPECT_NE(built.error().find("no geometry"), std::string::npos);
  // After a failed build there is no mesh to sample, so even a generous radius finds nothing.
  nav::NavMeshHit hit;
  EXPECT_FALSE(mesh().SamplePosition({0, 0, 0}, hit, 5.0f));
}

}  // namespace

namespace {

// An open 30 m square floor.
nav::Geometry OpenFloor() {
  nav::Geometry g;
  // The top is at y = 0 and the edges at ± 15, so the walks below stay well inside.
  g.AddBox({0, -0.5f, 0}, {30, 1, 30}, Quaternion::identity());
  return g;
}

// The closest a walking agent comes to an obstacle while it walks from `from` to `to`, with the
// obstacle moved every frame by `move` (or parked).
template <class Move>
float ClosestApproach(engine::Device& device, Vector3 from, Vector3 to, engine::GameObject& obstacle, Move move) {
  engine::GameObject& bot = engine::GameObject::Create("bot");
  bot.transform().SetPosition(from);
  auto& agent = bot.AddComponent<nav::NavMeshAgent>();
  agent.SetSpeed(3.5f);
  // EXPECT and not ASSERT, because GoogleTest's fatal checks return without a value and cannot
  // stand in a function that returns a float.
  EXPECT_TRUE(agent.SetDestination(to));
  float closest = 1e9f;
  // 8 s at 3.5 m/s allow 28 m; the longest walk here is 20 m, which leaves room for a detour.
  for (int i = 0; i < 400; ++i) {
    // The obstacle moves before the step, so the agents react to where it is in this same frame.
    move(obstacle.transform(), i * 0.02f);
    device.Step(0.02f);
    const Vector3 a = bot.transform().position(), b = obstacle.transform().position();
    // Heights are dropped because the obstacle's origin is at y = 0.6 and would add to the
    // distance on the ground.
    closest = std::min(closest, Vector3::Distance({a.x, 0, a.z}, {b.x, 0, b.z}));
  }
  EXPECT_LT(Vector3::Distance(bot.transform().position(), to), 1.0f) << "the agent still arrives";
  return closest;
}

}  // namespace

TEST_F(Navigation, AgentsGoAroundAParkedObstacle) {
  ASSERT_TRUE(mesh().Build(OpenFloor(), {}));
  engine::GameObject& car = engine::GameObject::Create("car");
  car.transform().SetPosition({0, 0.6f, 0});
  auto& obstacle = car.AddComponent<nav::NavMeshObstacle>();
  obstacle.SetRadius(2.0f);
  ASSERT_TRUE(obstacle.isOnNavMesh());
  // The straight line passes about 0.1 m from the car's middle, so keeping more than its 2 m
  // radius away needs a real detour.
  const float closest = ClosestApproach(device, {0, 0, -10}, {0.2f, 0, 10}, car, [](engine::Transform&, float) {});
  EXPECT_GT(closest, 2.2f) << "walked through the parked car";
}

TEST_F(Navigation, AgentsStepOutOfAMovingObstaclesWay) {
  ASSERT_TRUE(mesh().Build(OpenFloor(), {}));
  engine::GameObject& car = engine::GameObject::Create("car");
  car.transform().SetPosition({-12, 0.6f, 0});
  auto& obstacle = car.AddComponent<nav::NavMeshObstacle>();
  obstacle.SetRadius(2.0f);
  // The car drives along x at 6 m/s and reaches the agent's way as the agent does.
  const auto drive = [](engine::Transform& t, float time) { t.SetPosition({-12 + 6 * std::min(time, 4.0f), 0.6f, 0}); };
  // The car gets to x = 0 after 12 / 6 = 2 s, when the agent has walked up to 7 m from z = -6 and
  // is just about there. From 4 s on the car stands at x = 12.
  const float closest = ClosestApproach(device, {0, 0, -6}, {0, 0, 8}, car, drive);
  EXPECT_GT(closest, 2.0f) << "the agent walked into the moving car";
  // The car is moved through its transform alone, so its velocity comes from its change of
  // position and must fall to zero once that stops.
  EXPECT_NEAR(obstacle.velocity().magnitude(), 0.0f, 0.01f) << "parked again at the end";
}

TEST_F(Navigation, WithoutObstaclesAgentsWalkStraight) {
  // The control of the two above: the same walks next to a mere marker come close to it.
  ASSERT_TRUE(mesh().Build(OpenFloor(), {}));
  engine::GameObject& marker = engine::GameObject::Create("marker");
  marker.transform().SetPosition({0, 0.6f, 0});
  EXPECT_LT(ClosestApproach(device, {0, 0, -10}, {0.2f, 0, 10}, marker, [](engine::Transform&, float) {}), 0.5f);
  const auto drive = [](engine::Transform& t, float time) { t.SetPosition({-12 + 6 * std::min(time, 4.0f), 0.6f, 0}); };
  // The first walk's bot is still in the scene, near z = 10 and 2 m past this goal, and the drive
  // takes the marker back to x = -12 in its first frame.
  EXPECT_LT(ClosestApproach(device, {0, 0, -6}, {0, 0, 8}, marker, drive), 1.5f);
}

TEST_F(Navigation, AnAgentHeldStillSteersAroundObstaclesAgainOnceSentOn) {
  // Standing still an agent plans no avoidance; sent on, it goes around the parked car again.
  ASSERT_TRUE(mesh().Build(OpenFloor(), {}));
  engine::GameObject& car = engine::GameObject::Create("car");
  car.transform().SetPosition({0, 0.6f, 0});
  car.AddComponent<nav::NavMeshObstacle>().SetRadius(2.0f);
  engine::GameObject& bot = engine::GameObject::Create("bot");
  bot.transform().SetPosition({0, 0, -10});
  auto& agent = bot.AddComponent<nav::NavMeshAgent>();
  ASSERT_TRUE(agent.SetDestination({0.2f, 0, 10}));
  // One step turns the pending request into a path, so the agent is stopped with a walk still to
  // resume.
  device.Step(0.02f);
  ASSERT_TRUE(agent.hasPath());
  agent.Stop();
  for (int i = 0; i < 50; ++i) device.Step(0.02f);
  const Vector3 held = bot.transform().position();
  for (int i = 0; i < 10; ++i) device.Step(0.02f);
  // Much tighter than in StopAndResume: a held agent may not creep at all, not even from avoidance
  // of the car.
  EXPECT_LT(Vector3::Distance(held, bot.transform().position()), 1e-4f) << "held where it stood";
  agent.Resume();
  float closest = 1e9f;
  for (int i = 0; i < 400; ++i) {
    device.Step(0.02f);
    const Vector3 a = bot.transform().position();
    closest = std::min(closest, Vector3::Distance({a.x, 0, a.z}, {0, 0, 0}));
  }
  EXPECT_LT(Vector3::Distance(bot.transform().position(), {0.2f, 0, 10}), 1.0f) << "arrived";
  EXPECT_GT(closest, 2.2f) << "walked through the parked car";
}

// A crowd fuller than its first room grows: every member joins, obstacles stay in it, and the
// agents already on their way still get where they were going.
TEST_F(Navigation, AFullCrowdGrowsAndItsWalkersStillArrive) {
  ASSERT_TRUE(mesh().Build(OpenFloor(), {}));
  engine::GameObject& car = engine::GameObject::Create("car");
  car.transform().SetPosition({12, 0.6f, 12});
  auto& obstacle = car.AddComponent<nav::NavMeshObstacle>();
  ASSERT_TRUE(obstacle.isOnNavMesh());
  // Holds plain pointers, so it relies on components keeping their address while more objects are
  // created.
  std::vector<nav::NavMeshAgent*> agents;
  auto add = [&](int i) {
    engine::GameObject& bot = engine::GameObject::Create("bot" + std::to_string(i));
    // Rows of 20, 1.3 m apart, going back from z = -3: agent 47 is in column 7 of row 2, at x =
    // -3.9 and z = -5.6. The last row is at z = -12.1, still on the floor.
    bot.transform().SetPosition({-13 + 1.3f * static_cast<float>(i % 20), 0, -3 - 1.3f * static_cast<float>(i / 20)});
    agents.push_back(&bot.AddComponent<nav::NavMeshAgent>());
  };
  for (int i = 0; i < 10; ++i) {
    add(i);
    ASSERT_TRUE(agents.back()->SetDestination(agents.back()->transform().position() + Vector3{0, 0, 13}));
  }
  // Sets the ten walkers on their way before the other 140 join, so the crowd grows under agents
  // that have paths.
  for (int i = 0; i < 5; ++i) device.Step(0.02f);
  for (int i = 10; i < 150; ++i) add(i);
  for (std::size_t i = 0; i < agents.size(); ++i) ASSERT_TRUE(agents[i]->isOnNavMesh()) << "agent " << i;
  EXPECT_TRUE(obstacle.isOnNavMesh());
  for (int i = 0; i < 400; ++i) device.Step(0.02f);
  for (int i = 0; i < 10; ++i) {
    const Vector3 at = agents[static_cast<std::size_t>(i)]->transform().position();
    // Walkers start at z = -3 and go 13 m straight ahead, so each must end at z = 10 in its own
    // column.
    EXPECT_NEAR(at.z, 10.0f, 1.0f) << "agent " << i;
    EXPECT_NEAR(at.x, -13 + 1.3f * static_cast<float>(i), 1.0f) << "agent " << i;
  }
}

// Agents at rest sit crowd updates out only while that changes nothing: the same scene with every
// agent in every update moves every agent to the same bits, frame by frame, while walkers pass
// and bump resting agents, a resting agent is sent off again and another is stopped.
TEST(NavigationRest, RestingAgentsMoveAsTheyWouldInEveryUpdate) {
  struct World {
    engine::Device device;
    std::vector<nav::NavMeshAgent*> agents;
    NavMesh& mesh() { return device.scenes().GetActiveScene().System<NavMesh>(); }
  };
  World resting, walking;
  // The first two rest close together in the path of the third, the fourth rests alone until it is
  // sent off, and the last is given no order.
  const Vector3 starts[] = {{0, 0, 0}, {0.6f, 0, 0.3f}, {-8, 0, 0.2f}, {8, 0, -9}, {-9, 0, 9}};
  for (World* world : {&resting, &walking}) {
    engine::DeviceScope scope(world->device);
    ASSERT_TRUE(world->mesh().Build(OpenFloor(), {}));
    // The only difference between the worlds, set before any agent joins.
    world->mesh().restAgents = world == &resting;
    for (const Vector3& start : starts) {
      engine::GameObject& bot = engine::GameObject::Create("bot");
      bot.transform().SetPosition(start);
      world->agents.push_back(&bot.AddComponent<nav::NavMeshAgent>());
    }
  }
  // Gives both worlds the same orders in the same frames, so a difference in position can only
  // come from resting.
  auto act = [](World& world, int frame) {
    engine::DeviceScope scope(world.device);
    if (frame == 20) world.agents[2]->SetDestination({8, 0, 0.1f});  // walks through the two at rest
    if (frame == 300) world.agents[3]->SetDestination({8, 0, -2});   // rested alone, then goes
    if (frame == 330) world.agents[3]->Stop();
    if (frame == 500) world.agents[3]->Resume();
    world.device.Step(0.02f);
  };
  for (int frame = 0; frame < 700; ++frame) {
    act(resting, frame);
    act(walking, frame);
    for (std::size_t i = 0; i < resting.agents.size(); ++i) {
      const Vector3 a = resting.agents[i]->transform().position(), b = walking.agents[i]->transform().position();
      // Compared with == and no tolerance. ASSERT stops at the first frame that differs, which is
      // the one to look into, since later frames only carry the difference on.
      ASSERT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z) << "agent " << i << " frame " << frame;
    }
  }
  // Guards the comparison above: if the walker never touched the resting agents, equal positions
  // would prove little.
  EXPECT_GT(Vector3::Distance(resting.agents[0]->transform().position(), starts[0]), 0.05f)
      << "the walker pushes the resting agents aside";
  EXPECT_LT(Vector3::Distance(resting.agents[3]->transform().position(), {8, 0, -2}), 1.0f);
}

// A rebuilt mesh takes its agents and obstacles into its new crowd, each in a place of its own.
TEST_F(Navigation, AfterARebuildAgentsAndObstaclesStillWork) {
  ASSERT_TRUE(mesh().Build(OpenFloor(), {}));
  engine::GameObject& car = engine::GameObject::Create("car");
  car.transform().SetPosition({10, 0.6f, 10});
  auto& obstacle = car.AddComponent<nav::NavMeshObstacle>();
  engine::GameObject& bot = engine::GameObject::Create("bot");
  bot.transform().SetPosition({-5, 0, -5});
  auto& agent = bot.AddComponent<nav::NavMeshAgent>();
  // Built again with the agent and the obstacle already in place. Neither is added anew, so the
  // mesh itself has to carry them over.
  ASSERT_TRUE(mesh().Build(OpenFloor(), {}));
  ASSERT_TRUE(agent.isOnNavMesh());
  ASSERT_TRUE(obstacle.isOnNavMesh());
  ASSERT_TRUE(agent.SetDestination({5, 0, -5}));
  for (int i = 0; i < 300; ++i) device.Step(0.02f);
  EXPECT_LT(Vector3::Distance(bot.transform().position(), {5, 0, -5}), 1.0f);
}
