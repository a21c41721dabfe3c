// Static walkable geometry handed to the navigation mesh builder: a triangle soup in world space.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/math.h"

namespace nav {

struct Geometry {
  std::vector<float> vertices;  // x, y, z per vertex
  std::vector<int> triangles;   // three vertex indices per triangle

  void AddTriangle(engine::Vector3 a, engine::Vector3 b, engine::Vector3 c);
  // A box of full extents `size` centred at `center`, turned by `rotation`.
  void AddBox(engine::Vector3 center, engine::Vector3 size, engine::Quaternion rotation);
  // Triangles given by index triples into `points`.
  void AddMesh(const std::vector<engine::Vector3>& points, const std::vector<int>& indices);
  bool empty() const { return triangles.empty(); }
  // A digest of the vertices and triangles (for the cache key).
  std::uint64_t Hash() const;
};

}  // namespace nav
