#include "platform/nav/nav_mesh_obstacle.h"

#include <DetourCrowd.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/transform.h"
#include "platform/nav/nav_mesh.h"

namespace nav {

using engine::Vector3;

namespace {
constexpr float kSearchExtents[3] = {3.0f, 4.0f, 3.0f};
// Farther than this in one crowd step is a jump (a respawn), not a drive: it rejoins the crowd.
constexpr float kJumpDistance = 6.0f;
}  // namespace

void NavMeshObstacle::SetRadius(float radius) {
  radius_ = std::clamp(radius, 0.1f, 4.0f);
  if (crowdIndex_ >= 0) Place();
}

void NavMeshObstacle::OnEnable() {
  mesh_ = &gameObject().scene().System<NavMesh>();
  mesh_->Attach(*this);
  Place();
}

void NavMeshObstacle::OnDisable() {
  if (mesh_) mesh_->Detach(*this);
  mesh_ = nullptr;
  velocity_ = Vector3::zero();
}

bool NavMeshObstacle::Place() {
  if (!mesh_ || !mesh_->crowd()) return false;
  if (crowdIndex_ >= 0) mesh_->crowd()->removeAgent(crowdIndex_);
  crowdIndex_ = -1;
  lastPosition_ = transform().position();
  const float at[3] = {lastPosition_.x, lastPosition_.y, lastPosition_.z};
  float nearest[3];
  const dtPolyRef ref = mesh_->NearestPoly(at, kSearchExtents, nearest);
  if (!ref) return false;
  // No path, no steering and no acceleration.
  dtCrowdAgentParams params{};
  params.radius = radius_;
  params.height = height;
  // It looks for no neighbours of its own (the agents see it among theirs).
  params.collisionQueryRange = 0.01f;
  params.pathOptimizationRange = 0.0f;
  params.obstacleAvoidanceType = 0;
  crowdIndex_ = mesh_->AddToCrowd(nearest, params);
  if (crowdIndex_ < 0) return false;
  // The crowd plans, steers and moves only its walking members; every active member is in its
  // proximity grid, so the agents still see this one as a neighbour to avoid and keep off.
  mesh_->crowd()->getEditableAgent(crowdIndex_)->state = DT_CROWDAGENT_STATE_INVALID;
  return true;
}

void NavMeshObstacle::BeginStep(float step) {
  if (!mesh_ || !mesh_->crowd()) return;
  const Vector3 position = transform().position();
  if (crowdIndex_ < 0 || Vector3::Distance(position, lastPosition_) > kJumpDistance) {
    velocity_ = Vector3::zero();
    Place();
    return;
  }
  velocity_ = step > 0 ? (position - lastPosition_) / step : Vector3::zero();
  velocity_.y = 0;
  lastPosition_ = position;
  dtCrowdAgent* agent = mesh_->crowd()->getEditableAgent(crowdIndex_);
  if (!agent || !agent->active) return;
  // Where the vehicle is and how it moves, as the agents see it.
  agent->npos[0] = position.x;
  agent->npos[2] = position.z;
  agent->vel[0] = agent->nvel[0] = velocity_.x;
  agent->vel[1] = agent->nvel[1] = 0;
  agent->vel[2] = agent->nvel[2] = velocity_.z;
}

}  // namespace nav
