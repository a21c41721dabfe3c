// The movement controller in the arena's physics world: a jump pad's launch lands without fall
// damage where a drop from the same height hurts, and the tower's ladder is climbed into its top
// trigger, glides the player onto the tower with one small impact and refuses a new climb for
// 1.5 s from leaving it at the top; crouching reaches the crosshair.
#include "match_fixture.h"

#include "combat/first_person_controller.h"
#include "combat/player_damage_manager.h"
#include "foundation/event_handler.h"
#include "match/crosshair.h"
#include "platform/engine/input.h"

namespace scenario {
namespace {

using engine::Vector3;

// The arena's jump pad (force 12) and its ladder up the 4 m tower at x 12.5 … 15.5, z 12.5 … 15.5.
const Vector3 kJumpPad{-4, 0, 10};
const Vector3 kLadderFoot{12.2f, 0, 14};
const Vector3 kLadderTop{13.5f, 4.5f, 14};
const Vector3 kTowerTopAway{15, 4.05f, 14};  // on the tower, clear of the top trigger
const Vector3 kTopTrigger{12.8f, 4.05f, 14};

class MovementWorld : public MatchFixture {
 protected:
  void SetUp() override {
    ann = &AddDevice("Ann");
    bob = &AddDevice("Bob");
    StartMatch(*ann, *bob, TeamRoom("TDM", 300, 0));
    ASSERT_TRUE(Until([&] { return !Damage().isProtectionEnable(); }));
    On(*ann, [&] { Damage().HealthRegeneration = false; });
  }
  engine::GameObject& Body() { return *Manager(*ann).OurPlayer; }
  vx_FirstPersonController& Controller() { return *On(*ann, [&] { return Body().GetComponent<vx_FirstPersonController>(); }); }
  vx_PlayerDamageManager& Damage() { return *On(*ann, [&] { return Body().GetComponent<vx_PlayerDamageManager>(); }); }
  Vector3 Where() { return On(*ann, [&] { return Body().transform().position(); }); }
  void Put(Vector3 position) {
    On(*ann, [&] { Body().transform().SetPosition(position); });
  }
  // Steps until the controller stands on the ground again after leaving it.
  void UntilLanded() {
    ASSERT_TRUE(Until([&] { return !Controller().isGrounded(); }, 100));
    ASSERT_TRUE(Until([&] { return Controller().isGrounded(); }, 300));
    Step(5);
  }

  engine::Device* ann = nullptr;
  engine::Device* bob = nullptr;
};

TEST_F(MovementWorld, AJumpPadLaunchLandsUnhurtWhereADropFromItsHeightHurts) {
  Put(kJumpPad);
  float apex = 0;
  ASSERT_TRUE(Until([&] { return !Controller().isGrounded(); }, 100));
  while (!Controller().isGrounded()) {
    Step();
    apex = std::max(apex, Where().y);
    ASSERT_LT(apex, 20) << "never came down";
  }
  Step(5);
  EXPECT_GT(apex, 3.5f);  // well above the safe fall height of 3 m
  EXPECT_EQ(Damage().health, Damage().maxHealth);

  Put({0, apex, -10});
  UntilLanded();
  EXPECT_LT(Damage().health, Damage().maxHealth);
}

TEST_F(MovementWorld, LadderClimbGlidesOntoTheTopAndLocksTheLadderForOneAndAHalfSeconds) {
  int impacts = 0;
  On(*ann, [&] { vx_EventHandler::OnSmallImpact->Subscribe(&impacts, [&] { ++impacts; }); });
  On(*ann, [&] { Body().transform().SetRotation(engine::Quaternion::Euler(0, 90, 0)); });
  Put(kLadderFoot);
  ASSERT_TRUE(Until([&] { return Controller().isClimbing; }, 50));
  On(*ann, [&] { engine::Input::SetStick({0, 1}); });
  // Up the ladder into the top trigger, then the glide onto the top point.
  ASSERT_TRUE(Until([&] { return !Controller().isClimbing; }, 500));
  On(*ann, [&] { engine::Input::SetStick({0, 0}); });
  ASSERT_TRUE(Until([&] { return !Controller().MoveToStarted; }, 200));
  EXPECT_LT(Vector3::Distance(Where(), kLadderTop), 0.8f);
  EXPECT_EQ(impacts, 1);
  // Stepping back into the top trigger at once (the glide took about a second) does nothing ...
  Put(kTowerTopAway);
  Step(2);
  Put(kTopTrigger);
  Step(3);
  EXPECT_FALSE(Controller().isClimbing);
  Step(20);
  EXPECT_GT(Where().y, 3.9f) << "stands on the tower";
  // ... and starts a climb down once they are over.
  Put(kTowerTopAway);
  Seconds(1.5f);
  Put(kTopTrigger);
  EXPECT_TRUE(Until([&] { return Controller().isClimbing; }, 20));
  On(*ann, [&] { vx_EventHandler::OnSmallImpact->Unsubscribe(&impacts); });
}

TEST_F(MovementWorld, CrouchButtonTellsTheCrosshairAndMovesTheCamera) {
  const float standing = On(*ann, [&] { return Controller().CameraRoot->localPosition().y; });
  for (bool crouched : {true, false}) {
    On(*ann, [&] { engine::Input::TapButton("Crouch"); });
    Step(2);
    EXPECT_EQ(Controller().isCrouching(), crouched);
    EXPECT_EQ(Find<vx_Crosshair>(*ann)->isCrouching, crouched);
    // The camera blends to its height and comes to rest there.
    Step(240);
    const float height = On(*ann, [&] { return Controller().CameraRoot->localPosition().y; });
    EXPECT_NEAR(height, crouched ? 0.2f : standing, 1e-3f);
    Step(5);
    EXPECT_EQ(On(*ann, [&] { return Controller().CameraRoot->localPosition().y; }), height);
  }
}

}  // namespace
}  // namespace scenario
