// The 32 collision layers of game objects, their names, layer masks and the layer collision
// matrix. The matrix is a project setting: it belongs to the device, not to one scene.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace physics {

inline constexpr int kLayerCount = 32;

// Built-in layers, and the game's own ones.
enum Layer : int {
  kDefaultLayer = 0,
  kTransparentFXLayer = 1,
  kIgnoreRaycastLayer = 2,
  kWaterLayer = 4,
  kUILayer = 5,
  kPlayerLayer = 8,       // the local player's body
  kRemoteLayer = 9,       // other players' copies
  kBodyPartLayer = 10,    // hit boxes
  kVehicleLayer = 11,
  kProjectileLayer = 12,
  kAILayer = 13,          // bots
  kTriggerLayer = 14,     // zones: flags, kits, ladders, jump pads, death zones
};

// A set of layers, one bit per layer.
struct LayerMask {
  std::uint32_t value = 0;

  constexpr LayerMask() = default;
  constexpr LayerMask(std::uint32_t bits) : value(bits) {}
  constexpr operator std::uint32_t() const { return value; }
  constexpr bool Contains(int layer) const { return layer >= 0 && layer < kLayerCount && ((value >> layer) & 1u); }

  // The layer named `name`, or -1.
  static int NameToLayer(std::string_view name);
  // The name of a layer, empty when it has none.
  static std::string LayerToName(int layer);
  // The mask of the named layers; unknown names are skipped.
  static LayerMask GetMask(std::initializer_list<std::string_view> names);
};

// Every layer; and every layer except "Ignore Raycast", the default of queries.
inline constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;
inline constexpr std::uint32_t kDefaultRaycastLayers = ~(1u << kIgnoreRaycastLayer);

namespace layers {
// Names a layer (empty clears it). Layers outside 0..31 are ignored.
void SetName(int layer, std::string name);
// Whether objects on the two layers collide and overlap (true for every pair by default).
bool Collide(int a, int b);
void SetIgnore(int a, int b, bool ignore);
// The layers a body on `layer` collides with.
std::uint32_t CollisionMask(int layer);
}  // namespace layers

}  // namespace physics
