/*
 * Keeps the layer names and the layer collision matrix in one table per device and answers lookups
 * by name, number, mask or pair from it. The matrix starts with every pair colliding and is
 * changed in mirrored pairs, so it stays symmetric. Calls that take a layer number check its range
 * first, which keeps every array index and bit shift within 0 to 31.
 */
#include "platform/physics/layers.h"

#include <array>

#include "platform/engine/device.h"

namespace physics {

namespace {

struct LayerTable {
  std::array<std::string, kLayerCount> names;
  // Bit b of collides[a]: layers a and b collide.
  std::array<std::uint32_t, kLayerCount> collides;

  LayerTable() {
    collides.fill(kAllLayers);
    names[kDefaultLayer] = "Default";
    names[kTransparentFXLayer] = "TransparentFX";
    names[kIgnoreRaycastLayer] = "Ignore Raycast";
    names[kWaterLayer] = "Water";
    names[kUILayer] = "UI";
    names[kPlayerLayer] = "Player";
    names[kRemoteLayer] = "Remote";
    names[kBodyPartLayer] = "BodyPart";
    names[kVehicleLayer] = "Vehicle";
    names[kProjectileLayer] = "Projectile";
    names[kAILayer] = "AI";
    names[kTriggerLayer] = "Trigger";
  }
};

engine::DeviceLocal<LayerTable> table;

bool Valid(int layer) { return layer >= 0 && layer < kLayerCount; }

}  // namespace

int LayerMask::NameToLayer(std::string_view name) {
  // Unnamed slots hold an empty string, so without this check an empty name would match the first
  // of them, layer 3 in the initial table.
  if (name.empty()) return -1;
  const LayerTable& t = table.get();
  // Names need not be unique: the lowest-numbered match wins.
  for (int i = 0; i < kLayerCount; ++i)
    if (t.names[static_cast<std::size_t>(i)] == name) return i;
  return -1;
}

std::string LayerMask::LayerToName(int layer) {
  return Valid(layer) ? table.get().names[static_cast<std::size_t>(layer)] : std::string();
}

// For "Water" and "Player" the result is (1 << 4) | (1 << 8) = 0x110; if no name is known it is 0.
LayerMask LayerMask::GetMask(std::initializer_list<std::string_view> names) {
  std::uint32_t bits = 0;
  for (std::string_view name : names)
    if (int layer = NameToLayer(name); layer >= 0) bits |= 1u << layer;
  return bits;
}

namespace layers {

void SetName(int layer, std::string name) {
  if (Valid(layer)) table.get().names[static_cast<std::size_t>(layer)] = std::move(name);
}

bool Collide(int a, int b) {
  if (!Valid(a) || !Valid(b)) return false;
  return (table.get().collides[static_cast<std::size_t>(a)] >> b) & 1u;
}

void SetIgnore(int a, int b, bool ignore) {
  if (!Valid(a) || !Valid(b)) return;
  LayerTable& t = table.get();
  // Ignoring 8 and 10 clears bit 10 of row 8 and bit 8 of row 10, so Collide gives one answer in
  // either order.
  auto set = [&](int x, int y) {
    auto& row = t.collides[static_cast<std::size_t>(x)];
    row = ignore ? (row & ~(1u << y)) : (row | (1u << y));
  };
  set(a, b);
  set(b, a);
}

std::uint32_t CollisionMask(int layer) { return Valid(layer) ? table.get().collides[static_cast<std::size_t>(layer)] : 0; }

}  // namespace layers

}  // namespace physics
