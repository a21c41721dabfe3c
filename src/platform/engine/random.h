// The device's seeded random generator. Every random choice of the game goes through it, so the
// same seed (DeviceOptions::seed) gives the same run. The numbers are mapped from the raw bits of
// a 32-bit Mersenne Twister by this code (not by the standard distributions, which differ between
// library versions), so a seed gives the same numbers on every platform.
#pragma once

#include <cstdint>
#include <random>

#include "platform/engine/device.h"
#include "platform/engine/math.h"

namespace engine {

// The generator of one device (a device system; use the Random facade in game code).
class RandomGenerator : public DeviceSystem {
 public:
  explicit RandomGenerator(Device& device);

  void InitState(std::uint64_t seed);
  // A uniform integer in [min, maxExclusive); min when the range is empty (max <= min).
  int Range(int min, int maxExclusive);
  // A uniform float in [min, maxInclusive] (either order).
  float Range(float min, float maxInclusive);
  // A uniform float in [0, 1], both ends included.
  float value();
  Vector3 insideUnitSphere();
  Vector3 onUnitSphere();
  Vector2 insideUnitCircle();
  // The raw next 32 bits.
  std::uint32_t NextBits() { return engine_(); }

 private:
  std::mt19937 engine_;
};

// The game's spelling, for the current device: `Random::Range(150, 200)` is one of 150..199,
// `Random::Range(1.0f, 1.5f)` lies in [1, 1.5].
struct Random {
  static void InitState(std::uint64_t seed) { Generator().InitState(seed); }
  static int Range(int min, int maxExclusive) { return Generator().Range(min, maxExclusive); }
  static float Range(float min, float maxInclusive) { return Generator().Range(min, maxInclusive); }
  static float value() { return Generator().value(); }
  static Vector3 insideUnitSphere() { return Generator().insideUnitSphere(); }
  static Vector3 onUnitSphere() { return Generator().onUnitSphere(); }
  static Vector2 insideUnitCircle() { return Generator().insideUnitCircle(); }
  static RandomGenerator& Generator() { return Device::Current().System<RandomGenerator>(); }
};

}  // namespace engine
