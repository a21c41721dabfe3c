/*
 * Turns a map's boxes, ramps and meshes into collider objects under one root, then builds the
 * navigation mesh or loads it from its cache. The navigation geometry comes from the map records,
 * not from the colliders, so a change to how a shape is placed here has to be matched in
 * MapData::StaticGeometry.
 */
#include <string>

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/map/map_loader.h"
#include "platform/nav/nav_mesh.h"
#include "platform/physics/collider.h"

namespace map {

namespace {

engine::GameObject& Piece(engine::Scene& scene, engine::Transform& root, const std::string& name,
                          const std::string& fallback, const Pose& pose, const std::string& surface, int layer) {
  engine::GameObject& go = scene.CreateGameObject(name.empty() ? fallback : name);
  // Parented before the pose is set: joining with false keeps the local values, so a world pose
  // set earlier would be taken as relative to the root.
  go.transform().SetParent(&root, false);
  go.transform().SetPositionAndRotation(pose.position, pose.quaternion());
  go.SetTag(surface);
  go.SetLayer(layer);
  return go;
}

}  // namespace

Result<engine::GameObject*> BuildScene(engine::Scene& scene, const MapData& map, const BuildOptions& options) {
  engine::GameObject* root = nullptr;
  {
    // The inner block ends this scope before the navigation work; `root` is declared outside to
    // outlive it.
    engine::BuildScope build(scene);
    root = &scene.CreateGameObject(map.name);
    engine::Transform& parent = root->transform();
    for (std::size_t i = 0; i < map.boxes.size(); ++i) {
      const Box& b = map.boxes[i];
      engine::GameObject& go = Piece(scene, parent, b.name, "box" + std::to_string(i), b.pose, b.surface, b.layer);
      go.AddComponent<physics::BoxCollider>().SetSize(b.size);
    }
    for (std::size_t i = 0; i < map.ramps.size(); ++i) {
      const Ramp& r = map.ramps[i];
      engine::GameObject& go = Piece(scene, parent, r.name, "ramp" + std::to_string(i), r.pose, r.surface, r.layer);
      go.AddComponent<physics::MeshCollider>().SetMesh(RampVertices(r.size), RampTriangles());
    }
    for (std::size_t i = 0; i < map.meshes.size(); ++i) {
      const Mesh& m = map.meshes[i];
      engine::GameObject& go = Piece(scene, parent, m.name, "mesh" + std::to_string(i), m.pose, m.surface, m.layer);
      go.AddComponent<physics::MeshCollider>().SetMesh(m.vertices, m.indices);
    }
  }
  if (options.buildNavMesh) {
    nav::NavMesh& mesh = scene.System<nav::NavMesh>();
    const nav::Geometry geometry = map.StaticGeometry();
    // "maps/a.json" is cached as "maps/a.navcache". A map without a file has no place for a cache
    // and is built directly.
    const vx::Result<void> built =
        options.useNavCache && !map.file.empty()
            ? mesh.LoadOrBuild(geometry, map.navigation, std::filesystem::path(map.file).replace_extension(".navcache"))
            : mesh.Build(geometry, map.navigation);
    if (!built) return vx::Fail(MapError{map.file.string(), "geometry", built.error()});
  }
  return root;
}

}  // namespace map
