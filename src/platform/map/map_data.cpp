/*
 * Looks up map records and supplies the ramp wedge and the world-space geometry for navigation.
 * The wedge's vertices and triangles are separate functions that depend on one vertex order.
 */
#include "platform/map/map_data.h"

#include <iterator>

namespace map {

using engine::Vector3;

bool IsSurface(const std::string& tag) {
  for (const char* s : kSurfaces)
    if (tag == s) return true;
  return false;
}

std::vector<Vector3> RampVertices(Vector3 size) {
  const float w = size.x * 0.5f, h = size.y * 0.5f, l = size.z * 0.5f;
  // RampTriangles indexes this order: 0 to 3 are the bottom corners, 4 and 5 the high edge. Size
  // (2, 1, 4) puts the high edge at y 0.5, z 2.
  return {{-w, -h, -l}, {w, -h, -l}, {-w, -h, l}, {w, -h, l}, {-w, h, l}, {w, h, l}};
}

const std::vector<int>& RampTriangles() {
  // Outward-facing: bottom, slope, high end, left and right sides.
  static const std::vector<int> triangles = {0, 1, 3, 0, 3, 2, 0, 4, 5, 0, 5, 1, 2, 3, 5, 2, 5, 4, 0, 2, 4, 1, 5, 3};
  return triangles;
}

const TeamSpawns* MapData::SpawnsOf(const std::string& team) const {
  for (const TeamSpawns& t : teamSpawns)
    if (t.team == team) return &t;
  return nullptr;
}

nav::Geometry MapData::StaticGeometry() const {
  nav::Geometry g;
  auto placed = [](const Pose& pose, const std::vector<Vector3>& local) {
    std::vector<Vector3> out;
    out.reserve(local.size());
    const engine::Quaternion q = pose.quaternion();
    // Rotated about the local origin first, then moved; the other order would swing the shape
    // around the world origin.
    for (Vector3 v : local) out.push_back(pose.position + q * v);
    return out;
  };
  for (const Box& b : boxes) g.AddBox(b.pose.position, b.size, b.pose.quaternion());
  for (const Ramp& r : ramps) g.AddMesh(placed(r.pose, RampVertices(r.size)), RampTriangles());
  for (const Mesh& m : meshes) g.AddMesh(placed(m.pose, m.vertices), m.indices);
  return g;
}

}  // namespace map
