/*
 * Checks how a CharacterController moves against floors, walls, ramps and triggers. The fixture
 * lays a floor whose top is at y = 0, and Body places a character with a Walker, which calls Move
 * in each physics step. Walk sets the Walker's velocity and runs the steps; Feet then reads the
 * height above that floor. A test that calls Move itself disables the Walker first, so the two
 * don't both move the body.
 */
#include <gtest/gtest.h>

#include "physics_fixture.h"
#include "platform/engine/time.h"

namespace physics_test {
namespace {

using physics::CharacterController;

// Moves its character body every physics step as movement code does: the wished horizontal
// velocity, a small downward push while grounded, gravity while airborne.
struct Walker : engine::Behaviour {
  Vector3 velocity;
  float fall = 0;
  void FixedUpdate() override {
    auto* body = GetComponent<CharacterController>();
    // The constant push keeps the body pressed to the ground, so it follows steps down and stays
    // grounded. In the air the speed builds up, by about 0.2 m/s in a 0.02 s step.
    fall = body->isGrounded() ? -2.0f : fall - 9.81f * engine::Time::deltaTime();
    body->Move(Vector3(velocity.x, fall, velocity.z) * engine::Time::deltaTime());
  }
};

class Character : public PhysicsTest {
 protected:
  void SetUp() override { Box({0, -0.5f, 0}, {40, 1, 40}, "floor"); }
  // A 2 m tall, 0.5 m radius body whose origin is its centre.
  CharacterController& Body(Vector3 feet) {
    GameObject& go = GameObject::Create("player");
    go.SetTag("Player");
    go.transform().SetPosition(feet + Vector3(0, 1, 0));
    auto& body = go.AddComponent<CharacterController>();
    go.AddComponent<Walker>();
    return body;
  }
  void Walk(CharacterController& body, Vector3 velocity, int steps) {
    body.GetComponent<Walker>()->velocity = velocity;
    Steps(steps);
  }
  float Feet(const CharacterController& body) const { return body.transform().position().y - 1.0f; }
};

TEST_F(Character, StandsOnTheGround) {
  // Starts 5 cm above the floor, so it has to come down before it counts as grounded.
  auto& body = Body({0, 0.05f, 0});
  Walk(body, {}, 10);
  EXPECT_TRUE(body.isGrounded());
  EXPECT_NEAR(Feet(body), 0.0f, 0.03f);
  EXPECT_EQ(body.collisionFlags() & physics::kCollidedBelow, physics::kCollidedBelow);
}

TEST_F(Character, WalksUpAStepButNotUpAWall) {
  Box({0, 0.125f, 3}, {4, 0.25f, 2}, "step");
  // The near face is at z = 7.5, so a body of radius 0.5 stops with its centre at z = 7.
  Box({0, 1, 8}, {4, 2, 1}, "wall");
  auto& body = Body({0, 0, 0});
  Walk(body, {0, 0, 3}, 40);  // 2.4 m: onto the step
  EXPECT_NEAR(Feet(body), 0.25f, 0.03f);
  EXPECT_TRUE(body.isGrounded());
  Walk(body, {0, 0, 3}, 100);  // into the wall, beyond the step
  EXPECT_NEAR(body.transform().position().z, 7.5f - 0.5f, 0.05f) << "stopped at the wall";
  EXPECT_NEAR(Feet(body), 0.0f, 0.03f) << "down off the step, never up the wall";
  EXPECT_TRUE(body.isGrounded());
}

TEST_F(Character, SlidesAlongAWall) {
  Box({0, 1, 2}, {20, 2, 1}, "wall");  // face at z = 1.5
  auto& body = Body({0, 0, 0});
  // Asks for 3 m along each axis; z ends at 1.5 - 0.5 = 1 while x goes on.
  Walk(body, {3, 0, 3}, 50);
  EXPECT_NEAR(body.transform().position().z, 1.0f, 0.05f);
  EXPECT_GT(body.transform().position().x, 2.5f) << "kept the sideways part";
  // One step straight at the wall, so the flags read next belong to a move that pressed into it.
  Walk(body, {0, 0, 3}, 1);
  EXPECT_TRUE(body.collisionFlags() & physics::kCollidedSides);
}

TEST_F(Character, FallsAtGravityAndLands) {
  auto& body = Body({0, 5, 0});
  int steps = 0;
  // The cap of 200 steps, 4 s, ends the loop even if the body never lands.
  while (!body.isGrounded() && steps < 200) {
    Steps(1);
    ++steps;
  }
  // 5 m at 9.81 m/s² takes about 1.01 s.
  EXPECT_NEAR(steps * 0.02f, 1.01f, 0.06f);
  EXPECT_NEAR(Feet(body), 0.0f, 0.03f);
  // Free fall over 5 m reaches about 9.9 m/s; the looser limit leaves room for a last move cut
  // short by the floor.
  EXPECT_LT(body.velocity().y, -8.0f) << "velocity of the last move";
}

TEST_F(Character, StopsUnderACeilingAndWalksUpARamp) {
  Box({0, 3.5f, 0}, {4, 1, 4}, "ceiling");
  auto& body = Body({0, 0, 0});
  body.GetComponent<Walker>()->SetEnabled(false);
  // The head starts at 2 m and the ceiling's underside is at 3 m, so half of the 2 m move is
  // possible.
  auto flags = body.Move({0, 2, 0});
  EXPECT_TRUE(flags & physics::kCollidedAbove);
  EXPECT_NEAR(body.transform().position().y + 1.0f, 3.0f, 0.03f);

  GameObject& ramp = Box({10, 0, 5}, {4, 0.2f, 10}, "ramp");
  ramp.transform().SetRotation(engine::Quaternion::Euler(-20, 0, 0));
  auto& climber = Body({10, 0, 2});  // the ramp leaves the floor at z = 4.7
  // 6 m of level walking would end at z = 8, where the top of the ramp is about 1.2 m high.
  Walk(climber, {0, 0, 3}, 100);
  EXPECT_GT(Feet(climber), 1.0f) << "went up the 20-degree ramp";
}

TEST_F(Character, TriggersSeeTheCharacterEnter) {
  struct Counter : engine::Behaviour {
    int enters = 0, exits = 0;
    // Adds 1 for a collider tagged Player and 0 for others.
    void OnTriggerEnter(physics::Collider& other) override { enters += other.CompareTag("Player"); }
    void OnTriggerExit(physics::Collider&) override { ++exits; }
  };
  auto& pad = TriggerBox({0, 0.5f, 3}, {2, 1, 2}).AddComponent<Counter>();
  auto& body = Body({0, 0, 0});
  // Covers 10 m, right through the pad between z = 2 and z = 4, hence one enter and one exit.
  Walk(body, {0, 0, 5}, 100);
  EXPECT_EQ(pad.enters, 1);
  EXPECT_EQ(pad.exits, 1);
}

TEST_F(Character, ShapeChangesAndDisabledBodyDoesNotMove) {
  auto& body = Body({0, 0, 0});
  body.SetHeight(1.4f);
  // Lowering the centre by half of the lost height keeps the bottom in place: -0.3 - 0.7 = -1, the
  // same as for the 2 m body.
  body.SetCenter({0, -0.3f, 0});
  Walk(body, {}, 5);
  EXPECT_NEAR(body.transform().position().y, 1.0f, 0.03f) << "crouched body keeps its feet on the floor";
  body.SetEnabled(false);
  body.GetComponent<Walker>()->SetEnabled(false);
  EXPECT_EQ(body.Move({1, 0, 0}), physics::kCollidedNone);
  EXPECT_EQ(body.transform().position().x, 0.0f);
  // The ray runs at height 1 through the spot where the body stands, so it would hit a collider
  // that was still there.
  EXPECT_FALSE(physics::Physics::Of(engine::ActiveScene()).Raycast({0, 1, -5}, {0, 0, 1}, 10.0f))
      << "its collider is gone";
}

}  // namespace
}  // namespace physics_test
