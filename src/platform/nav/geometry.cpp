/*
 * Collects triangles into flat vertex and index arrays that only grow, and condenses them to a
 * 64-bit value for telling one geometry from another. Boxes go through AddMesh while single
 * triangles append directly, and both offset new indices by the number of vertices already held.
 * Equal vertices are not merged, and the order of calls shapes the arrays and so the hash.
 */
#include "platform/nav/geometry.h"

#include <openssl/evp.h>

#include <cstring>

namespace nav {

using engine::Vector3;

void Geometry::AddTriangle(Vector3 a, Vector3 b, Vector3 c) {
  const int base = static_cast<int>(vertices.size() / 3);
  for (Vector3 v : {a, b, c}) vertices.insert(vertices.end(), {v.x, v.y, v.z});
  triangles.insert(triangles.end(), {base, base + 1, base + 2});
}

void Geometry::AddBox(Vector3 center, Vector3 size, engine::Quaternion rotation) {
  const Vector3 h = size * 0.5f;
  std::vector<Vector3> corners;
  // Bits 0, 1 and 2 of i choose the positive side in x, y and z, so corner 5 is (+x, -y, +z);
  // faces depends on this numbering.
  for (int i = 0; i < 8; ++i)
    corners.push_back(center + rotation * Vector3((i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z));
  // Outward-facing triangles (counter-clockwise seen from outside), as Recast expects.
  static const int faces[] = {0, 4, 6, 0, 6, 2,   1, 3, 7, 1, 7, 5,   0, 1, 5, 0, 5, 4,
                              2, 6, 7, 2, 7, 3,   0, 2, 3, 0, 3, 1,   4, 5, 7, 4, 7, 6};
  AddMesh(corners, std::vector<int>(std::begin(faces), std::end(faces)));
}

void Geometry::AddMesh(const std::vector<Vector3>& points, const std::vector<int>& indices) {
  const int base = static_cast<int>(vertices.size() / 3);
  const int count = static_cast<int>(points.size());
  for (Vector3 v : points) vertices.insert(vertices.end(), {v.x, v.y, v.z});
  for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
    const int a = indices[i], b = indices[i + 1], c = indices[i + 2];
    // A triple with an index outside points is dropped, though the points themselves stay.
    if (a < 0 || b < 0 || c < 0 || a >= count || b >= count || c >= count) continue;
    triangles.insert(triangles.end(), {base + a, base + b, base + c});
  }
}

std::uint64_t Geometry::Hash() const {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
  EVP_DigestUpdate(ctx, vertices.data(), vertices.size() * sizeof(float));
  EVP_DigestUpdate(ctx, triangles.data(), triangles.size() * sizeof(int));
  EVP_DigestFinal_ex(ctx, digest, &length);
  EVP_MD_CTX_free(ctx);
  std::uint64_t out = 0;
  // Keeps the first eight digest bytes, in the machine's byte order.
  std::memcpy(&out, digest, sizeof(out));
  return out;
}

}  // namespace nav
