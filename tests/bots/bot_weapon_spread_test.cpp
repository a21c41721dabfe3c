// A bot's shots scatter more with range and movement and less while it crouches.
#include <gtest/gtest.h>

#include "bots/ai_weapon.h"

namespace {

TEST(BotWeaponSpread, GrowsWithRangeAndMovementShrinksCrouchedAndStopsAtTheMaximum) {
  const AISpread s;
  const float still = AIShotSpread(s, 10, false, false, false);
  EXPECT_FLOAT_EQ(still, s.Base + 10 * s.PerMetre);
  EXPECT_GT(AIShotSpread(s, 40, false, false, false), still);
  EXPECT_FLOAT_EQ(AIShotSpread(s, 10, true, false, false), still + s.Moving);
  EXPECT_FLOAT_EQ(AIShotSpread(s, 10, true, true, false), still + s.Moving + s.SideStep);
  EXPECT_FLOAT_EQ(AIShotSpread(s, 10, false, false, true), still * 0.5f);
  EXPECT_FLOAT_EQ(AIShotSpread(s, 1000, true, true, false), s.Max);
}

}  // namespace
