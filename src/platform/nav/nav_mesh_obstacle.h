// An obstacle for the crowd's agents, parked or moving (a vehicle): a crowd member that the crowd
// never plans for or moves. Before each crowd update it is put where its transform stands, with
// the velocity it moved at since the last one, so the agents' obstacle avoidance steers around it
// (and out of its way when it comes at them) and the crowd's collision pass keeps them off it.
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace nav {

class NavMesh;

class NavMeshObstacle final : public engine::Behaviour {
 public:
  float radius() const { return radius_; }
  void SetRadius(float radius);
  float height = 2.0f;
  // The velocity the agents see, measured from the transform between crowd updates.
  engine::Vector3 velocity() const { return velocity_; }
  bool isOnNavMesh() const { return crowdIndex_ >= 0; }

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class NavMesh;
  // Called by the mesh before each crowd update, `step` seconds after the last one.
  void BeginStep(float step);
  // (Re)joins the crowd at the mesh point nearest the transform; false when none is near.
  bool Place();

  NavMesh* mesh_ = nullptr;
  int crowdIndex_ = -1;
  float radius_ = 2.0f;
  engine::Vector3 velocity_;
  engine::Vector3 lastPosition_;
};

}  // namespace nav
