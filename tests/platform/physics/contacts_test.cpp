/*
 * Drives the physics world through whole steps and checks which contact callbacks arrive, in what
 * order, and how bodies fall, bounce, rest and sleep. Journal components on the objects under test
 * append one line per callback to the fixture's shared log, and the tests compare that log with
 * the lines they expect. A test places its objects, steps to a known state, clears the log where
 * earlier lines would disturb the count, then changes one thing and looks again. One step is 0.02
 * s, so 50 steps are one second.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "physics_fixture.h"
#include "platform/physics/collision.h"

namespace physics_test {
namespace {

// Writes every contact callback as "<own name> <event> <other name>".
struct Journal : engine::Behaviour {
  // Keeps a reference to the fixture's log, so every journal of a test writes into one list and
  // the order between objects can be compared. The list has to outlive the component.
  explicit Journal(std::vector<std::string>& l) : lines(l) {}
  void OnTriggerEnter(physics::Collider& other) override { Note("trigger-enter", other.name()); }
  void OnTriggerExit(physics::Collider& other) override { Note("trigger-exit", other.name()); }
  void OnCollisionEnter(const physics::Collision& c) override {
    Note("collision-enter", c.gameObject->name());
    // Later collisions do not overwrite the first one. A copy is kept, so a test can read contacts
    // and impact speed long after the callback returned.
    if (!first) first = c;
  }
  void OnCollisionExit(const physics::Collision& c) override { Note("collision-exit", c.gameObject->name()); }
  void Note(const char* what, const std::string& other) { lines.push_back(name() + " " + what + " " + other); }
  std::vector<std::string>& lines;
  std::optional<physics::Collision> first;
};

using Lines = std::vector<std::string>;

class Contacts : public PhysicsTest {
 protected:
  // A kinematic body (it takes part in trigger events) that the test moves by its transform.
  GameObject& Mover(Vector3 position) {
    // Box adds the collider before the body and the journal are added here; the test that
    // deactivates the mover relies on that order.
    GameObject& go = Box(position, {1, 1, 1}, "mover");
    go.AddComponent<physics::Rigidbody>().SetKinematic(true);
    go.AddComponent<Journal>(log);
    return go;
  }
  // A static trigger: it has no Rigidbody and reaches 1 unit from its centre along each axis.
  GameObject& Zone(Vector3 position) {
    GameObject& go = TriggerBox(position, {2, 2, 2});
    go.AddComponent<Journal>(log);
    return go;
  }
};

TEST_F(Contacts, TriggerEnterAndExitOnceEachWhenMovedByTransform) {
  Zone({0, 0, 0});
  // At x = 5 the mover spans 4.5 to 5.5, clear of the zone, which ends at 1. Moved to 0.5 it spans
  // 0 to 1 and overlaps.
  GameObject& mover = Mover({5, 0, 0});
  Steps(2);
  EXPECT_TRUE(log.empty());
  mover.transform().SetPosition({0.5f, 0, 0});
  // The overlap lasts for several steps, so an enter repeated per step would add lines and fail
  // the exact comparison below. That comparison also fixes the order: the zone's line comes first.
  Steps(3);
  EXPECT_EQ(log, (Lines{"zone trigger-enter mover", "mover trigger-enter zone"}));
  log.clear();
  mover.transform().SetPosition({5, 0, 0});
  Steps(3);
  EXPECT_EQ(log, (Lines{"zone trigger-exit mover", "mover trigger-exit zone"}));
}

TEST_F(Contacts, TriggerExitOnceWhenDisabledOrDestroyedInside) {
  GameObject& zone = Zone({0, 0, 0});
  GameObject& mover = Mover({0, 0, 0});
  Steps(1);
  ASSERT_EQ(log.size(), 2u);
  log.clear();
  // Disabling has to end the touch inside the call itself, since the log is compared before
  // another step runs.
  mover.GetComponent<physics::BoxCollider>()->SetEnabled(false);
  EXPECT_EQ(log, (Lines{"zone trigger-exit mover", "mover trigger-exit zone"}));
  // The log is not cleared here. Its two exit lines plus the two enter lines after re-enabling
  // give the 4 expected below, so an exit repeated during these steps would show up as a larger
  // count.
  Steps(2);
  mover.GetComponent<physics::BoxCollider>()->SetEnabled(true);
  Steps(1);
  EXPECT_EQ(log.size(), 4u) << "enters again once re-enabled";
  log.clear();
  mover.SetActive(false);  // the collider stops before the journal next to it
  EXPECT_EQ(log, (Lines{"zone trigger-exit mover", "mover trigger-exit zone"}));
  mover.SetActive(true);
  Steps(1);
  log.clear();
  // The destroyed side must still get its own exit: the expected lines include one written by the
  // zone's journal.
  engine::Destroy(zone);
  Steps(3);
  EXPECT_EQ(log, (Lines{"zone trigger-exit mover", "mover trigger-exit zone"}));
}

TEST_F(Contacts, ParentingIntoATriggerEntersIt) {
  GameObject& zone = Zone({0, 0, 0});
  GameObject& mover = Mover({10, 0, 0});
  GameObject& carrier = GameObject::Create("carrier");
  carrier.transform().SetPosition(zone.transform().position());
  Steps(1);
  mover.transform().SetParent(&carrier.transform(), false);
  // The mover's world position is never written directly. A local position of zero under the
  // carrier puts it at the zone's centre, so the enter depends on the parent's pose reaching
  // physics.
  mover.transform().SetLocalPosition({0, 0, 0});
  Steps(1);
  EXPECT_EQ(log, (Lines{"zone trigger-enter mover", "mover trigger-enter zone"}));
}

TEST_F(Contacts, StaticTriggersAndStaticCollidersDoNotTalk) {
  Zone({0, 0, 0});
  // The boxes overlap fully, but neither has a Rigidbody. The zone's journal would record an enter
  // if static pairs were reported.
  Box({0, 0, 0}, {1, 1, 1}, "scenery");
  Steps(3);
  EXPECT_TRUE(log.empty());
}

TEST_F(Contacts, ThrownBodyFallsBouncesAndReportsItsFirstCollisionOnce) {
  GameObject& floor = Box({0, -0.5f, 0}, {20, 1, 20}, "floor");
  floor.GetComponent<physics::BoxCollider>()->SetBounciness(0.8f);
  floor.AddComponent<Journal>(log);
  GameObject& ball = Ball({0, 3, 0}, 0.25f);
  ball.GetComponent<physics::SphereCollider>()->SetBounciness(0.8f);
  auto& journal = ball.AddComponent<Journal>(log);
  auto* body = ball.GetComponent<physics::Rigidbody>();
  body->AddForce({1, 2, 0}, physics::ForceMode::Impulse);
  // An impulse changes velocity by impulse divided by mass, so equal numbers mean a mass of 1. The
  // change is visible before any step.
  EXPECT_EQ(body->velocity(), Vector3(1, 2, 0));

  float lowest = 10, highestAfterBounce = 0;
  bool bounced = false;
  for (int i = 0; i < 150; ++i) {
    Steps(1);
    const float y = ball.transform().position().y;
    // The throw itself starts upward at 2 m/s, so upward speed alone would count as a bounce at
    // once. Requiring y below 1 rules out the start at y = 3.
    if (!bounced && body->velocity().y > 0.5f && y < 1.0f) bounced = true;
    // The lowest point is tracked only until the bounce, the highest only from then on, so the
    // start height of 3 cannot pass for a rebound.
    if (!bounced) lowest = std::min(lowest, y);
    else highestAfterBounce = std::max(highestAfterBounce, y);
  }
  EXPECT_TRUE(bounced);
  EXPECT_GT(highestAfterBounce, 0.8f) << "it rose again after the bounce";
  // The floor's top is at y = 0 and the radius is 0.25, so a centre at 0.15 would mean sinking in
  // by 0.1.
  EXPECT_GT(lowest, 0.15f) << "never sank through the floor";
  ASSERT_TRUE(journal.first.has_value());
  EXPECT_EQ(journal.first->gameObject, &floor);
  ASSERT_GT(journal.first->contactCount(), 0);
  // The normal is seen from the ball, whose journal stored the collision: it points from the floor
  // towards the ball.
  EXPECT_EQ(journal.first->GetContact(0).normal, Vector3(0, 1, 0)) << "pushes the ball up";
  EXPECT_NEAR(journal.first->GetContact(0).point.y, 0.0f, 0.05f);
  // Falling from 3 to 0.25 with 2 m/s at the start gives about sqrt(4 + 2 * 9.81 * 2.75) = 7.6 m/s
  // downwards, well above the limit. A velocity taken after the bounce would be smaller.
  EXPECT_GT(journal.first->relativeVelocity.magnitude(), 5.0f) << "speed of the impact";
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "floor collision-enter ball");
  EXPECT_EQ(log[1], "ball collision-enter floor");
  EXPECT_EQ(ball.transform().position().x > 1.0f, true) << "it kept its sideways throw";
}

// A box that lands flat touches the floor at its four lower corners at once, all in one
// manifold: the first collision reports each of them.
TEST_F(Contacts, BoxLandingFlatReportsEveryCornerOfItsFirstCollision) {
  Box({0, -0.5f, 0}, {20, 1, 20}, "floor");
  GameObject& crate = Box({0, 0.6f, 0}, {1, 1, 1}, "crate");
  crate.AddComponent<physics::Rigidbody>();
  auto& journal = crate.AddComponent<Journal>(log);
  // The crate's underside starts 0.1 above the floor, a fall of about 0.14 s or 8 steps. The cap
  // of 60 ends the loop if no collision is ever reported.
  for (int i = 0; i < 60 && !journal.first; ++i) Steps(1);
  ASSERT_TRUE(journal.first.has_value());
  ASSERT_EQ(journal.first->contactCount(), 4);
  std::vector<std::pair<float, float>> corners;
  for (const physics::ContactPoint& contact : journal.first->contacts) {
    EXPECT_EQ(contact.normal, Vector3(0, 1, 0));
    EXPECT_NEAR(contact.point.y, 0.0f, 0.02f);
    // Only the signs of x and z are kept, which names the corner: a point near (0.5, -0.5) becomes
    // (1, -1). Small shifts during landing then do not matter.
    corners.emplace_back(contact.point.x > 0 ? 1.0f : -1.0f, contact.point.z > 0 ? 1.0f : -1.0f);
  }
  std::sort(corners.begin(), corners.end());
  // std::unique finds only neighbouring duplicates, hence the sort before it. It returns the end
  // just when no two entries are equal.
  EXPECT_EQ(std::unique(corners.begin(), corners.end()), corners.end()) << "four different corners";
}

TEST_F(Contacts, RestingBodySleepsAndStaysInContact) {
  Box({0, -0.5f, 0}, {20, 1, 20}, "floor").AddComponent<Journal>(log);
  GameObject& ball = Ball({0, 0.3f, 0}, 0.25f);
  auto* body = ball.GetComponent<physics::Rigidbody>();
  Steps(300);
  EXPECT_TRUE(body->IsSleeping());
  // Only the floor has a journal, so the touch gives one line instead of two. An exit on falling
  // asleep, or a second enter, would break the equality.
  EXPECT_EQ(log, (Lines{"floor collision-enter ball"})) << "no exit while asleep";
  body->WakeUp();
  EXPECT_FALSE(body->IsSleeping());
  body->Sleep();
  EXPECT_TRUE(body->IsSleeping());
}

// Bullet keeps a few hundred contact manifolds and pair algorithms in pools per world; more
// pairs than that still collide, rest and report.
TEST_F(Contacts, MorePairsThanThePoolsHoldStillCollide) {
  Box({0, -0.5f, 0}, {40, 1, 40}, "floor").AddComponent<Journal>(log);
  std::vector<physics::Rigidbody*> balls;
  for (int x = 0; x < 30; ++x)
    for (int z = 0; z < 30; ++z)
      balls.push_back(Ball({x * 0.6f - 9, 0.4f, z * 0.6f - 9}, 0.25f).GetComponent<physics::Rigidbody>());
  Steps(40);
  // The count is exact both ways: a dropped pair lowers it, and a ball that left and touched again
  // raises it.
  EXPECT_EQ(std::count(log.begin(), log.end(), "floor collision-enter ball"), 900);
  for (const physics::Rigidbody* ball : balls) {
    ASSERT_GT(ball->position().y, 0.2f);
    ASSERT_LT(ball->position().y, 0.3f);
  }
}

// A sleeping body stays asleep through writes that leave its pose as it was, and wakes when
// code moves it or something hits it.
// A body that comes to rest on the floor inside a zone sleeps there: both touches hold, with no
// event, until code moves it out, which ends both.
TEST_F(Contacts, BodyAsleepInAZoneStaysInItUntilMovedOut) {
  Box({0, -0.5f, 0}, {20, 1, 20}, "floor").AddComponent<Journal>(log);
  // The zone spans y from -0.5 to 1.5, so the ball is inside it from the start and still inside at
  // its resting height of 0.25.
  Zone({0, 0.5f, 0});
  GameObject& ball = Ball({0, 0.6f, 0}, 0.25f);
  auto* body = ball.GetComponent<physics::Rigidbody>();
  Steps(300);
  ASSERT_TRUE(body->IsSleeping());
  Lines entered = log;
  // Sorting leaves the order of the two events out of the comparison; only which events came, and
  // how often, counts.
  std::sort(entered.begin(), entered.end());
  EXPECT_EQ(entered, (Lines{"floor collision-enter ball", "zone trigger-enter ball"}));
  log.clear();
  Steps(100);
  EXPECT_TRUE(body->IsSleeping());
  EXPECT_EQ(log, Lines{}) << "no event while it sleeps";
  // x = 6 is outside the zone but over the floor, which reaches to 10, and 0.25 is the resting
  // height. The floor contact therefore goes on and only the trigger exit is expected.
  ball.transform().SetPosition({6, 0.25f, 0});
  Steps(3);
  Lines left = log;
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (Lines{"zone trigger-exit ball"})) << "still on the floor, out of the zone";
}

TEST_F(Contacts, SleepingBodyWakesOnlyWhenMovedOrHit) {
  Box({0, -0.5f, 0}, {20, 1, 20}, "floor");
  GameObject& ball = Ball({0, 0.25f, 0}, 0.25f);
  auto* body = ball.GetComponent<physics::Rigidbody>();
  Steps(300);
  ASSERT_TRUE(body->IsSleeping());
  const Vector3 rest = ball.transform().position();
  // Both writes leave the pose as it was: the same position again, then no parent again with the
  // world pose kept.
  ball.transform().SetPosition(rest);
  ball.transform().SetParent(nullptr, true);
  Steps(5);
  EXPECT_TRUE(body->IsSleeping()) << "woken by a write that did not move it";

  ball.transform().SetPosition(rest + Vector3(0, 2, 0));
  Steps(5);
  EXPECT_FALSE(body->IsSleeping());
  EXPECT_LT(ball.transform().position().y, rest.y + 2.0f) << "moved by code, it falls again";
  // The ball has to be asleep again, so that the push below is tested on a sleeping body.
  Steps(300);
  ASSERT_TRUE(body->IsSleeping());

  GameObject& hitter = Ball({-3, 0.25f, 0}, 0.25f, "hitter");
  hitter.GetComponent<physics::Rigidbody>()->SetVelocity({6, 0, 0});
  // The surfaces are 2.5 apart, at least 21 steps at 6 m/s, which leaves over half of the 50 steps
  // for the push to show.
  Steps(50);
  EXPECT_GT(ball.transform().position().x, rest.x + 0.1f) << "pushed by the other ball";
}

// Slow at the top of a short toss, a body does not fall asleep in the air; once it rests on
// the floor it sleeps within about a second.
TEST_F(Contacts, TossedBodyLandsBeforeItSleeps) {
  Box({0, -0.5f, 0}, {20, 1, 20}, "floor");
  GameObject& ball = Ball({0, 0.25f, 0}, 0.25f);
  auto* body = ball.GetComponent<physics::Rigidbody>();
  body->SetVelocity({0, 3, 0});
  float top = 0;
  int steps = 0;
  // The loop ends in the step that puts the body to sleep, so the height read afterwards is where
  // it fell asleep. The limit keeps a body that never sleeps from hanging the test.
  while (!body->IsSleeping() && steps < 500) {
    Steps(1);
    ++steps;
    top = std::max(top, ball.transform().position().y);
  }
  // 3 m/s upwards gains 9 / (2 * 9.81) = 0.46, so the top is near 0.71. The flight takes about 31
  // steps, leaving some 70 to settle and fall asleep.
  EXPECT_GT(top, 0.6f);
  EXPECT_NEAR(ball.transform().position().y, 0.25f, 0.02f) << "asleep in the air";
  EXPECT_LT(steps, 100) << "still awake long after landing";
}

// A kinematic body moved by code is where queries look after the next step.
TEST_F(Contacts, KinematicBodyMovedByCodeIsHitWhereItWent) {
  GameObject& box = Mover({0, 0, 0});
  Steps(200);
  physics::RaycastHit hit;
  box.transform().SetPosition({5, 0, 0});
  Steps(1);
  ASSERT_TRUE(physics::Physics::Of(engine::ActiveScene()).Raycast({5, 5, 0}, Vector3::down(), hit, 10.0f));
  EXPECT_EQ(&hit.collider->gameObject(), &box);
  EXPECT_NEAR(hit.point.y, 0.5f, 1e-3f);
  // The old place must be empty too, not just the new one filled.
  EXPECT_FALSE(physics::Physics::Of(engine::ActiveScene()).Raycast({0, 5, 0}, Vector3::down(), hit, 10.0f));
}

TEST_F(Contacts, IgnoredPairsAndLayersPassThrough) {
  GameObject& floor = Box({0, -0.5f, 0}, {20, 1, 20}, "floor");
  GameObject& ball = Ball({0, 1, 0}, 0.25f);
  physics::Physics::Of(engine::ActiveScene())
      .IgnoreCollision(*floor.GetComponent<physics::Collider>(), *ball.GetComponent<physics::Collider>());
  EXPECT_TRUE(
      physics::Physics::Of(engine::ActiveScene())
          .GetIgnoreCollision(*floor.GetComponent<physics::Collider>(), *ball.GetComponent<physics::Collider>()));
  Steps(50);
  // The floor's underside is at y = -1, so a centre below that has passed right through. A ball
  // held by the floor would rest at 0.25.
  EXPECT_LT(ball.transform().position().y, -1.0f) << "fell through the ignored floor";

  GameObject& other = Ball({30, 1, 0}, 0.25f);
  other.SetLayer(physics::kProjectileLayer);
  Box({30, -0.5f, 0}, {2, 1, 2}, "pad", physics::kWaterLayer);
  // Set after both colliders exist, so the layer rule must also hold for objects already in the
  // world. The pair at x = 30 is clear of the first floor, which ends at 10.
  physics::Physics::IgnoreLayerCollision(physics::kProjectileLayer, physics::kWaterLayer);
  Steps(50);
  EXPECT_LT(other.transform().position().y, -1.0f);
}

// An ignored pair stays ignored while the other pairs of its colliders change: repeated or
// lifted ignores, lifting a pair that was never ignored, a partner destroyed.
TEST_F(Contacts, IgnoredPairStaysIgnoredWhileTheOthersChange) {
  GameObject& floor = Box({0, -0.5f, 0}, {20, 1, 20}, "floor");
  GameObject& ball = Ball({0, 1, 0}, 0.25f);
  GameObject& crate = Box({5, 0.5f, 0}, {1, 1, 1}, "crate");
  GameObject& post = Box({-5, 0.5f, 0}, {1, 1, 1}, "post");
  auto* f = floor.GetComponent<physics::Collider>();
  auto* b = ball.GetComponent<physics::Collider>();
  auto* c = crate.GetComponent<physics::Collider>();
  auto* p = post.GetComponent<physics::Collider>();
  // The same pair is ignored twice, once in each argument order, and must count as one pair.
  physics::Physics::Of(engine::ActiveScene()).IgnoreCollision(*b, *f);
  physics::Physics::Of(engine::ActiveScene()).IgnoreCollision(*f, *b);
  physics::Physics::Of(engine::ActiveScene()).IgnoreCollision(*b, *c);
  // Lifted with the arguments swapped, then lifted once more when nothing is left to lift. Neither
  // call may touch the ball's ignore with the floor.
  physics::Physics::Of(engine::ActiveScene()).IgnoreCollision(*c, *b, false);
  physics::Physics::Of(engine::ActiveScene()).IgnoreCollision(*c, *b, false);
  physics::Physics::Of(engine::ActiveScene()).IgnoreCollision(*f, *p, false);
  physics::Physics::Of(engine::ActiveScene()).IgnoreCollision(*p, *b);
  // The post is destroyed while its pair with the ball is still ignored. Its collider pointer must
  // not be used from here on.
  engine::Destroy(post);
  Steps(1);
  EXPECT_TRUE(physics::Physics::Of(engine::ActiveScene()).GetIgnoreCollision(*b, *f));
  EXPECT_FALSE(physics::Physics::Of(engine::ActiveScene()).GetIgnoreCollision(*b, *c));
  Steps(50);
  EXPECT_LT(ball.transform().position().y, -1.0f) << "fell through the ignored floor";
}

// A jointless ragdoll: overlapping kinematic hit boxes under one parent turn dynamic with every
// pair of them ignored. Nothing pushes them apart; each drops straight onto the floor and sleeps.
TEST_F(Contacts, RagdollPartsIgnoringEachOtherFallOntoTheFloorAndSleep) {
  Box({0, -0.5f, 0}, {20, 1, 20}, "floor");
  GameObject& root = GameObject::Create("ragdoll");
  root.transform().SetPosition({0, 1, 0});
  const Vector3 sizes[] = {{0.5f, 0.7f, 0.3f}, {0.5f, 0.4f, 0.3f}, {0.3f, 0.3f, 0.3f}};
  // With the root at y = 1 the parts centre at 1.5, 1.0 and 1.9. The first spans 1.15 to 1.85 and
  // so overlaps the second, which ends at 1.2, and the third, which starts at 1.75.
  const float heights[] = {0.5f, 0.0f, 0.9f};
  std::vector<physics::Rigidbody*> parts;
  std::vector<physics::Collider*> boxes;
  for (int i = 0; i < 3; ++i) {
    GameObject& part = GameObject::Create("part");
    part.transform().SetParent(&root.transform(), false);
    part.transform().SetLocalPosition({0, heights[i], 0});
    auto& box = part.AddComponent<physics::BoxCollider>();
    box.SetSize(sizes[i]);
    boxes.push_back(&box);
    parts.push_back(&part.AddComponent<physics::Rigidbody>());
    parts.back()->SetKinematic(true);
  }
  Steps(5);
  for (std::size_t i = 0; i < boxes.size(); ++i)
    for (std::size_t j = i + 1; j < boxes.size(); ++j)
      physics::Physics::Of(engine::ActiveScene()).IgnoreCollision(*boxes[i], *boxes[j]);
  root.transform().SetParent(nullptr, true);
  for (physics::Rigidbody* body : parts) body->SetKinematic(false);
  Steps(150);
  for (int i = 0; i < 3; ++i) {
    const Vector3 at = parts[static_cast<std::size_t>(i)]->transform().position();
    // Each part rests on the floor by itself, at half its own height: 0.35, 0.2 and 0.15. A part
    // lying on another would be higher.
    EXPECT_NEAR(at.y, sizes[i].y * 0.5f, 0.05f) << "part " << i;
    EXPECT_NEAR(at.x, 0.0f, 0.05f) << "part " << i;
    EXPECT_NEAR(at.z, 0.0f, 0.05f) << "part " << i;
    EXPECT_TRUE(parts[static_cast<std::size_t>(i)]->IsSleeping()) << "part " << i;
  }
}

TEST_F(Contacts, GravityAndKinematicSwitches) {
  GameObject& ball = Ball({0, 10, 0}, 0.25f);
  auto* body = ball.GetComponent<physics::Rigidbody>();
  body->SetUseGravity(false);
  Steps(10);
  EXPECT_NEAR(ball.transform().position().y, 10.0f, 1e-4f);
  body->SetUseGravity(true);
  Steps(50);  // one second of free fall: 4.9 m
  // Bullet updates velocity before position, so 50 steps fall 9.81 * 0.0004 * 1275 = 5.0 m,
  // slightly more than the formula's 4.905. The tolerance covers that difference.
  EXPECT_NEAR(ball.transform().position().y, 10.0f - 4.905f, 0.15f);
  body->SetKinematic(true);
  const float y = ball.transform().position().y;
  Steps(10);
  // The ball was falling at nearly 10 m/s when it turned kinematic; exact equality shows that none
  // of that speed carries on.
  EXPECT_EQ(ball.transform().position().y, y);
  EXPECT_EQ(physics::Physics::Of(engine::ActiveScene()).gravity(), Vector3(0, -9.81f, 0));
}

}  // namespace
}  // namespace physics_test
