// Fighting in a real match on the test arena with the real player templates: the state stream
// moving remote copies, shots and grenades replayed on the other devices without damage, the
// weapon-blocked state reaching a late joiner, friendly fire, a blast's fall-off and team
// rules, fire burning the player standing in it, a map health kit on every device, a weapon
// dropped on death and taken by another player, and a called-in kit.
#include "match_fixture.h"

#include "app/templates/combat_items.h"
#include "app/templates/player_template.h"
#include "combat/blast.h"
#include "combat/network_gun.h"
#include "combat/ammo_kit.h"
#include "combat/damage_area.h"
#include "combat/gun.h"
#include "combat/gun_manager.h"
#include "combat/gun_pick_up.h"
#include "combat/medical_kit.h"
#include "combat/player_damage_manager.h"
#include "combat/player_sync.h"
#include "combat/projectile.h"
#include "combat/sync_weapon.h"
#include "match/player_properties.h"
#include "match/network_helper.h"
#include "platform/engine/input.h"
#include "platform/engine/resources.h"

namespace scenario {
namespace {

using engine::Mathf;
using engine::Vector3;

constexpr float kEyeHeight = 1.6f;
constexpr float kChestHeight = 1.2f;
// The arena's repeating damage area (5 a second, 1.5 m around) and its health kit.
const Vector3 kBurningSpot{6, 0, 0};
const Vector3 kHealthKitSpot{0, 0, 6};

class CombatAcrossDevices : public MatchFixture {
 protected:
  // Ann (Delta, master) and Bob (Recon) spawned and past their spawn protection.
  void Start() {
    ann = &AddDevice("Ann");
    bob = &AddDevice("Bob");
    StartMatch(*ann, *bob, TeamRoom("TDM", 300, 0));
    WaitForTheEndOfSpawnProtection();
  }
  // Ann (Delta, master), Bob and Cat in the teams given, spawned and past spawn protection.
  void StartThree(net::Table room, int bobTeam, int catTeam) {
    ann = &AddDevice("Ann");
    bob = &AddDevice("Bob");
    cat = &AddDevice("Cat");
    Enter(*ann, room);
    Step(5);
    Enter(*bob);
    Enter(*cat);
    Step(10);
    JoinTeam(*ann, 1);
    JoinTeam(*bob, bobTeam);
    JoinTeam(*cat, catTeam);
    ASSERT_TRUE(Until([&] {
      for (engine::Device* d : {ann, bob, cat})
        if (!Find<vx_GameManager>(*d)->OurPlayer) return false;
      return true;
    }));
    WaitForTheEndOfSpawnProtection();
  }
  void WaitForTheEndOfSpawnProtection() {
    ASSERT_TRUE(Until([&] {
      for (auto& d : devices_)
        for (vx_PlayerDamageManager* body : On(*d, [] { return engine::FindObjectsOfType<vx_PlayerDamageManager>(); }))
          if (body->isProtectionEnable()) return false;
      return true;
    }));
  }

  // `owner`'s body as device `d` has it (his own body or his copy).
  engine::GameObject& Body(engine::Device& d, const std::string& owner) {
    engine::GameObject* found = On(d, [&]() -> engine::GameObject* {
      for (vx_PlayerBody* body : engine::FindObjectsOfType<vx_PlayerBody>())
        if (body->gameObject().name() == owner) return &body->gameObject();
      return nullptr;
    });
    if (!found) throw std::runtime_error(owner + " has no body on " + d.name());
    return *found;
  }
  vx_PlayerDamageManager& Health(engine::Device& d, const std::string& owner) {
    return *On(d, [&] { return Body(d, owner).GetComponent<vx_PlayerDamageManager>(); });
  }
  Vector3 Where(engine::Device& d, const std::string& owner) {
    return On(d, [&] { return Body(d, owner).transform().position(); });
  }
  // The device's own player stands at `position` (facing where it faced).
  void Put(engine::Device& d, Vector3 position) {
    On(d, [&] { Manager(d).OurPlayer->transform().SetPosition(position); });
  }
  // The device's player drags the look onto `target`'s chest (as the device sees it).
  void LookAt(engine::Device& d, const std::string& target) {
    On(d, [&] {
      const engine::Transform& body = Manager(d).OurPlayer->transform();
      const Vector3 to = Where(d, target) + Vector3::up() * kChestHeight - (body.position() + Vector3::up() * kEyeHeight);
      const float yaw = Mathf::DeltaAngle(body.eulerAngles().y, Mathf::Atan2(to.x, to.z) * Mathf::Rad2Deg);
      const float pitch = Mathf::Atan2(to.y, Mathf::Sqrt(to.x * to.x + to.z * to.z)) * Mathf::Rad2Deg;
      engine::Input::AddLookDelta({yaw, pitch});
    });
    Step();
  }
  // A short burst: the trigger held for `seconds`.
  void Burst(engine::Device& d, float seconds) {
    On(d, [&] { engine::Input::SetButton("Fire", true); });
    Seconds(seconds);
    On(d, [&] { engine::Input::SetButton("Fire", false); });
    Step(5);
  }

  engine::Device* ann = nullptr;
  engine::Device* bob = nullptr;
  engine::Device* cat = nullptr;
};

TEST_F(CombatAcrossDevices, RemoteCopyFollowsTheOwnersStreamWithinOneSendInterval) {
  Start();
  const float sendInterval = static_cast<float>(1.0 / Client(*ann).sendRate());
  const float delay = On(*bob, [&] { return Body(*bob, "Ann").GetComponent<vx_PlayerSync>()->PositionModel.interpolationDelay; });
  On(*ann, [&] { engine::Input::SetStick({0, 1}); });
  Seconds(0.5f);
  float worst = 0;
  float moved = 0;
  Vector3 last = Where(*ann, "Ann");
  for (int i = 0; i < 100; ++i) {
    Step();
    const Vector3 own = Where(*ann, "Ann");
    const Vector3 copy = Where(*bob, "Ann");
    moved += Vector3::Distance(own, last);
    last = own;
    worst = std::max(worst, Vector3::Distance({own.x, 0, own.z}, {copy.x, 0, copy.z}));
  }
  On(*ann, [&] { engine::Input::SetStick({0, 0}); });
  const float speed = moved / (100 * kFrame);
  EXPECT_GT(speed, 3.0f);  // she walked
  // The copy trails by the interpolation delay plus at most one send interval and a frame.
  EXPECT_LT(worst, speed * (delay + sendInterval + kFrame));
  // Standing still, the copy settles on her.
  Seconds(1);
  EXPECT_LT(Vector3::Distance(Where(*ann, "Ann"), Where(*bob, "Ann")), 0.05f);
}

TEST_F(CombatAcrossDevices, ShotsAndGrenadesAreReplayedOnOtherDevicesWithoutDamage) {
  StartThree(TeamRoom("TDM", 300, 0), 2, 2);
  engine::Device& cat = *this->cat;
  Put(cat, {0, 0, -14});  // well out of the line of fire
  Step(10);
  // Ann's own device cannot hit Bob (his copy's hit boxes are gone there): whatever Bob loses
  // would come from the shots her copies replay.
  On(*ann, [&] { Body(*ann, "Bob").transform().Find("Ragdoll")->gameObject().SetActive(false); });
  LookAt(*ann, "Bob");
  auto shownOnCat = [&] {
    return On(cat, [&] {
      const vx_NetworkGun* gun = Body(cat, "Ann").GetComponent<vx_PlayerSync>()->CurrenGun();
      return gun ? gun->ShotsShown : 0;
    });
  };
  const int shownBefore = shownOnCat();
  Burst(*ann, 0.5f);
  const int replayed = shownOnCat() - shownBefore;
  EXPECT_GT(replayed, 0);
  for (engine::Device* d : {ann, bob, &cat}) EXPECT_EQ(Health(*d, "Bob").health, 100) << d->name();

  // A grenade's blast: one damage call for Bob whatever the number of devices replaying it.
  On(*ann, [&] { Body(*ann, "Bob").transform().Find("Ragdoll")->gameObject().SetActive(true); });
  const std::size_t hitsBefore = On(cat, [&] { return Health(cat, "Bob").HitReactions.size(); });
  const Vector3 bobAt = Where(*ann, "Bob");
  On(*ann, [&] {
    engine::GameObject* blast = engine::Instantiate(CombatTemplates::Explosion, bobAt + Vector3{3, 0.2f, 0}, engine::Quaternion::identity());
    ASSERT_NE(blast, nullptr);
  });
  On(cat, [&] {
    engine::GameObject* copy = engine::Instantiate(CombatTemplates::Explosion, bobAt + Vector3{3, 0.2f, 0}, engine::Quaternion::identity());
    ASSERT_NE(copy, nullptr);
    copy->GetComponent<vx_Blast>()->SetNetwork(true);
  });
  Step(10);
  EXPECT_EQ(On(cat, [&] { return Health(cat, "Bob").HitReactions.size(); }), hitsBefore + 1);
  EXPECT_LT(Health(*bob, "Bob").health, 100);
}

TEST_F(CombatAcrossDevices, LateJoinerLearnsThatAPlayersWeaponsAreBlocked) {
  Start();
  On(*ann, [&] { Manager(*ann).OurPlayer->GetComponentInChildren<vx_SyncWeapon>()->SetBlockWeapon(true); });
  Step(5);
  EXPECT_TRUE(On(*bob, [&] { return Body(*bob, "Ann").GetComponent<vx_PlayerSync>()->isWeaponBlocked; }));
  engine::Device& cat = AddDevice("Cat");
  Enter(cat);
  ASSERT_TRUE(Until([&] {
    return On(cat, [&] {
      for (vx_PlayerBody* body : engine::FindObjectsOfType<vx_PlayerBody>())
        if (body->gameObject().name() == "Ann") return true;
      return false;
    });
  }));
  Step(10);
  EXPECT_TRUE(On(cat, [&] { return Body(cat, "Ann").GetComponent<vx_PlayerSync>()->isWeaponBlocked; }));
}

class FriendlyFire : public CombatAcrossDevices, public ::testing::WithParamInterface<bool> {};

TEST_P(FriendlyFire, ATeamMatesShotsHurtOnlyWithFriendlyFireOn) {
  net::Table room = TeamRoom("TDM", 300, 0);
  room.Set(PropertiesKeys::RoomFrienlyFire, net::Value(GetParam()));
  StartThree(room, 1, 2);
  Put(*bob, Where(*ann, "Ann") + Vector3{0, 0, 8});
  Step(10);
  LookAt(*ann, "Bob");
  Burst(*ann, 0.3f);
  const float health = Health(*bob, "Bob").health;
  if (GetParam())
    EXPECT_LT(health, 100);
  else
    EXPECT_EQ(health, 100);
}

INSTANTIATE_TEST_SUITE_P(OnAndOff, FriendlyFire, ::testing::Bool());

TEST_F(CombatAcrossDevices, BlastFallsOffWithDistanceAndSparesTeamMates) {
  StartThree(TeamRoom("TDM", 300, 0), 2, 1);
  engine::Device& cat = *this->cat;
  // Ann's blast of 50 over 50 m: Bob, an enemy 25 m away, loses 25; Cat, her team-mate as
  // close, nothing.
  const Vector3 at = Where(*ann, "Bob") + Vector3{-25, 0, 0};
  const float catDistance = Vector3::Distance(Where(*ann, "Cat"), at);
  On(*ann, [&] {
    engine::GameObject* blast = engine::Instantiate(CombatTemplates::Explosion, at, engine::Quaternion::identity());
    ASSERT_NE(blast, nullptr);
    auto* settings = blast->GetComponent<vx_Blast>();
    settings->explosionDamage = 50;
    settings->explosionRadius = 50;
  });
  Step(10);
  EXPECT_NEAR(Health(*bob, "Bob").health, 75, 0.5f);
  EXPECT_LT(catDistance, 50);
  EXPECT_EQ(Health(cat, "Cat").health, Health(cat, "Cat").maxHealth);
}

TEST_F(CombatAcrossDevices, StandingInFireBurnsFourTimesInThreeAndAHalfSeconds) {
  Start();
  const float before = Health(*bob, "Bob").health;
  On(*bob, [&] { Health(*bob, "Bob").HealthRegeneration = false; });
  Put(*bob, kBurningSpot);
  Seconds(3.5f);
  EXPECT_EQ(Health(*bob, "Bob").health, before - 4 * 5);
  // Out of it, the burning stops.
  Put(*bob, kBurningSpot + Vector3{0, 0, -8});
  Seconds(3);
  EXPECT_EQ(Health(*bob, "Bob").health, before - 4 * 5);

  // A thrown molotov's fire, as Ann's copy on Bob's device makes it, burns him in Ann's name.
  On(*bob, [&] {
    engine::GameObject* fire = engine::Instantiate(CombatTemplates::MolotovFire, Where(*bob, "Bob"), engine::Quaternion::identity());
    ASSERT_NE(fire, nullptr);
    fire->GetComponent<vx_DamageArea>()->SetInfo("Ann", true);
  });
  Seconds(1.5f);
  EXPECT_LT(Health(*bob, "Bob").health, before - 4 * 5);
  EXPECT_EQ(Health(*bob, "Bob").m_LastShot, "Ann");
}

TEST_F(CombatAcrossDevices, HealthKitTakenBelowFullHealthReturnsAfterFifteenSecondsEverywhere) {
  Start();
  auto kitShown = [&](engine::Device& d) {
    return On(d, [] {
      const vx_MedicalKit* kit = engine::FindObjectOfType<vx_MedicalKit>(true);
      return kit && kit->gameObject().activeInHierarchy();
    });
  };
  // At full health the kit stays.
  Put(*bob, kHealthKitSpot);
  Step(10);
  EXPECT_TRUE(kitShown(*ann));
  Put(*bob, kHealthKitSpot + Vector3{0, 0, 5});
  Step(10);
  On(*bob, [&] {
    Health(*bob, "Bob").HealthRegeneration = false;
    Health(*bob, "Bob").health = 90;
  });
  Put(*bob, kHealthKitSpot);
  ASSERT_TRUE(Until([&] { return !kitShown(*ann); }, 20));
  const double takenAt = time_;
  EXPECT_EQ(Health(*bob, "Bob").health, 100);
  Step(5);
  EXPECT_FALSE(kitShown(*bob));
  Put(*bob, kHealthKitSpot + Vector3{0, 0, 5});
  // A player joining while it is away replays the stored take.
  engine::Device& cat = AddDevice("Cat");
  Enter(cat);
  Seconds(2);
  EXPECT_FALSE(kitShown(cat));
  ASSERT_TRUE(Until([&] { return kitShown(*ann); }));
  EXPECT_NEAR(time_ - takenAt, 15, 0.2);
  Step(5);
  for (engine::Device* d : {bob, &cat}) EXPECT_TRUE(kitShown(*d)) << d->name();
  // One joining after it came back replays the take and sees it where it is.
  engine::Device& dan = AddDevice("Dan");
  Enter(dan);
  Step(10);
  EXPECT_TRUE(kitShown(dan));
}

TEST_F(CombatAcrossDevices, WeaponDroppedOnDeathIsCollectableAfterTwoSecondsByAnotherPlayer) {
  Start();
  const int dropped = On(*bob, [&] { return Body(*bob, "Bob").GetComponentInChildren<vx_GunManager>(true)->GetCurrentGunID(); });
  Put(*bob, {0, 0, -12});
  Put(*ann, {-6, 0, -12});
  Step(10);
  On(*bob, [&] { Body(*bob, "Bob").GetComponent<vx_PlayerDamageManager>()->Suicide(); });
  auto pickUpOn = [&](engine::Device& d) { return On(d, [] { return engine::FindObjectOfType<vx_GunPickUp>(); }); };
  ASSERT_TRUE(Until([&] { return pickUpOn(*ann) && pickUpOn(*bob); }, 20));
  const double droppedAt = time_;
  EXPECT_EQ(pickUpOn(*ann)->GunID, dropped);
  Seconds(1);  // it lands
  const Vector3 lying = On(*ann, [&] { return pickUpOn(*ann)->transform().position(); });
  Put(*ann, {lying.x, 0, lying.z});
  Step(5);
  EXPECT_LT(time_ - droppedAt, vx_PickGunManager::kNotCollectableFor);
  EXPECT_FALSE(pickUpOn(*ann)->Into) << "not collectable yet";
  Put(*ann, {-6, 0, -12});
  Seconds(1.2f);
  Put(*ann, {lying.x, 0, lying.z});
  Step(5);
  vx_GunPickUp* mine = pickUpOn(*ann);
  ASSERT_TRUE(mine->Into);
  // The pick-up button of the prompt.
  On(*ann, [&] { mine->Pickup(); });
  Step(10);
  EXPECT_EQ(pickUpOn(*ann), nullptr);
  EXPECT_EQ(pickUpOn(*bob), nullptr);
  EXPECT_TRUE(On(*ann, [&] {
    for (const vx_Gun* gun : Manager(*ann).OurPlayer->GetComponentInChildren<vx_GunManager>(true)->PlayerEquip)
      if (gun && gun->GunID == dropped) return true;
    return false;
  }));
}

TEST_F(CombatAcrossDevices, CalledInKitIsDeliveredOnEveryDeviceAndTakenOnce) {
  Start();
  auto calledIn = [&](engine::Device& d) {
    return On(d, []() -> engine::GameObject* {
      for (vx_MedicalKit* kit : engine::FindObjectsOfType<vx_MedicalKit>())
        if (kit->gameObject().name().rfind("Kit", 0) == 0) return &kit->gameObject();
      for (vx_AmmoKit* kit : engine::FindObjectsOfType<vx_AmmoKit>())
        if (kit->gameObject().name().rfind("Kit", 0) == 0) return &kit->gameObject();
      return nullptr;
    });
  };
  Put(*ann, {-10, 0, -12});
  Step(10);
  On(*ann, [&] { engine::Input::TapButton("Kit"); });
  ASSERT_TRUE(Until([&] { return calledIn(*ann) && calledIn(*bob); }, 1500));
  const std::string name = calledIn(*ann)->name();
  EXPECT_EQ(calledIn(*bob)->name(), name);
  Seconds(2);  // it settles on the ground
  const Vector3 at = On(*ann, [&] { return calledIn(*ann)->transform().position(); });
  EXPECT_LT(at.y, 1.5f);
  On(*bob, [&] { Health(*bob, "Bob").HealthRegeneration = false; Health(*bob, "Bob").health = 50; });
  Put(*bob, {at.x, 0, at.z});
  Step(10);
  EXPECT_EQ(calledIn(*ann), nullptr);
  EXPECT_EQ(calledIn(*bob), nullptr);
}

TEST_F(CombatAcrossDevices, ThrownGrenadeIsReplayedElsewhereAndItsBlastHurtsOnce) {
  StartThree(TeamRoom("TDM", 300, 0), 2, 2);
  Put(*bob, Where(*ann, "Ann") + Vector3{0, 0, 14});
  Step(10);
  On(*bob, [&] { Health(*bob, "Bob").HealthRegeneration = false; });
  const std::size_t hitsBefore = On(*cat, [&] { return Health(*cat, "Bob").HitReactions.size(); });
  LookAt(*ann, "Bob");
  On(*ann, [&] { engine::Input::TapKey("G"); });
  bool replayed = false;
  bool replayBlast = false;
  ASSERT_TRUE(Until([&] {
    replayed = replayed || On(*cat, [] { return engine::FindObjectOfType<vx_Projectile>() != nullptr; });
    On(*cat, [&] {
      for (const vx_Blast* blast : engine::FindObjectsOfType<vx_Blast>()) replayBlast = replayBlast || blast->isNetwork();
    });
    return Health(*bob, "Bob").health < Health(*bob, "Bob").maxHealth;
  }, 400));
  Step(20);
  EXPECT_TRUE(replayed);
  EXPECT_TRUE(replayBlast);
  EXPECT_EQ(On(*cat, [&] { return Health(*cat, "Bob").HitReactions.size(); }), hitsBefore + 1);
  for (engine::Device* d : {ann, cat}) EXPECT_EQ(Health(*d, "Bob").health, Health(*bob, "Bob").health) << d->name();
}

}  // namespace
}  // namespace scenario
