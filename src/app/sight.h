// What a player in the match sees by, for the autopilot and the terminal's view: the heights of
// a body's eyes and chest, what blocks a line of sight (the static world and vehicles, not
// bodies, hit boxes, zones or grenades), and the heading of a direction.
#pragma once

#include <cstdint>

#include "platform/engine/math.h"
#include "platform/physics/layers.h"

namespace sight {

inline constexpr float kEyeHeight = 1.6f;
inline constexpr float kChestHeight = 1.2f;
inline constexpr std::uint32_t kBlockers =
    physics::kDefaultRaycastLayers &
    ~((1u << physics::kPlayerLayer) | (1u << physics::kRemoteLayer) | (1u << physics::kBodyPartLayer) |
      (1u << physics::kAILayer) | (1u << physics::kTriggerLayer) | (1u << physics::kProjectileLayer));

// Degrees about the vertical, 0 facing +z, 90 facing +x.
inline float YawOf(engine::Vector3 direction) {
  return engine::Mathf::Atan2(direction.x, direction.z) * engine::Mathf::Rad2Deg;
}

}  // namespace sight
