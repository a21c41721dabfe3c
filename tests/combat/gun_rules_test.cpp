/*
 * Checks the arithmetic of guns without a scene: the fire schedule, spread, reloads, ammo
 * pick-ups, fire-mode switching, weapon state and the aim point. The tests own the state and pass
 * it in, so a fire time or a GunAmmo carries over from one call to the next. The ammunition mode
 * decides what numberOfClips counts: loose rounds in Bullets mode, magazines in Clips mode. A
 * timed reload is a begin call followed by a finish call, while a round-by-round reload asks for
 * the count, adds that many rounds and then finishes.
 */
#include "combat/gun_rules.h"

#include <gtest/gtest.h>

namespace {

// Holds the trigger for `frames` frames of `dt` seconds from `start`; returns shots per frame.
std::vector<int> HoldTrigger(float& nextFireTime, float start, float dt, int frames, float fireRate, int& rounds) {
  std::vector<int> shots;
  float now = start;
  for (int f = 0; f < frames; ++f) {
    now += dt;
    // Waking has to come before the loop, because it pulls a stale fire time up to the present.
    // Without it a gun last due at 1 s would owe about 490 shots at 50 s with a 0.1 s interval,
    // limited only by its rounds.
    WakeFireSchedule(nextFireTime, now, dt, fireRate);
    int fired = 0;
    while (ShotDue(nextFireTime, now, rounds)) {
      ++fired;
      --rounds;
      // The next shot is timed from the previous one, not from now, so the rest of a long frame
      // carries over: 0.25 s frames at a 0.1 s interval average 2.5 shots, hence two or three.
      nextFireTime += fireRate;
    }
    shots.push_back(fired);
  }
  return shots;
}

TEST(FireSchedule, LongFramesFireTwoOrThreeRounds) {
  float next = 0;
  int rounds = 100;
  const auto shots = HoldTrigger(next, 10.0f, 0.25f, 8, 0.1f, rounds);
  for (int s : shots) {
    EXPECT_GE(s, 2);
    EXPECT_LE(s, 3);
  }
}

TEST(FireSchedule, LongFrameNeverFiresMoreThanLoaded) {
  float next = 0;
  int rounds = 2;
  const auto shots = HoldTrigger(next, 10.0f, 0.5f, 3, 0.1f, rounds);
  // Half a second has time for about five shots, but the two loaded rounds end the first frame's
  // loop and leave nothing for the later frames.
  EXPECT_EQ(shots, (std::vector<int>{2, 0, 0}));
  EXPECT_EQ(rounds, 0);
}

TEST(FireSchedule, FirstFrameAfterIdlePauseFiresOneShot) {
  float next = 1.0f;  // last shot long ago
  int rounds = 30;
  const auto shots = HoldTrigger(next, 50.0f, 1.0f / 60, 1, 0.1f, rounds);
  EXPECT_EQ(shots.front(), 1);
  // An idle pause does not bank shots: even a long first frame fires as one frame's worth.
  float next2 = 1.0f;
  int rounds2 = 30;
  EXPECT_EQ(HoldTrigger(next2, 50.0f, 0.05f, 1, 0.1f, rounds2).front(), 1);
}

TEST(Spread, StaysWithinBounds) {
  // Floor 1, ceiling 4 and growth 0.2 per firing step: 15 steps cover the distance, so 100 steps
  // test the clamp as well as the growth.
  const SpreadSettings s{1.0f, 4.0f, 0.2f, 0.5f};
  float spread = 1.0f;
  for (int i = 0; i < 100; ++i) spread = StepSpread(spread, true, false, s);
  EXPECT_FLOAT_EQ(spread, 4.0f);
  for (int i = 0; i < 100; ++i) spread = StepSpread(spread, false, false, s);
  EXPECT_FLOAT_EQ(spread, 1.0f);
  // Crouching halves the floor and the growth.
  for (int i = 0; i < 100; ++i) spread = StepSpread(spread, false, true, s);
  EXPECT_FLOAT_EQ(spread, 0.5f);
  // One crouched firing step from the halved floor adds half of 0.2, giving 0.6.
  EXPECT_FLOAT_EQ(StepSpread(0.5f, true, true, s), 0.6f);
  // A sniper's aimed bounds are both 0.01.
  EXPECT_FLOAT_EQ(StepSpread(3.0f, true, false, {0.01f, 0.01f, 0.2f, 0.5f}), 0.01f);
  // A value below the floor is raised to it, so equal bounds pin the spread from both sides.
  EXPECT_FLOAT_EQ(StepSpread(0.0f, false, false, {0.01f, 0.01f, 0.2f, 0.5f}), 0.01f);
}

struct ReloadCase {
  AmmunitionType mode;
  GunAmmo before;
  int perClip;
  GunAmmo after;
};

TEST(Reload, TimedReloadInBothModes) {
  // In Bullets mode the reload tops up from the reserve: {10, 15} lacks 20 rounds, gets the 15
  // there are and ends at {25, 0}. In Clips mode a whole magazine replaces the old one, so the 10
  // rounds left in {10, 3} are not kept and the result is {30, 2}.
  const ReloadCase cases[] = {
      {AmmunitionType::Bullets, {10, 15}, 30, {25, 0}},
      {AmmunitionType::Bullets, {10, 100}, 30, {30, 80}},
      {AmmunitionType::Bullets, {0, 30}, 30, {30, 0}},
      {AmmunitionType::Clips, {10, 3}, 30, {30, 2}},
      {AmmunitionType::Clips, {0, 1}, 30, {30, 0}},
  };
  for (const auto& c : cases) {
    GunAmmo ammo = c.before;
    BeginTimedReload(ammo, c.mode, false);
    FinishTimedReload(ammo, c.mode, c.perClip);
    EXPECT_EQ(ammo.bulletsLeft, c.after.bulletsLeft) << ToString(c.mode) << " " << c.before.bulletsLeft;
    EXPECT_EQ(ammo.numberOfClips, c.after.numberOfClips) << ToString(c.mode) << " " << c.before.bulletsLeft;
  }
}

// The flag on the second begin marks a reload whose magazine is already paid for, so two begins
// and one finish take the count from 3 to 2, not to 1.
TEST(Reload, ResumedClipsReloadSpendsNoSecondMagazine) {
  GunAmmo ammo{5, 3};
  BeginTimedReload(ammo, AmmunitionType::Clips, false);  // holstered before it finished
  BeginTimedReload(ammo, AmmunitionType::Clips, true);   // resumed at the next draw
  FinishTimedReload(ammo, AmmunitionType::Clips, 30);
  EXPECT_EQ(ammo.bulletsLeft, 30);
  EXPECT_EQ(ammo.numberOfClips, 2);
}

TEST(Reload, RoundByRoundInBothModes) {
  GunAmmo bullets{2, 4};
  // Six rounds are missing but the reserve holds four, so the smaller number wins.
  const int count = RoundByRoundCount(bullets, 8);
  EXPECT_EQ(count, 4);
  for (int i = 0; i < count; ++i) AddBullet(bullets, AmmunitionType::Bullets, 1);
  FinishRoundByRound(bullets, AmmunitionType::Bullets);
  EXPECT_EQ(bullets.bulletsLeft, 6);
  EXPECT_EQ(bullets.numberOfClips, 0);

  GunAmmo clips{2, 3};
  // The number of magazines limits the count here, three against six missing rounds, yet the whole
  // reload costs one magazine: 3 becomes 2.
  EXPECT_EQ(RoundByRoundCount(clips, 8), 3);
  for (int i = 0; i < 3; ++i) AddBullet(clips, AmmunitionType::Clips, 1);
  FinishRoundByRound(clips, AmmunitionType::Clips);
  EXPECT_EQ(clips.bulletsLeft, 5);
  EXPECT_EQ(clips.numberOfClips, 2);
  EXPECT_EQ(RoundByRoundCount({8, 3}, 8), 0);
}

TEST(AmmoPickUp, ClipsNeverExceedTheCap) {
  GunAmmo ammo{30, 8};
  // Five magazines are offered, but from 8 there is room for two under the cap of 10; the return
  // value is what was really added.
  EXPECT_EQ(PickUpAmmo(ammo, AmmunitionType::Clips, GunType::Machinegun, 30, 10, 0, 5, 0), 2);
  EXPECT_EQ(ammo.numberOfClips, 10);
  EXPECT_EQ(PickUpAmmo(ammo, AmmunitionType::Clips, GunType::Machinegun, 30, 10, 0, 5, 0), 0);
  EXPECT_EQ(ammo.numberOfClips, 10);
}

TEST(AmmoPickUp, BulletsModeAddsRoundsGrenadesAndIgnoresKnives) {
  GunAmmo rifle{30, 10};
  // Two magazines of 30 and 7 loose rounds make 67. The cap of 10 does not hold back the rounds of
  // Bullets mode, so the reserve reaches 77.
  EXPECT_EQ(PickUpAmmo(rifle, AmmunitionType::Bullets, GunType::Machinegun, 30, 10, 7, 2, 1), 67);
  EXPECT_EQ(rifle.numberOfClips, 77);
  GunAmmo grenade{1, 2};
  EXPECT_EQ(PickUpAmmo(grenade, AmmunitionType::Bullets, GunType::Grenade, 1, 10, 7, 2, 1), 1);
  EXPECT_EQ(grenade.numberOfClips, 3);
  GunAmmo knife{1, 0};
  EXPECT_EQ(PickUpAmmo(knife, AmmunitionType::Clips, GunType::Knife, 1, 10, 7, 2, 1), 0);
  EXPECT_EQ(knife.numberOfClips, 0);
}

TEST(AmmoPickUp, ThrownWeaponCarriesWholeMagazines) {
  // 75 rounds hold two full magazines of 30; the division drops the other 15.
  EXPECT_EQ(ReserveInClips({30, 75}, AmmunitionType::Bullets, 30), 2);
  EXPECT_EQ(ReserveInClips({30, 4}, AmmunitionType::Clips, 30), 4);
  EXPECT_EQ(InitialReserve(5, 30, AmmunitionType::Bullets), 150);
  EXPECT_EQ(InitialReserve(5, 30, AmmunitionType::Clips), 5);
}

// The modes cycle from Machinegun to Burst to Pistol and back, skipping those the gun does not
// allow. An empty result means there is nothing to switch to, as for a Sniper even with every flag
// set.
TEST(FireMode, SwitchFollowsTheAllowedModes) {
  struct Case {
    GunType from;
    bool autoOk, semiOk, singleOk;
    std::optional<GunType> to;
  };
  const Case cases[] = {
      {GunType::Machinegun, true, true, true, GunType::Burst},
      {GunType::Machinegun, true, false, true, GunType::Pistol},
      {GunType::Machinegun, true, false, false, std::nullopt},
      {GunType::Burst, true, true, true, GunType::Pistol},
      {GunType::Burst, true, true, false, GunType::Machinegun},
      {GunType::Pistol, true, true, true, GunType::Machinegun},
      {GunType::Pistol, false, true, true, GunType::Burst},
      {GunType::Sniper, true, true, true, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NextFireMode(c.from, c.autoOk, c.semiOk, c.singleOk), c.to) << ToString(c.from);
}

// The order of precedence matters when inputs overlap: reloading beats firing, aiming beats
// running, and firing while aiming has a state of its own.
TEST(WeaponState, FollowsFiringAimingReloadingRunning) {
  EXPECT_EQ(WeaponState(true, false, false, false), PlayerFPState::Firing);
  EXPECT_EQ(WeaponState(true, false, true, false), PlayerFPState::FireAiming);
  EXPECT_EQ(WeaponState(false, false, true, true), PlayerFPState::Aiming);
  EXPECT_EQ(WeaponState(true, true, false, false), PlayerFPState::Reloading);
  EXPECT_EQ(WeaponState(false, false, false, true), PlayerFPState::Running);
  EXPECT_EQ(WeaponState(false, false, false, false), PlayerFPState::Idle);
}

TEST(AimPoint, CloseTargetsFromTheCameraFarOnesFromTheMuzzle) {
  using engine::Vector3;
  const Vector3 camera{0, 1.6f, 0}, forward{0, 0, 1}, muzzle{0.3f, 1.4f, 0.5f};
  const auto none = SolveAim(camera, forward, engine::Quaternion::identity(), muzzle, std::nullopt);
  EXPECT_EQ(none.position, camera);
  EXPECT_EQ(none.aimPoint, (Vector3{0, 1.6f, 100}));

  // A hit 4 m away is not used as the aim point; the shot leaves the camera along the view axis,
  // just as with no hit.
  const auto close = SolveAim(camera, forward, engine::Quaternion::identity(), muzzle, Vector3{0, 1.6f, 4});
  EXPECT_EQ(close.position, camera);
  EXPECT_EQ(close.aimPoint, (Vector3{0, 1.6f, 100}));

  const Vector3 farHit{0, 1.6f, 30};
  const auto far = SolveAim(camera, forward, engine::Quaternion::identity(), muzzle, farHit);
  EXPECT_EQ(far.position, muzzle);
  EXPECT_EQ(far.aimPoint, farHit);
  // The muzzle sits 0.3 m right of and 0.2 m below the camera, so a shot keeping the camera's
  // rotation would run parallel to the view and miss the hit by that offset.
  EXPECT_EQ(far.rotation * Vector3::forward(), (farHit - muzzle).normalized());
}

}  // namespace
