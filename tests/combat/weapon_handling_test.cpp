// One offline player's weapons: the loadout the class manager hands over, the shotgun's
// round-by-round reload stopped by the fire button, picking up a weapon already carried and a
// new one with every slot filled (the current weapon is thrown with its ammunition).
#include <gtest/gtest.h>

#include <vector>

#include "app/templates/weapon_models.h"
#include "app/templates/player_combat.h"
#include "combat/gun.h"
#include "combat/gun_manager.h"
#include "combat/weapon_links.h"
#include "foundation/update_manager.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"

namespace {

// Drives one player's gun manager without a network and checks loadout, reload, pick-up and throw.
// The fixture builds the player along with a thrower that only records, then runs a second of
// frames so that the weapons are ready. Tests open their own DeviceScope, call the manager or the
// gun, and use Run where the action takes time. What leaves the player's hands is read from the
// recorded list.
struct Thrown {
  int gunID;
  ThrownAmmo ammo;
  bool autoDestroy;
};

class RecordingThrower : public engine::Behaviour, public vx_GunThrower {
 public:
  // Drops the position and stores the rest in call order, so tests can check the number of throws
  // as well as their contents.
  void TrownGun(int gunID, engine::Vector3, ThrownAmmo ammo, bool autoDestroy) override {
    thrown.push_back({gunID, ammo, autoDestroy});
  }
  std::vector<Thrown> thrown;
};

class WeaponHandling : public ::testing::Test {
 protected:
  // The scope ends with SetUp, which is why tests that look up or change objects open another. The
  // update manager, thrower and pool exist before the player that works with them.
  void SetUp() override {
    engine::DeviceScope scope(device);
    engine::GameObject::Create("UpdateManager").AddComponent<vx_UpdateManager>();
    thrower = &engine::GameObject::Create("PickUpManager").AddComponent<RecordingThrower>();
    AddCombatPool();
    AddPlayerCombat(engine::GameObject::Create("Player"), PlayerClass::Assault);
    Run(1.0f);
    weapons = engine::FindObjectOfType<vx_GunManager>();
  }
  void Run(float seconds) {
    for (float t = 0; t < seconds; t += 0.02f) device.Step(0.02f);
  }

  // The device holds the objects that the two pointers below refer to; the fixture doesn't delete
  // them.
  engine::Device device{engine::DeviceOptions{"solo", 1, {}, {}}};
  RecordingThrower* thrower = nullptr;
  vx_GunManager* weapons = nullptr;
};

TEST_F(WeaponHandling, TheAssaultLoadoutIsHandedOverFromTheClassDefaults) {
  ASSERT_NE(weapons, nullptr);
  std::vector<int> ids;
  // An empty slot becomes -1, so it shows up as a mismatch instead of a null access.
  for (const vx_Gun* gun : weapons->PlayerEquip) ids.push_back(gun ? gun->GunID : -1);
  EXPECT_EQ(ids, (std::vector<int>{0, 9, 12, 11}));  // primary, secondary, grenade, knife
  EXPECT_EQ(weapons->m_ReconClass.primary, 7);
  EXPECT_EQ(weapons->GetCurrentGunID(), 0);
  EXPECT_EQ(weapons->AllGuns.size(), 15u);
}

TEST_F(WeaponHandling, FiringDuringTheShotgunReloadStopsAfterTheRoundBeingInserted) {
  engine::DeviceScope scope(device);
  weapons->ChangeToInstant(5);  // the shotgun
  Run(1.0f);
  vx_Gun* shotgun = weapons->GetCurrentWeapon();
  ASSERT_EQ(shotgun->Info.Type, GunType::Shotgun);
  shotgun->SetBulletsLeft(2);
  shotgun->Reload(0);
  // 1.3 s in total: 0.3 for the start, 0.9 for two rounds and 0.1 into the third. The magazine
  // goes from 2 to 4.
  Run(0.3f + 0.45f * 2 + 0.1f);  // start clip and two rounds in
  EXPECT_EQ(shotgun->bulletsLeft(), 4);
  shotgun->OnFire();  // loaded: cancels instead of firing
  // Long enough for several more rounds, so a count of 5 shows that only the one under way was
  // finished.
  Run(2.0f);
  EXPECT_EQ(shotgun->bulletsLeft(), 5);
  EXPECT_FALSE(shotgun->isReloading);
  EXPECT_TRUE(shotgun->CanFire);
  EXPECT_EQ(shotgun->ShotsFired, 0);
}

TEST_F(WeaponHandling, PickingUpACarriedWeaponOnlyAddsAmmunition) {
  engine::DeviceScope scope(device);
  vx_Gun* rifle = weapons->GetCurrentWeapon();
  const int reserve = rifle->numberOfClips;
  // Two magazines and 5 loose rounds. With 30 to a magazine the reserve grows by 65, and no swap
  // begins, so no frames need to run.
  weapons->PickUpGun({0, {}, 0, 2, 5});
  EXPECT_EQ(rifle->numberOfClips, reserve + 2 * rifle->bulletsPerClip + 5);
  EXPECT_TRUE(weapons->CanSwich());
  EXPECT_TRUE(thrower->thrown.empty());
}

TEST_F(WeaponHandling, ANewWeaponWithEverySlotFilledThrowsTheCurrentOne) {
  engine::DeviceScope scope(device);
  vx_Gun* rifle = weapons->GetCurrentWeapon();
  rifle->SetBulletsLeft(12);
  // Gun 7 is in none of the four slots, so this starts a timed swap, and switching stays locked
  // until it ends. The 5 rounds go into the new gun's magazine here, not into its reserve.
  weapons->PickUpGun({7, {}, 0, 3, 5});
  EXPECT_FALSE(weapons->CanSwich());
  Run(weapons->PickUpTime + 0.1f);
  ASSERT_EQ(thrower->thrown.size(), 1u);
  EXPECT_EQ(thrower->thrown[0].gunID, 0);
  EXPECT_EQ(thrower->thrown[0].ammo.magazine, 12);
  // The reserve is kept in rounds but thrown as magazines, hence the division.
  EXPECT_EQ(thrower->thrown[0].ammo.reserve, rifle->numberOfClips / rifle->bulletsPerClip);  // whole magazines
  EXPECT_FALSE(thrower->thrown[0].autoDestroy);
  EXPECT_EQ(weapons->GetCurrentGunID(), 7);
  EXPECT_EQ(weapons->GetCurrentWeapon()->bulletsLeft(), 5);
  EXPECT_EQ(weapons->GetCurrentWeapon()->numberOfClips, 3 * weapons->GetCurrentWeapon()->bulletsPerClip);
  EXPECT_TRUE(weapons->CanSwich());
}

TEST_F(WeaponHandling, AThrownWeaponCarriesWholeMagazines) {
  engine::DeviceScope scope(device);
  vx_Gun* rifle = weapons->GetCurrentWeapon();
  rifle->numberOfClips = 75;  // rounds, with 30-round magazines
  // 75 / 30 gives 2, so the odd 15 rounds are not passed on. The throw is recorded during the call
  // itself.
  weapons->ThrwoCurrent(true);
  ASSERT_EQ(thrower->thrown.size(), 1u);
  EXPECT_EQ(thrower->thrown[0].ammo.reserve, 2);
  EXPECT_TRUE(thrower->thrown[0].autoDestroy);
}

}  // namespace
