// Bullet's dynamics world with two per-step walks over kinematic objects cut short, giving the
// same results:
// - updateAabbs skips a static or kinematic object whose bounds the physics world set from its
//   current pose since the last step (transform sync, character moves): Bullet would set the
//   same bounds again.
// - saveKinematicState derives a kinematic body's velocity from how far it moved since the last
//   step. The physics world writes both of Bullet's poses when it moves a body, so that velocity
//   is a function of the body's rotation alone; bodies sharing a rotation (a player's hit boxes)
//   take the result computed for an earlier one of the same step instead of computing it again.
// - predictUnconstraintMotion damps every moving body's velocity and predicts its next pose,
//   sleeping ones too (a heap of ragdoll parts at rest). A body at rest with zero velocity whose
//   pose and predicted pose are bit for bit those of its last prediction keeps that prediction:
//   damping leaves zero velocity as it is and the prediction would come out the same.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <vector>

namespace physics {

class Dynamics final : public btDiscreteDynamicsWorld {
 public:
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

  // Records that the object's broadphase bounds match its current pose.
  void BoundsSet(btCollisionObject& object) const { object.setUserIndex3(boundsEpoch_); }

  void updateAabbs() override;
  void saveKinematicState(btScalar timeStep) override;
  void predictUnconstraintMotion(btScalar timeStep) override;

 private:
  // The inputs and result of a body's last prediction from zero velocity, by its index among
  // the moving bodies; an entry of another body (the list changed) is simply not used.
  struct RestingPrediction {
    const btRigidBody* body = nullptr;
    btTransform from;
    btTransform predicted;
    btScalar timeStep = 0;
  };
  std::vector<RestingPrediction> resting_;
  int boundsEpoch_ = 0;
};

}  // namespace physics
