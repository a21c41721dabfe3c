/*
 * Pins down the random numbers a device hands out: repeatable for a seed, identical on each
 * platform and within the stated bounds. Random draws from the generator of the current device, so
 * every test opens a DeviceScope or calls Draws, which opens one. Each draw advances that
 * generator, which makes the order and number of calls part of the expected result.
 */
#include "platform/engine/random.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace engine;

namespace {

// Mixes integer, float and sphere draws, so a change in how any of the three consumes the
// generator shows up in the comparison. A second call on the same device continues its sequence.
std::vector<float> Draws(Device& device) {
  DeviceScope scope(device);
  std::vector<float> out;
  for (int i = 0; i < 50; ++i) {
    out.push_back(static_cast<float>(Random::Range(0, 1000)));
    out.push_back(Random::Range(-2.0f, 2.0f));
    out.push_back(Random::insideUnitSphere().x);
  }
  return out;
}

DeviceOptions Seeded(std::uint64_t seed) {
  DeviceOptions options;
  options.seed = seed;
  return options;
}

TEST(RandomTest, SameSeedSameNumbersOtherSeedOthers) {
  Device a(Seeded(42)), b(Seeded(42)), c(Seeded(43));
  EXPECT_EQ(Draws(a), Draws(b));
  EXPECT_NE(Draws(a), Draws(c));
  DeviceScope scope(c);
  // This device has already produced numbers, so matching a fresh device shows that InitState
  // drops the old position as well as the old seed.
  Random::InitState(42);
  Device fresh(Seeded(42));
  EXPECT_EQ(Draws(c), Draws(fresh)) << "InitState restarts the sequence";
}

TEST(RandomTest, TheMappingIsFixedAcrossPlatforms) {
  // The first draws for seed 1 under this mapping; a change here changes every recorded replay.
  Device device(Seeded(1));
  DeviceScope scope(device);
  std::vector<int> ints;
  for (int i = 0; i < 5; ++i) ints.push_back(Random::Range(0, 100));
  EXPECT_EQ(ints, (std::vector<int>{34, 65, 95, 24, 42}));
  EXPECT_FLOAT_EQ(Random::value(), 0.58407235f);
  EXPECT_FLOAT_EQ(Random::Range(1.0f, 1.5f), 1.0860132f);
}

TEST(RandomTest, IntegerMaxIsExclusiveFloatMaxInclusive) {
  Device device;
  DeviceScope scope(device);
  std::set<int> seen;
  // 2000 draws over 50 integers give about 40 hits each, enough for all of them to turn up.
  for (int i = 0; i < 2000; ++i) {
    const int v = Random::Range(150, 200);
    ASSERT_GE(v, 150);
    ASSERT_LT(v, 200);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 50u) << "every integer of the range comes up";
  // An empty or reversed range answers its minimum.
  EXPECT_EQ(Random::Range(5, 5), 5);
  EXPECT_EQ(Random::Range(5, 2), 5);
  // The widest possible range: max minus min is 4294967295, which does not fit in an int. The
  // minimum is spelled as a subtraction because 2147483648 is not an int literal.
  EXPECT_GE(Random::Range(-2147483647 - 1, 2147483647), -2147483647 - 1);

  // Both start outside the range on the far side, so the first draw replaces them.
  float lo = 2, hi = -1;
  for (int i = 0; i < 5000; ++i) {
    const float v = Random::Range(1.0f, 1.5f);
    ASSERT_GE(v, 1.0f);
    ASSERT_LE(v, 1.5f);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
    const float u = Random::value();
    ASSERT_GE(u, 0.0f);
    ASSERT_LE(u, 1.0f);
  }
  // Each 0.01 margin is 2% of the 0.5 wide range, so about 100 of the 5000 draws fall into it.
  EXPECT_LT(lo, 1.01f);
  EXPECT_GT(hi, 1.49f);
  EXPECT_EQ(Random::Range(3.0f, 3.0f), 3.0f);
}

TEST(RandomTest, SpherePointsLieInsideAndOn) {
  Device device;
  DeviceScope scope(device);
  for (int i = 0; i < 1000; ++i) {
    ASSERT_LE(Random::insideUnitSphere().sqrMagnitude(), 1.0f);
    // Normalising rounds, so the length is compared with a tolerance, while the inside checks are
    // strict upper bounds.
    ASSERT_NEAR(Random::onUnitSphere().magnitude(), 1.0f, 1e-5f);
    ASSERT_LE(Random::insideUnitCircle().sqrMagnitude(), 1.0f);
  }
}

}  // namespace
