// Weapons across devices with the real player templates: a dropped weapon's ammunition reaching
// its taker, the weapon put away during a pick-up, a pick-up into an empty slot, the touch
// weapon button, what a remote copy shows and replays, the kill camera's weapon, the
// ammunition-kit notice and a throw released by the throw animation.
#include "match_fixture.h"

#include "app/templates/player_template.h"
#include "combat/ammo_kit.h"
#include "combat/gun.h"
#include "combat/gun_manager.h"
#include "combat/gun_pick_up.h"
#include "combat/network_gun.h"
#include "combat/player_damage_manager.h"
#include "combat/player_sync.h"
#include "combat/sync_weapon.h"
#include "combat/weapon_mobile_switcher.h"
#include "foundation/event_handler.h"
#include "match/game_data.h"
#include "platform/engine/animator.h"
#include "platform/engine/input.h"
#include "platform/engine/ui.h"

namespace scenario {
namespace {

using engine::Mathf;
using engine::Vector3;

// Zero is a real weapon ID here, so a check against 0 cannot stand for "no weapon". An empty hand
// shows as a null gun or slot instead.
constexpr int kM4A1 = 0;
constexpr int kGlock = 9;
constexpr int kKnife = 11;
constexpr int kAWP = 7;  // a sniper rifle with 5-round magazines, which neither player carries
constexpr float kEyeHeight = 1.6f;
constexpr float kChestHeight = 1.2f;
// Has to lie within reach of the kit in the match scene: the kit test moves Ann here and expects
// the kit to serve her a few steps later.
const Vector3 kAmmoKitSpot{0, 0, -6};

// Each test starts a two-device match with Start, acts on one device through On, and then lets
// time pass before it looks at the other device. The helpers look objects up by the owner's name
// on a given device, so the same player can be read both as the owner's own body and as the copy
// elsewhere. References they return belong to the current body: after a death and respawn they
// have to be fetched again.
class WeaponsInHand : public MatchFixture {
 protected:
  // Ann (Delta, master) and Bob (Recon) spawned, past their spawn protection, apart.
  void Start() {
    ann = &AddDevice("Ann");
    bob = &AddDevice("Bob");
    StartMatch(*ann, *bob, TeamRoom("TDM", 300, 0));
    Seconds(3.5f);
    // The two stand six units apart, so a weapon dropped by one does not lie at the other's feet
    // and each pick-up needs a deliberate walk.
    Put(*ann, {-6, 0, -12});
    Put(*bob, {0, 0, -12});
    // The moves are made on each owner's device; these steps give them time to reach the other
    // one.
    Step(10);
  }

  engine::GameObject& Body(engine::Device& d, const std::string& owner) {
    // The lambda names its return type because it returns both a pointer and nullptr, from which
    // no common type could be deduced.
    engine::GameObject* found = On(d, [&]() -> engine::GameObject* {
      for (vx_PlayerBody* body : engine::FindObjectsOfType<vx_PlayerBody>())
        if (body->gameObject().name() == owner) return &body->gameObject();
      return nullptr;
    });
    // Callers dereference the result at once, so a missing body ends the test with a readable
    // message instead of a null access.
    if (!found) throw std::runtime_error(owner + " has no body on " + d.name());
    return *found;
  }
  // The device's own weapons.
  vx_GunManager& Weapons(engine::Device& d) {
    // Goes through OurPlayer on each call and therefore finds the weapons of the body that is
    // current now. A reference kept across a respawn still means the old body's manager.
    return *On(d, [&] { return Manager(d).OurPlayer->GetComponentInChildren<vx_GunManager>(true); });
  }
  vx_PlayerSync& CopyOf(engine::Device& d, const std::string& owner) {
    return *On(d, [&] { return Body(d, owner).GetComponent<vx_PlayerSync>(); });
  }
  int ShotsShownOnCopy(engine::Device& d, const std::string& owner) {
    // Sums over all models, not just the one in hand, so a shot replayed on a hidden weapon would
    // show up too. Tests compare it with an earlier reading, not with zero.
    int shown = 0;
    for (const auto& gun : CopyOf(d, owner).NetworkGuns)
      if (gun) shown += gun->ShotsShown;
    return shown;
  }
  void Put(engine::Device& d, Vector3 position) {
    On(d, [&] { Manager(d).OurPlayer->transform().SetPosition(position); });
  }
  Vector3 Where(engine::Device& d, const std::string& owner) {
    return On(d, [&] { return Body(d, owner).transform().position(); });
  }
  void LookAt(engine::Device& d, const std::string& target) {
    On(d, [&] {
      const engine::Transform& body = Manager(d).OurPlayer->transform();
      // Aims from the shooter's eyes at the target's chest. With both on level ground and the
      // target 8 units ahead, the vector is (0, -0.4, 8), which gives a pitch of about -2.9
      // degrees.
      const Vector3 to = Where(d, target) + Vector3::up() * kChestHeight - (body.position() + Vector3::up() * kEyeHeight);
      // Yaw is the shortest turn from the present heading, whereas pitch below is the full angle
      // from the horizon. The view therefore has to be level when this is called; a second call
      // after looking up or down would add to the old pitch.
      const float yaw = Mathf::DeltaAngle(body.eulerAngles().y, Mathf::Atan2(to.x, to.z) * Mathf::Rad2Deg);
      const float pitch = Mathf::Atan2(to.y, Mathf::Sqrt(to.x * to.x + to.z * to.z)) * Mathf::Rad2Deg;
      engine::Input::AddLookDelta({yaw, pitch});
    });
    // The look input takes effect in a frame, so one has to pass before the caller fires.
    Step();
  }
  void HoldFire(engine::Device& d, bool held) {
    // The button stays down until it is set to false, so a test that holds it must also release
    // it.
    On(d, [&] { engine::Input::SetButton("Fire", held); });
  }
  // The weapon lying on the ground on device `d` (the newest when several lie there).
  vx_GunPickUp* PickUpOn(engine::Device& d, int gunID) {
    return On(d, [&]() -> vx_GunPickUp* {
      vx_GunPickUp* found = nullptr;
      // Keeps overwriting the result and ends with the last match, so "newest" rests on the search
      // listing objects in the order they were created.
      for (vx_GunPickUp* pickUp : engine::FindObjectsOfType<vx_GunPickUp>())
        if (pickUp->GunID == gunID) found = pickUp;
      return found;
    });
  }
  // The device's player walks onto the pick-up once it can be taken and taps its button.
  void TakeWhenCollectable(engine::Device& d, int gunID) {
    // A failed ASSERT leaves this helper only, not the test that called it. The helper has to
    // return void for ASSERT to compile.
    ASSERT_TRUE(Until([&] { return PickUpOn(d, gunID) != nullptr; }, 50));
    // A fresh pick-up cannot be taken for kNotCollectableFor seconds; the extra 0.2 s keeps the
    // walk clear of that boundary.
    Seconds(vx_PickGunManager::kNotCollectableFor + 0.2f);
    vx_GunPickUp* pickUp = PickUpOn(d, gunID);
    const Vector3 lying = On(d, [&] { return pickUp->transform().position(); });
    // Takes x and z from the weapon but puts the feet at height 0, as the weapon may lie a little
    // above the ground.
    Put(d, {lying.x, 0, lying.z});
    Step(5);
    // Standing on the weapon sets Into during the steps above. It is checked first so that a
    // missed contact is reported here and not as a pick-up that did nothing.
    ASSERT_TRUE(pickUp->Into);
    On(d, [&] { pickUp->Pickup(); });
  }
  bool Alive(engine::Device& d) {
    // Asks for both a body and the device's alive flag, which makes it fit for waiting until a
    // respawn is complete.
    return On(d, [&] { return Manager(d).OurPlayer && vx_GameManager::isAlive.get(); });
  }
  void Die(engine::Device& d) {
    On(d, [&] { Manager(d).OurPlayer->GetComponent<vx_PlayerDamageManager>()->Suicide(); });
  }

  engine::Device* ann = nullptr;
  engine::Device* bob = nullptr;
};

TEST_F(WeaponsInHand, DroppedWeaponsCarryWholeMagazinesAndThePutAwayWeaponNeitherFiresNorGainsAmmunition) {
  Start();
  vx_GunManager& annWeapons = Weapons(*ann);
  vx_Gun* awp = On(*ann, [&] {
    annWeapons.ChangeToInstant(kAWP);
    vx_Gun* gun = annWeapons.GetCurrentWeapon();
    // With 5-round magazines, 17 / 5 gives 3 whole magazines, and the 2 rounds left over do not
    // travel with the weapon. The 3 loaded rounds travel separately as Bullets.
    gun->numberOfClips = 17;  // rounds: three whole magazines and two rounds
    gun->SetBulletsLeft(3);
    return gun;
  });
  ASSERT_EQ(awp->GunID, kAWP);
  Seconds(1);
  Die(*ann);  // the weapon is thrown at death
  ASSERT_TRUE(Until([&] { return PickUpOn(*bob, kAWP) != nullptr; }, 50));
  EXPECT_EQ(PickUpOn(*bob, kAWP)->Info.Clips, 3);
  EXPECT_EQ(PickUpOn(*bob, kAWP)->Info.Bullets, 3);

  // Bob's slots are full: the AWP replaces his rifle, which he keeps firing during the wait.
  vx_GunManager& bobWeapons = Weapons(*bob);
  // The pointer is kept because the rifle leaves Bob's hand below, and its shot counter and
  // ammunition are still read afterwards.
  vx_Gun* rifle = On(*bob, [&] { return bobWeapons.GetCurrentWeapon(); });
  ASSERT_EQ(rifle->GunID, kM4A1);
  TakeWhenCollectable(*bob, kAWP);
  // Switching is barred once the exchange is under way. Waiting for that makes the readings below
  // describe the rifle as it was put away, before Fire is held.
  ASSERT_TRUE(Until([&] { return !bobWeapons.CanSwich(); }, 20));
  const int shotsBefore = rifle->ShotsFired;
  const int loaded = rifle->bulletsLeft();
  const int reserve = rifle->numberOfClips;
  HoldFire(*bob, true);
  // Fire is held for the whole exchange, and the extra 0.2 s lets the new weapon arrive in the
  // hand.
  Seconds(bobWeapons.PickUpTime + 0.2f);
  HoldFire(*bob, false);
  EXPECT_EQ(rifle->ShotsFired, shotsBefore) << "the rifle fired while put away";
  ASSERT_EQ(bobWeapons.GetCurrentGunID(), kAWP);
  // On the ground the reserve is counted in magazines, in the hand in rounds: 3 * 5 = 15, not the
  // 17 Ann had.
  EXPECT_EQ(bobWeapons.GetCurrentWeapon()->numberOfClips, 3 * 5) << "three magazines are 15 rounds in hand";
  EXPECT_EQ(bobWeapons.GetCurrentWeapon()->bulletsLeft(), 3);

  // The rifle lies with its magazines and the rounds it had loaded when it was put away.
  ASSERT_TRUE(Until([&] { return PickUpOn(*ann, kM4A1) != nullptr; }, 50));
  // A copy, since the pick-up itself is taken further down while these numbers are still needed
  // for the last check.
  const GunPickUpInfo dropped = PickUpOn(*ann, kM4A1)->Info;
  EXPECT_EQ(dropped.Clips, reserve / rifle->bulletsPerClip);
  EXPECT_EQ(dropped.Bullets, loaded);

  // Ann, back with a rifle of her own, takes it: only its rounds are added.
  ASSERT_TRUE(Until([&] { return Alive(*ann); }, 500));
  vx_Gun* annRifle = On(*ann, [&] { return Weapons(*ann).GetCurrentWeapon(); });
  ASSERT_EQ(annRifle->GunID, kM4A1);
  const int annReserve = annRifle->numberOfClips;
  TakeWhenCollectable(*ann, kM4A1);
  Step(10);
  // Ann already carries this rifle, so there is no exchange. The magazines are turned into rounds
  // and the loose rounds join the reserve as well, while in the AWP's case above they stayed
  // loaded.
  EXPECT_EQ(annRifle->numberOfClips, annReserve + dropped.Clips * annRifle->bulletsPerClip + dropped.Bullets);
}

TEST_F(WeaponsInHand, APickUpIntoAnEmptySlotIsTheWeaponInHandEverywhere) {
  Start();
  On(*ann, [&] { Weapons(*ann).ChangeToInstant(kAWP); });
  // Bob's loadout has no secondary weapon.
  vx_GunManager& bobWeapons = Weapons(*bob);
  // Slot 1 is emptied while slot 0 stays in hand. The pick-up should then fill slot 1 and make it
  // current, with nothing given up in return.
  On(*bob, [&] { bobWeapons.PlayerEquip[1] = nullptr; });
  std::vector<int> changes;
  // The address of the list serves as the subscriber's key. The handler writes to this local, so
  // it has to be unsubscribed before the test ends.
  On(*bob, [&] { vx_EventHandler::OnChangeWeapon->Subscribe(&changes, [&](int id) { changes.push_back(id); }); });
  Seconds(1);
  Die(*ann);
  TakeWhenCollectable(*bob, kAWP);
  Seconds(bobWeapons.PickUpTime + 0.3f);
  On(*bob, [&] { vx_EventHandler::OnChangeWeapon->Unsubscribe(&changes); });
  EXPECT_EQ(bobWeapons.m_Current, 1);
  EXPECT_EQ(bobWeapons.GetCurrentGunID(), kAWP);
  // Comparing the whole list also catches a repeated announcement or one for a weapon passed on
  // the way.
  EXPECT_EQ(changes, std::vector<int>{kAWP});
  EXPECT_EQ(PickUpOn(*ann, kM4A1), nullptr) << "nothing is thrown when a slot was free";
  // Read on Ann's device: the copy has to follow a weapon that was not in Bob's loadout when he
  // spawned.
  vx_NetworkGun* shown = CopyOf(*ann, "Bob").CurrenGun();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->GetWeaponID(), kAWP);
  // His death throws the weapon he holds.
  Die(*bob);
  EXPECT_TRUE(Until([&] { return PickUpOn(*ann, kAWP) != nullptr; }, 50));
}

TEST_F(WeaponsInHand, TheTouchWeaponButtonSwitchesAndShowsTheSelectedWeapon) {
  Start();
  vx_WeaponMobileSwitcher& button = *Find<vx_WeaponMobileSwitcher>(*ann);
  vx_GunManager& weapons = Weapons(*ann);
  const vx_GameData& catalogue = *On(*ann, [] { return vx_GameData::Instance(); });
  EXPECT_EQ(button.GunIcon(), catalogue.GetWeapon(kM4A1).GunIcon);
  ASSERT_NE(button.NextButton(), nullptr);
  On(*ann, [&] { EXPECT_TRUE(button.NextButton()->Click()); });
  // The slot index and the icon change with the tap itself, while the weapon reaches the hand only
  // after SwichTime. That is why they are checked before any time passes.
  EXPECT_EQ(weapons.m_Current, 1);
  EXPECT_EQ(button.GunIcon(), catalogue.GetWeapon(kGlock).GunIcon);
  // A tap during the switch does nothing.
  On(*ann, [&] { button.NextButton()->Click(); });
  // Had the second tap counted, the index would have moved on from 1.
  EXPECT_EQ(weapons.m_Current, 1);
  Seconds(weapons.SwichTime + 0.3f);
  EXPECT_EQ(weapons.GetCurrentGunID(), kGlock);
  EXPECT_TRUE(weapons.GetCurrentWeapon()->gameObject().activeSelf());
  ASSERT_NE(CopyOf(*bob, "Ann").CurrenGun(), nullptr);
  EXPECT_EQ(CopyOf(*bob, "Ann").CurrenGun()->GetWeaponID(), kGlock);
  // Back, and round from the first slot to the last.
  On(*ann, [&] { button.PreviousButton()->Click(); });
  Seconds(weapons.SwichTime + 0.3f);
  EXPECT_EQ(weapons.GetCurrentGunID(), kM4A1);
  On(*ann, [&] { button.PreviousButton()->Click(); });
  Seconds(weapons.SwichTime + 0.3f);
  // One step back from slot 0 wraps to the last slot, which holds the knife.
  EXPECT_EQ(weapons.GetCurrentGunID(), kKnife);
  EXPECT_EQ(button.GunIcon(), catalogue.GetWeapon(kKnife).GunIcon);
  // After a respawn the button serves the new player.
  Die(*ann);
  ASSERT_TRUE(Until([&] { return Alive(*ann); }, 500));
  // Gives the button a frame to attach to the respawned player before its icon is read.
  Step();
  EXPECT_EQ(button.GunIcon(), catalogue.GetWeapon(kM4A1).GunIcon);
  On(*ann, [&] { button.NextButton()->Click(); });
  // Fetched anew, because `weapons` above still refers to the manager of the body that died.
  EXPECT_EQ(Weapons(*ann).m_Current, 1);
}

TEST_F(WeaponsInHand, ACopyReplaysShotsOnlyOnTheWeaponItShows) {
  Start();
  vx_SyncWeapon& bobRelay = *On(*bob, [&] { return Manager(*bob).OurPlayer->GetComponentInChildren<vx_SyncWeapon>(); });
  auto shoot = [&] {
    // Sends the shot through the relay directly, so no trigger, ammunition or fire rate of Bob's
    // gun decides whether it goes out. What Ann's count shows depends on the copy alone.
    On(*bob, [&] { bobRelay.Firing(GunType::Machinegun, Where(*bob, "Bob") + Vector3{0, 1, 20}); });
    Step(5);
  };
  // Later expectations are offsets from this reading: +1 after the first shot, still +1 while
  // blocked, +2 once unblocked.
  const int atStart = ShotsShownOnCopy(*ann, "Bob");
  shoot();
  EXPECT_EQ(ShotsShownOnCopy(*ann, "Bob"), atStart + 1);
  // Blocked weapons are hidden: nothing is replayed on them.
  On(*bob, [&] { bobRelay.SetBlockWeapon(true); });
  Step(5);
  shoot();
  EXPECT_EQ(ShotsShownOnCopy(*ann, "Bob"), atStart + 1);
  On(*bob, [&] { bobRelay.SetBlockWeapon(false); });
  Step(10);
  shoot();
  EXPECT_EQ(ShotsShownOnCopy(*ann, "Bob"), atStart + 2);
  // Bob holds no weapon: his copy shows none and keeps none current.
  vx_GunManager& weapons = Weapons(*bob);
  // The object is switched off before its slot is cleared, since the current weapon can no longer
  // be reached through an empty slot.
  On(*bob, [&] {
    weapons.GetCurrentWeapon()->gameObject().SetActive(false);
    weapons.PlayerEquip[weapons.m_Current] = nullptr;
  });
  Seconds(0.5f);
  EXPECT_EQ(CopyOf(*ann, "Bob").CurrenGun(), nullptr);
  for (const auto& gun : CopyOf(*ann, "Bob").NetworkGuns) EXPECT_FALSE(gun->gameObject().activeSelf());
  shoot();
  // The relay still sends this shot, but a copy with no current weapon has nothing to replay it
  // on.
  EXPECT_EQ(ShotsShownOnCopy(*ann, "Bob"), atStart + 2);
}

TEST_F(WeaponsInHand, ACopyIsBuiltWithoutFirstPersonWeaponsAndReplaysWithTheirValues) {
  Start();
  vx_PlayerSync& copy = CopyOf(*ann, "Bob");
  // Inactive children are searched too, so a first-person weapon that was merely hidden would also
  // be found.
  EXPECT_EQ(On(*ann, [&] { return Body(*ann, "Bob").GetComponentInChildren<vx_Gun>(true); }), nullptr);
  EXPECT_EQ(On(*ann, [&] { return Body(*ann, "Bob").GetComponentInChildren<vx_GunManager>(true); }), nullptr);
  // Each model replays with what the owner's own build mirrored from his first-person weapon.
  const vx_PlayerSync& own = *On(*bob, [&] { return Manager(*bob).OurPlayer->GetComponent<vx_PlayerSync>(); });
  // The loop pairs both lists by index, so different lengths have to stop the test before it reads
  // past the end.
  ASSERT_EQ(copy.NetworkGuns.size(), own.NetworkGuns.size());
  int mirrored = 0;
  for (size_t i = 0; i < own.NetworkGuns.size(); ++i) {
    const std::optional<vx_MirroredGun>& expected = own.NetworkGuns[i]->LocalGun;
    const std::optional<vx_MirroredGun>& got = copy.NetworkGuns[i]->LocalGun;
    // Checked before the skip below: a model may lack mirrored values, but then it has to lack
    // them on both devices.
    ASSERT_EQ(got.has_value(), expected.has_value()) << "weapon " << i;
    if (!expected) continue;
    ++mirrored;
    EXPECT_EQ(got->BulletName, expected->BulletName) << "weapon " << i;
    EXPECT_EQ(got->bulletSpeed, expected->bulletSpeed) << "weapon " << i;
    EXPECT_EQ(got->maxSpread, expected->maxSpread) << "weapon " << i;
    EXPECT_EQ(got->FireSound, expected->FireSound) << "weapon " << i;
  }
  // Guards against a hollow pass, in which no model had mirrored values and the loop compared
  // nothing.
  EXPECT_GT(mirrored, 10);
}

TEST_F(WeaponsInHand, TheKillCameraNamesTheKillersWeapon) {
  Start();
  // Places Bob eight units from Ann along z, and the steps below let her device see him there
  // before she aims.
  Put(*bob, Where(*ann, "Ann") + Vector3{0, 0, 8});
  Step(10);
  LookAt(*ann, "Bob");
  HoldFire(*ann, true);
  // Fire stays down until Bob's own screen reports the kill, so the number of hits needed does not
  // matter.
  ASSERT_TRUE(Until([&] { return Hud(*bob).KillCamActive; }, 150));
  HoldFire(*ann, false);
  EXPECT_EQ(Hud(*bob).KillCamKiller, "Ann");
  EXPECT_EQ(Hud(*bob).KillCamGunID, kM4A1);
}

TEST_F(WeaponsInHand, AnAmmunitionKitSaysWhatItGaveEvenWhenThatIsNothing) {
  Start();
  On(*ann, [&] {
    // The kit that is found and emptied has to be the one at kAmmoKitSpot, or Ann would walk into
    // a full one.
    vx_AmmoKit* kit = engine::FindObjectOfType<vx_AmmoKit>();
    kit->Bullets = 0;
    kit->Clips = 0;
  });
  vx_Gun* rifle = On(*ann, [&] { return Weapons(*ann).GetCurrentWeapon(); });
  const int reserve = rifle->numberOfClips;
  Put(*ann, kAmmoKitSpot);
  Step(10);
  EXPECT_EQ(rifle->numberOfClips, reserve);
  // The notice is the proof that the kit was reached. The unchanged reserve alone would look the
  // same had she missed it.
  EXPECT_EQ(rifle->Notice, "+0 M4A1 Bullets");
}

TEST_F(WeaponsInHand, AThrowByAnimationLeavesTheHandAtTheClipsReleaseMark) {
  Start();
  vx_GunManager& weapons = Weapons(*ann);
  On(*ann, [] { engine::Input::TapKey("3"); });
  Seconds(weapons.SwichTime + 1.0f);
  vx_Gun* grenade = weapons.GetCurrentWeapon();
  ASSERT_EQ(grenade->Info.Type, GunType::Grenade);
  grenade->ThrowByAnimation = true;
  const float release = On(*ann, [&] {
    return grenade->GetComponent<engine::Animator>()->GetStateLength(vx_GunAnimations::ThrowRelease);
  });
  // The release has to come before DelayFire. Otherwise a throw timed by the delay could not be
  // told from one timed by the clip.
  ASSERT_LT(release, grenade->DelayFire);
  const int reserve = grenade->numberOfClips;
  ASSERT_EQ(grenade->bulletsLeft(), 1);
  const int shownBefore = ShotsShownOnCopy(*bob, "Ann");
  On(*ann, [] { engine::Input::TapButton("Fire"); });
  Step();
  // Stops a frame short of the mark, and the two frames that follow cross it. Together the checks
  // pin the release to within about a frame.
  Seconds(release - kFrame);
  EXPECT_EQ(grenade->bulletsLeft(), 1) << "still in the hand";
  Seconds(2 * kFrame);
  EXPECT_EQ(grenade->bulletsLeft(), 0) << "released at the mark";
  Step(5);
  EXPECT_EQ(ShotsShownOnCopy(*bob, "Ann"), shownBefore + 1);
  // The end of the clip takes the next grenade into the hand.
  const float clip = On(*ann, [&] {
    return grenade->GetComponent<engine::Animator>()->GetStateLength(vx_GunAnimations::Throw);
  });
  // The release time has already passed, so only the rest of the clip is waited for, with 0.2 s to
  // spare.
  Seconds(clip - release + 0.2f);
  EXPECT_EQ(grenade->bulletsLeft(), 1);
  // One grenade moved from the reserve to the hand: loaded goes 0 to 1 and the reserve drops by 1.
  EXPECT_EQ(grenade->numberOfClips, reserve - 1);
}

TEST_F(WeaponsInHand, AThrowCancelledBySwitchingAwayLeavesTheGrenadeReadyForTheNextDraw) {
  Start();
  vx_GunManager& weapons = Weapons(*ann);
  On(*ann, [] { engine::Input::TapKey("3"); });
  Seconds(weapons.SwichTime + 1.0f);
  vx_Gun* grenade = weapons.GetCurrentWeapon();
  ASSERT_EQ(grenade->Info.Type, GunType::Grenade);
  On(*ann, [] { engine::Input::TapButton("Fire"); });
  // One frame is enough to begin the throw but too short for the release, so the key below
  // interrupts it midway.
  Step();
  // Away before the hand lets go: the grenade stays in the hand, unthrown.
  On(*ann, [] { engine::Input::TapKey("1"); });
  Seconds(weapons.SwichTime + 1.0f);
  ASSERT_NE(weapons.GetCurrentWeapon(), grenade);
  // Checked well after the throw would have been due, which shows that the switch cancelled it and
  // did not just postpone it.
  EXPECT_EQ(grenade->bulletsLeft(), 1);
  On(*ann, [] { engine::Input::TapKey("3"); });
  Seconds(weapons.SwichTime + 1.0f);
  ASSERT_EQ(weapons.GetCurrentWeapon(), grenade);
  On(*ann, [] { engine::Input::TapButton("Fire"); });
  Step();
  // Waits out DelayFire, as this test does not turn ThrowByAnimation on. Anything left over from
  // the cancelled throw that blocked a new one would leave the grenade loaded.
  Seconds(grenade->DelayFire + 0.1f);
  EXPECT_EQ(grenade->bulletsLeft(), 0) << "the grenade can be thrown again";
}

}  // namespace
}  // namespace scenario
