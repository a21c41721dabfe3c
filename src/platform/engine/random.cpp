#include "platform/engine/random.h"

#include <limits>

namespace engine {

RandomGenerator::RandomGenerator(Device& device) { InitState(device.options().seed); }

void RandomGenerator::InitState(std::uint64_t seed) {
  // Both halves of the seed matter; seed_seq's mixing is fixed by the standard.
  std::seed_seq sequence{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32)};
  engine_.seed(sequence);
}

int RandomGenerator::Range(int min, int maxExclusive) {
  if (maxExclusive <= min) return min;
  const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - min);
  // Rejection keeps every value equally likely: draws above the last whole multiple of the span
  // are thrown away.
  const std::uint64_t range = std::uint64_t{1} << 32;
  const std::uint64_t limit = range - range % span;
  std::uint64_t bits;
  do {
    bits = engine_();
  } while (bits >= limit);
  return static_cast<int>(min + static_cast<std::int64_t>(bits % span));
}

float RandomGenerator::value() {
  // 24 bits fill a float's mantissa exactly; dividing by 2^24 - 1 makes 1 reachable.
  return static_cast<float>(engine_() >> 8) / 16777215.0f;
}

float RandomGenerator::Range(float min, float maxInclusive) {
  const float t = value();
  const float result = min + (maxInclusive - min) * t;
  return t >= 1.0f ? maxInclusive : result;
}

Vector3 RandomGenerator::insideUnitSphere() {
  for (;;) {
    const Vector3 p{value() * 2.0f - 1.0f, value() * 2.0f - 1.0f, value() * 2.0f - 1.0f};
    if (p.sqrMagnitude() <= 1.0f) return p;
  }
}

Vector3 RandomGenerator::onUnitSphere() {
  for (;;) {
    const Vector3 p = insideUnitSphere();
    if (p.sqrMagnitude() > 1e-6f) return p / p.magnitude();
  }
}

Vector2 RandomGenerator::insideUnitCircle() {
  for (;;) {
    const Vector2 p{value() * 2.0f - 1.0f, value() * 2.0f - 1.0f};
    if (p.sqrMagnitude() <= 1.0f) return p;
  }
}

}  // namespace engine
