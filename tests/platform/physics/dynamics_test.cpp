// The physics world's Bullet dynamics world walks kinematic objects in a shortened way (bounds it
// already set, velocities shared between bodies of one rotation) and keeps the predictions of
// bodies at rest. Over a busy step sequence it must give the same poses (both of Bullet's) and
// velocities as Bullet's own world, bit for bit: hit boxes moving in groups that share a
// rotation, some still, loose boxes falling and piling onto them and falling asleep, one woken
// by a push and one moved by code while asleep.
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/physics/dynamics.h"

namespace {

struct Scene {
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  std::unique_ptr<btDiscreteDynamicsWorld> world;
  physics::Dynamics* shortened = nullptr;  // set when the world is the shortened one
  btBoxShape box{btVector3(0.3f, 0.3f, 0.3f)};
  btBoxShape ground{btVector3(50, 1, 50)};
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  std::vector<btRigidBody*> kinematic, loose;

  explicit Scene(bool useShortened) {
    if (useShortened) {
      auto dynamics = std::make_unique<physics::Dynamics>(&dispatcher, &broadphase, &solver, &configuration);
      shortened = dynamics.get();
      world = std::move(dynamics);
    } else {
      world = std::make_unique<btDiscreteDynamicsWorld>(&dispatcher, &broadphase, &solver, &configuration);
    }
    world->setGravity(btVector3(0, -9.81f * 1.6f, 0));
    Add(0, ground, btVector3(0, -1, 0));
    // Four players' hit boxes: seven boxes each, one rotation per player.
    for (int player = 0; player < 4; ++player)
      for (int part = 0; part < 7; ++part) {
        btRigidBody* body = Add(0, box, btVector3(player * 3.0f, 0.4f + part * 0.25f, part * 0.1f));
        body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        body->setActivationState(DISABLE_DEACTIVATION);
        kinematic.push_back(body);
      }
    for (int i = 0; i < 30; ++i)
      loose.push_back(Add(1, box, btVector3((i % 6) * 1.7f - 1, 3.0f + i * 0.45f, (i / 6) * 0.35f - 0.5f)));
  }

  btRigidBody* Add(float mass, btCollisionShape& shape, const btVector3& at) {
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape.calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, &shape, inertia);
    info.m_startWorldTransform.setOrigin(at);
    bodies.push_back(std::make_unique<btRigidBody>(info));
    world->addRigidBody(bodies.back().get());
    return bodies.back().get();
  }

  // Moves the hit boxes as the physics world does: both poses written, bounds set at once.
  void MoveHitBoxes(int step) {
    for (std::size_t i = 0; i < kinematic.size(); ++i) {
      const int player = static_cast<int>(i / 7);
      if (player == 3) continue;  // one player stands still all along
      if (player == 2 && step % 20 < 10) continue;  // one stops and goes
      const float t = step * 0.02f;
      btTransform pose = kinematic[i]->getWorldTransform();
      pose.setRotation(btQuaternion(btVector3(0.3f, 1, 0.2f).normalized(), t * (player + 1) * 0.7f));
      pose.setOrigin(btVector3(player * 3.0f + std::sin(t) * 2.0f, pose.getOrigin().y(), std::cos(t + player)));
      kinematic[i]->setWorldTransform(pose);
      kinematic[i]->setInterpolationWorldTransform(pose);
      kinematic[i]->activate(true);
      world->updateSingleAabb(kinematic[i]);
      if (shortened) shortened->BoundsSet(*kinematic[i]);
    }
  }
};

bool Same(const btVector3& a, const btVector3& b) { return std::memcmp(&a[0], &b[0], 3 * sizeof(btScalar)) == 0; }

bool Same(const btTransform& a, const btTransform& b) {
  for (int r = 0; r < 3; ++r)
    if (!Same(a.getBasis()[r], b.getBasis()[r])) return false;
  return Same(a.getOrigin(), b.getOrigin());
}

TEST(ShortenedDynamics, GivesTheStockWorldsPosesAndVelocitiesOverABusySequence) {
  Scene stock(false), shortened(true);
  int asleep = 0;
  for (int step = 0; step < 400; ++step) {
    for (Scene* scene : {&stock, &shortened}) {
      scene->MoveHitBoxes(step);
      if (step == 330) scene->loose[3]->applyCentralImpulse(btVector3(0, 4, 1));  // wakes it
      if (step == 340) {  // a sleeping body put elsewhere without waking it
        btTransform pose = scene->loose[5]->getWorldTransform();
        pose.setOrigin(pose.getOrigin() + btVector3(0.25f, 0, 0));
        scene->loose[5]->setWorldTransform(pose);
      }
      if (step == 330) scene->loose[3]->activate(true);
      scene->world->stepSimulation(0.02f, 0);
    }
    for (const btRigidBody* body : shortened.loose) asleep += body->getActivationState() == ISLAND_SLEEPING;
    for (std::size_t i = 0; i < stock.bodies.size(); ++i) {
      const btRigidBody& a = *stock.bodies[i];
      const btRigidBody& b = *shortened.bodies[i];
      ASSERT_TRUE(Same(a.getWorldTransform().getOrigin(), b.getWorldTransform().getOrigin()))
          << "body " << i << " at step " << step;
      for (int r = 0; r < 3; ++r)
        ASSERT_TRUE(Same(a.getWorldTransform().getBasis()[r], b.getWorldTransform().getBasis()[r]))
            << "body " << i << " at step " << step;
      ASSERT_TRUE(Same(a.getLinearVelocity(), b.getLinearVelocity())) << "body " << i << " at step " << step;
      ASSERT_TRUE(Same(a.getAngularVelocity(), b.getAngularVelocity())) << "body " << i << " at step " << step;
      ASSERT_TRUE(Same(a.getInterpolationWorldTransform(), b.getInterpolationWorldTransform()))
          << "body " << i << " at step " << step;
    }
  }
  EXPECT_GT(asleep, 1000);  // body-steps spent asleep
  // The sequence was busy: the loose boxes fell onto the hit boxes and the ground and came to rest.
  int resting = 0;
  for (const btRigidBody* body : shortened.loose) resting += body->getWorldTransform().getOrigin().y() < 2.5f;
  EXPECT_GT(resting, 20);
}

}  // namespace
