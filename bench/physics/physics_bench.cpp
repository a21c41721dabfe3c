// Costs of the physics and navigation platform: ray casts on a map of 2,000 colliders, character
// moves, physics steps with moving hit boxes and ragdolls, navigation mesh builds of the test map
// and path queries on it.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/map/map_loader.h"
#include "platform/nav/nav_mesh.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/world.h"

namespace {

using engine::Vector3;

// A 200 m square floor with 1,999 boxes of assorted sizes standing on it.
void CrowdedMap(engine::Device& device) {
  engine::DeviceScope scope(device);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> place(-100, 100), extent(0.5f, 4.0f);
  engine::GameObject& floor = engine::GameObject::Create("floor");
  floor.transform().SetPosition({0, -0.5f, 0});
  floor.AddComponent<physics::BoxCollider>().SetSize({200, 1, 200});
  for (int i = 0; i < 1999; ++i) {
    engine::GameObject& go = engine::GameObject::Create("crate");
    const Vector3 size(extent(rng), extent(rng), extent(rng));
    go.transform().SetPosition({place(rng), size.y * 0.5f, place(rng)});
    go.transform().SetEulerAngles({0, place(rng) * 1.8f, 0});
    go.AddComponent<physics::BoxCollider>().SetSize(size);
  }
  device.Step(0.02f);
}

void BM_RaycastOn2000Colliders(benchmark::State& state) {
  engine::Device device;
  CrowdedMap(device);
  engine::DeviceScope scope(device);
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> place(-90, 90), height(0.5f, 2.5f), angle(0, 6.2831853f), pitch(-0.3f, 0.1f);
  std::vector<std::pair<Vector3, Vector3>> rays(1024);
  for (auto& [origin, direction] : rays) {
    origin = {place(rng), height(rng), place(rng)};
    const float a = angle(rng);
    direction = Vector3(std::cos(a), pitch(rng), std::sin(a)).normalized();
  }
  physics::RaycastHit hit;
  std::size_t i = 0, hits = 0;
  for (auto _ : state) {
    const auto& [origin, direction] = rays[i++ & 1023];
    hits += physics::Physics::Of(engine::ActiveScene()).Raycast(origin, direction, hit, 100.0f);
  }
  state.counters["hit_ratio"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RaycastOn2000Colliders)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_CharacterMove(benchmark::State& state) {
  engine::Device device;
  CrowdedMap(device);
  engine::DeviceScope scope(device);
  engine::GameObject& player = engine::GameObject::Create("player");
  player.transform().SetPosition({0, 1.05f, 0});
  auto& body = player.AddComponent<physics::CharacterController>();
  int step = 0;
  for (auto _ : state) {
    // Walk in a wide circle, pushing down as movement code does.
    const float a = static_cast<float>(step++) * 0.01f;
    body.Move(Vector3(std::cos(a) * 0.1f, -0.05f, std::sin(a) * 0.1f));
  }
}
BENCHMARK(BM_CharacterMove)->Repetitions(5)->ReportAggregatesOnly(true);

// One physics step of a device in a busy match: players walk in circles carrying seven
// kinematic hit boxes each through pick-up zones (triggers) laid on their path, and a seven-box
// ragdoll, whose parts ignore each other as the game's do, is dropped every three seconds onto
// the trigger of the weapon it leaves and removed ten seconds later, on the crowded map. The
// argument is the number of players: 8 fill a room, 15 are the other players a device sees in a
// match of 16. The label gives the overlapping pairs and contact manifolds at the last step.
void BM_MatchStepWithPlayersAndRagdolls(benchmark::State& state) {
  engine::Device device;
  CrowdedMap(device);
  engine::DeviceScope scope(device);
  const int count = static_cast<int>(state.range(0));
  constexpr Vector3 kParts[][2] = {{{0, 1.65f, 0}, {0.25f, 0.28f, 0.25f}},  {{0, 1.2f, 0}, {0.45f, 0.6f, 0.3f}},
                                   {{0, 0.85f, 0}, {0.4f, 0.2f, 0.28f}},    {{-0.32f, 1.2f, 0}, {0.14f, 0.6f, 0.14f}},
                                   {{0.32f, 1.2f, 0}, {0.14f, 0.6f, 0.14f}}, {{-0.12f, 0.4f, 0}, {0.18f, 0.8f, 0.18f}},
                                   {{0.12f, 0.4f, 0}, {0.18f, 0.8f, 0.18f}}};
  physics::Physics physics = physics::Physics::Of(engine::ActiveScene());
  auto zone = [&](Vector3 at, float radius) -> engine::GameObject& {
    engine::GameObject& go = engine::GameObject::Create("pickup");
    go.transform().SetPosition(at);
    auto& sphere = go.AddComponent<physics::SphereCollider>();
    sphere.SetRadius(radius);
    sphere.SetTrigger(true);
    return go;
  };
  auto figure = [&](Vector3 at, bool kinematic) -> engine::GameObject& {
    engine::GameObject& root = engine::GameObject::Create(kinematic ? "player" : "ragdoll");
    root.transform().SetPosition(at);
    std::vector<physics::Collider*> parts;
    for (const auto& [offset, size] : kParts) {
      engine::GameObject& box = engine::GameObject::Create("part");
      box.transform().SetParent(&root.transform(), false);
      box.transform().SetLocalPosition(offset);
      auto& collider = box.AddComponent<physics::BoxCollider>();
      collider.SetSize(size);
      box.AddComponent<physics::Rigidbody>().SetKinematic(kinematic);
      parts.push_back(&collider);
    }
    if (!kinematic)
      for (std::size_t i = 0; i < parts.size(); ++i)
        for (std::size_t j = i + 1; j < parts.size(); ++j) physics.IgnoreCollision(*parts[i], *parts[j]);
    return root;
  };
  for (int i = 0; i < 12; ++i) {
    const float a = static_cast<float>(i) * 0.5236f;
    zone({std::cos(a) * 10.0f, 1.0f, std::sin(a) * 10.0f}, 1.0f);
  }
  std::vector<engine::GameObject*> players;
  for (int i = 0; i < count; ++i) players.push_back(&figure({0, 0, 0}, true));
  std::vector<std::pair<int, engine::GameObject*>> ragdolls;
  int step = 0;
  for (auto _ : state) {
    for (int i = 0; i < count; ++i) {
      const float a = static_cast<float>(step) * 0.02f + static_cast<float>(i) * 6.2832f / static_cast<float>(count);
      players[static_cast<std::size_t>(i)]->transform().SetPosition({std::cos(a) * 10.0f, 0, std::sin(a) * 10.0f});
    }
    if (step % 150 == 0) {
      const Vector3 at(static_cast<float>(step % 40) - 20.0f, 0.2f, -60.0f);
      engine::GameObject& ragdoll = figure(at, false);
      zone(at + Vector3(0, 0.5f, 0), 1.2f).transform().SetParent(&ragdoll.transform(), true);
      ragdolls.emplace_back(step, &ragdoll);
    }
    if (!ragdolls.empty() && step - ragdolls.front().first >= 500) {
      engine::Destroy(*ragdolls.front().second);
      ragdolls.erase(ragdolls.begin());
    }
    device.Step(0.02f);
    ++step;
  }
  // A label, not counters: every output format needs the same counters in every benchmark.
  btDiscreteDynamicsWorld& dynamics = physics.world().dynamics();
  state.SetLabel(std::to_string(dynamics.getPairCache()->getNumOverlappingPairs()) + " pairs, " +
                 std::to_string(dynamics.getDispatcher()->getNumManifolds()) + " manifolds");
}
BENCHMARK(BM_MatchStepWithPlayersAndRagdolls)
    ->Arg(8)
    ->Arg(15)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

map::MapData TestArena(engine::Device& device) {
  engine::DeviceScope scope(device);
  auto loaded = map::LoadMapFile(map::MapPath("test_arena"));
  if (!loaded) std::abort();
  return *loaded;
}

void BM_NavMeshBuildTestArena(benchmark::State& state) {
  engine::Device device;
  const map::MapData arena = TestArena(device);
  const nav::Geometry geometry = arena.StaticGeometry();
  engine::DeviceScope scope(device);
  for (auto _ : state) {
    nav::NavMesh mesh(device.scenes().GetActiveScene());
    if (!mesh.Build(geometry, arena.navigation)) state.SkipWithError("build failed");
  }
}
BENCHMARK(BM_NavMeshBuildTestArena)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PathQueryTestArena(benchmark::State& state) {
  engine::Device device;
  const map::MapData arena = TestArena(device);
  engine::DeviceScope scope(device);
  nav::NavMesh mesh(device.scenes().GetActiveScene());
  if (!mesh.Build(arena.StaticGeometry(), arena.navigation)) return state.SkipWithError("build failed");
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> place(-18, 18);
  std::vector<std::pair<Vector3, Vector3>> pairs(256);
  for (auto& [a, b] : pairs) a = {place(rng), 0, place(rng)}, b = {place(rng), 0, place(rng)};
  nav::NavMeshPath path;
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& [a, b] = pairs[i++ & 255];
    benchmark::DoNotOptimize(mesh.CalculatePath(a, b, path));
  }
}
BENCHMARK(BM_PathQueryTestArena)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
