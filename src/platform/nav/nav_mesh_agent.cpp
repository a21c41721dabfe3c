/*
 * Ties a game component to one member of the scene's Detour crowd, known by crowdIndex_. Enabling
 * attaches it to the mesh and warps it onto the nearest polygon; destinations then become crowd
 * move requests. Around each crowd update BeginStep and EndStep compare snapshots so that an
 * unchanged, lonely agent can sit updates out, and Follow carries the crowd's result into the
 * transform and detects arrival. Several methods test only crowdIndex_ before using mesh_, so a
 * non-negative index must mean that the mesh and its crowd exist.
 */
#include "platform/nav/nav_mesh_agent.h"

#include <DetourCrowd.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/transform.h"

namespace nav {

using engine::Vector3;

namespace {
// Half sizes: the box searched around a point is 4 m wide and deep and 8 m high.
constexpr float kSearchExtents[3] = {2.0f, 4.0f, 2.0f};
// An agent this close to its destination has arrived even with no stopping distance.
constexpr float kArrivalDistance = 0.05f;
constexpr int kMaxCorners = 256;
// Room for the rounding of the path's end points against the corridor's target.
constexpr float kStraightLineMargin = 0.1f;
}  // namespace

void NavMeshAgent::OnEnable() {
  mesh_ = &gameObject().scene().System<NavMesh>();
  mesh_->Attach(*this);
  Warp(transform().position());
}

void NavMeshAgent::OnDisable() {
  if (mesh_) mesh_->Detach(*this);
  mesh_ = nullptr;
  hasPath_ = pathPending_ = false;
  velocity_ = Vector3::zero();
}

// Detour replaces the member's whole parameter block, so this also turns the avoidance flag back
// on when BeginStep had cleared it. Outside the crowd it does nothing: the setters keep their
// values and Warp pushes them on joining. The ranges grow with the radius: 0.5 gives a neighbour
// range of 6 and a path optimization range of 15.
void NavMeshAgent::PushParams() {
  if (!mesh_ || !mesh_->crowd() || crowdIndex_ < 0) return;
  dtCrowdAgentParams params{};
  params.radius = radius_;
  params.height = height_;
  params.maxAcceleration = acceleration_;
  params.maxSpeed = speed_;
  params.collisionQueryRange = radius_ * 12.0f;
  params.pathOptimizationRange = radius_ * 30.0f;
  params.separationWeight = 2.0f;
  params.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                       DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
  params.obstacleAvoidanceType = NavMesh::kAvoidanceType;
  mesh_->crowd()->updateAgentParameters(crowdIndex_, &params);
}

void NavMeshAgent::SetSpeed(float speed) {
  speed_ = std::max(speed, 0.0f);
  PushParams();
}
void NavMeshAgent::SetAcceleration(float acceleration) {
  acceleration_ = std::max(acceleration, 0.0f);
  PushParams();
}
void NavMeshAgent::SetRadius(float radius) {
  radius_ = std::clamp(radius, 0.01f, 2.0f);
  PushParams();
}
void NavMeshAgent::SetHeight(float height) {
  height_ = std::max(height, 0.01f);
  PushParams();
}

// Leaves the crowd and joins it again, which drops the path. The old member goes before the
// search, so a warp that finds no polygon leaves the agent off the mesh with its transform
// unmoved.
bool NavMeshAgent::Warp(Vector3 position) {
  if (!mesh_ || !mesh_->crowd()) return false;
  if (crowdIndex_ >= 0) mesh_->crowd()->removeAgent(crowdIndex_);
  crowdIndex_ = -1;
  // The new member has another corridor while crowdUpdates_ may be unchanged, so a cached length
  // would pass as current.
  remainingAt_ = kNotMeasured;
  hasPath_ = pathPending_ = arrived_ = restKnown_ = false;
  const float at[3] = {position.x, position.y, position.z};
  float nearest[3];
  const dtPolyRef ref = mesh_->NearestPoly(at, kSearchExtents, nearest);
  if (!ref) return false;
  dtCrowdAgentParams params{};
  params.radius = radius_;
  params.height = height_;
  params.maxSpeed = speed_;
  params.maxAcceleration = acceleration_;
  crowdIndex_ = mesh_->AddToCrowd(nearest, params);
  if (crowdIndex_ < 0) return false;
  PushParams();
  stepFrom_ = Vector3(nearest[0], nearest[1], nearest[2]);
  transform().SetPosition(stepFrom_);
  return true;
}

// Stores the snapped point, not the one asked for. When no polygon is near, the current
// destination and path stay as they were.
bool NavMeshAgent::SetDestination(Vector3 target) {
  if (crowdIndex_ < 0) return false;
  const float at[3] = {target.x, target.y, target.z};
  float nearest[3];
  const dtPolyRef ref = mesh_->NearestPoly(at, kSearchExtents, nearest);
  if (!ref) return false;
  destination_ = Vector3(nearest[0], nearest[1], nearest[2]);
  arrived_ = false;
  pathPending_ = true;
  if (!isStopped_) mesh_->crowd()->requestMoveTarget(crowdIndex_, ref, nearest);
  return true;
}

void NavMeshAgent::ResetPath() {
  if (crowdIndex_ >= 0) mesh_->crowd()->resetMoveTarget(crowdIndex_);
  hasPath_ = pathPending_ = arrived_ = false;
}

// Stopping swaps the crowd's move target for a zero velocity, so the agent brakes within its
// acceleration while hasPath_ stays set. The old target is gone from the crowd by then, so
// resuming has to request destination_ again.
void NavMeshAgent::SetStopped(bool stopped) {
  if (isStopped_ == stopped) return;
  isStopped_ = stopped;
  if (crowdIndex_ < 0) return;
  if (stopped) {
    const float zero[3] = {0, 0, 0};
    mesh_->crowd()->requestMoveVelocity(crowdIndex_, zero);
  } else if (hasPath_ || pathPending_) {
    SetDestination(destination_);
  }
}

// Sums the straight pieces between the corridor's corners, from the crowd's position on: pieces of
// 3 m and 4 m give 7. Once arrived, it is the direct distance from the transform instead.
float NavMeshAgent::remainingDistance() const {
  if (crowdIndex_ < 0 || !(hasPath_ || pathPending_)) return engine::Mathf::Infinity;
  if (arrived_) return Vector3::Distance(transform().position(), destination_);
  const dtCrowdAgent* agent = mesh_->crowd()->getAgent(crowdIndex_);
  const dtPathCorridor& corridor = agent->corridor;
  if (corridor.getPathCount() == 0) return engine::Mathf::Infinity;
  // The corridor only changes in a crowd update: its length is measured once per update.
  if (remainingAt_ == mesh_->crowdUpdates_) return remaining_;
  float corners[kMaxCorners * 3];
  int count = 0;
  mesh_->query()->findStraightPath(agent->npos, corridor.getTarget(), corridor.getPath(), corridor.getPathCount(),
                                   corners, nullptr, nullptr, &count, kMaxCorners);
  float total = 0;
  Vector3 previous(agent->npos[0], agent->npos[1], agent->npos[2]);
  for (int i = 0; i < count; ++i) {
    const Vector3 corner(corners[i * 3], corners[i * 3 + 1], corners[i * 3 + 2]);
    total += Vector3::Distance(previous, corner);
    previous = corner;
  }
  remaining_ = total;
  remainingAt_ = mesh_->crowdUpdates_;
  return total;
}

// Tries a cheap lower bound before measuring corners. With a stopping distance of 0, an agent more
// than 0.05 + 0.1 = 0.15 m from the corridor's target is turned down without a corner search. The
// bound is skipped when this update's length is already cached.
bool NavMeshAgent::ReachedStoppingDistance() const {
  const float within = std::max(stoppingDistance, kArrivalDistance);
  if (!arrived_ && crowdIndex_ >= 0 && remainingAt_ != mesh_->crowdUpdates_) {
    // A path is never shorter than the straight line to its end (the corridor's target, on its
    // last polygon): an agent that far away has not arrived, whatever the corners.
    const dtCrowdAgent* agent = mesh_->crowd()->getAgent(crowdIndex_);
    const float* end = agent->corridor.getTarget();
    const Vector3 from(agent->npos[0], agent->npos[1], agent->npos[2]);
    if (agent->corridor.getPathCount() > 0 &&
        Vector3::Distance(from, Vector3(end[0], end[1], end[2])) > within + kStraightLineMargin)
      return false;
  }
  return remainingDistance() <= within;
}

bool NavMeshAgent::CalculatePath(Vector3 target, NavMeshPath& path) const {
  if (!mesh_) {
    path.ClearCorners();
    return false;
  }
  return mesh_->CalculatePath(transform().position(), target, path);
}

void NavMeshAgent::BeginStep() {
  if (crowdIndex_ < 0) return;
  dtCrowdAgent* agent = mesh_->crowd()->getEditableAgent(crowdIndex_);
  stepFrom_ = Vector3(agent->npos[0], agent->npos[1], agent->npos[2]);
  // An agent asked to stand still (stopped, arrived, or added and not yet sent anywhere) steers
  // at a desired speed of zero: every avoidance sample is then the zero velocity, and the crowd
  // takes the desired velocity (zero as well) without sampling.
  const bool heldStill =
      (agent->targetState == DT_CROWDAGENT_TARGET_VELOCITY && agent->targetPos[0] == 0 && agent->targetPos[1] == 0 &&
       agent->targetPos[2] == 0) ||
      (agent->targetState == DT_CROWDAGENT_TARGET_NONE && agent->desiredSpeed == 0);
  // Written both ways in every step, because the agent may have been sent off or had its
  // parameters pushed since the last one. It has to come before the snapshot below, which includes
  // the flags.
  if (heldStill)
    agent->params.updateFlags &= static_cast<unsigned char>(~DT_CROWD_OBSTACLE_AVOIDANCE);
  else
    agent->params.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE;
  resting_ = false;
  // Only an agent with no path to follow and no speed can be at rest; the others are not watched.
  watched_ = agent->state == DT_CROWDAGENT_STATE_WALKING &&
             (agent->targetState == DT_CROWDAGENT_TARGET_VELOCITY || agent->targetState == DT_CROWDAGENT_TARGET_NONE) &&
             agent->vel[0] == 0 && agent->vel[1] == 0 && agent->vel[2] == 0;
  if (!watched_) {
    restKnown_ = false;
    return;
  }
  before_ = CrowdStateNow();
  // One full update that changes nothing has to set rest_ first; later ones are skipped while the
  // state still matches and nobody has come near. EndStep must then set the state back to walking,
  // or the crowd would go on passing over this member.
  if (mesh_->restAgents && restKnown_ && before_ == rest_ && AloneInCrowd()) {
    resting_ = true;
    agent->state = DT_CROWDAGENT_STATE_INVALID;
  }
}

void NavMeshAgent::EndStep(float step) {
  if (crowdIndex_ < 0) return;
  dtCrowdAgent* agent = mesh_->crowd()->getEditableAgent(crowdIndex_);
  if (resting_) {
    agent->state = DT_CROWDAGENT_STATE_WALKING;
    agent->targetReplanTime += step;
    resting_ = false;
    return;
  }
  // An update with neighbours proves nothing about the next one, since its outcome may have
  // depended on them.
  restKnown_ = watched_ && agent->state == DT_CROWDAGENT_STATE_WALKING && agent->nneis == 0 &&
               CrowdStateNow() == before_;
  if (restKnown_) rest_ = before_;
}

// Fills exactly the 37 slots of CrowdState: 13 for motion, 5 for the target, 1 for the state, 8
// for the corridor and 10 for the parameters. The index is not checked, so a new field needs a
// larger array. Floats compare by their bits, so 0 and -0 count as different.
NavMeshAgent::CrowdState NavMeshAgent::CrowdStateNow() const {
  const dtCrowdAgent& a = *mesh_->crowd()->getAgent(crowdIndex_);
  const dtCrowdAgentParams& p = a.params;
  const dtPathCorridor& corridor = a.corridor;
  CrowdState state{};
  std::size_t n = 0;
  auto put = [&](auto value) { state[n++] = static_cast<std::uint32_t>(value); };
  auto putFloats = [&](const float* values, int count) {
    for (int i = 0; i < count; ++i) state[n++] = std::bit_cast<std::uint32_t>(values[i]);
  };
  putFloats(a.npos, 3);
  putFloats(a.vel, 3);
  putFloats(a.dvel, 3);
  putFloats(a.nvel, 3);
  putFloats(&a.desiredSpeed, 1);
  put(a.targetState);
  put(a.targetRef);
  putFloats(a.targetPos, 3);
  put(a.state);
  put(corridor.getFirstPoly());
  put(corridor.getPathCount());
  putFloats(corridor.getPos(), 3);
  putFloats(corridor.getTarget(), 3);
  const float params[] = {p.radius, p.height, p.maxAcceleration, p.maxSpeed, p.collisionQueryRange,
                          p.pathOptimizationRange, p.separationWeight};
  putFloats(params, 7);
  put(p.updateFlags);
  put(p.obstacleAvoidanceType);
  put(p.queryFilterType);
  return state;
}

bool NavMeshAgent::AloneInCrowd() const {
  const dtCrowdAgent& agent = *mesh_->crowd()->getAgent(crowdIndex_);
  // Wider than the neighbour query's own reach, so that its rounding never matters.
  return !mesh_->AnyMemberNear(crowdIndex_, agent.npos, agent.params.collisionQueryRange * 1.01f + 0.05f);
}

void NavMeshAgent::Follow(float dt, float along) {
  if (crowdIndex_ < 0) return;
  dtCrowd& crowd = *mesh_->crowd();
  const dtCrowdAgent* agent = crowd.getAgent(crowdIndex_);
  if (!agent->active) return;
  // The request is settled once the crowd no longer queues or searches for it. Only a valid target
  // counts as a path; a failed one leaves both flags false.
  if (pathPending_ && agent->targetState != DT_CROWDAGENT_TARGET_REQUESTING &&
      agent->targetState != DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE &&
      agent->targetState != DT_CROWDAGENT_TARGET_WAITING_FOR_PATH) {
    pathPending_ = false;
    hasPath_ = agent->targetState == DT_CROWDAGENT_TARGET_VALID;
  }
  const Vector3 position(agent->npos[0], agent->npos[1], agent->npos[2]);
  velocity_ = Vector3(agent->vel[0], agent->vel[1], agent->vel[2]);
  const Vector3 shown = along >= 1.0f ? position : Vector3::Lerp(stepFrom_, position, along);
  // Height is dropped so that slopes do not tilt the agent. At 0.1 m/s or less it keeps its
  // heading; above that, 120 degrees per second over a 1/60 s frame turns it by at most 2 degrees.
  const Vector3 flat(velocity_.x, 0, velocity_.z);
  // Position and turn in one pose change (the body's children follow it once).
  if (updateRotation && flat.sqrMagnitude() > 0.01f) {
    const engine::Quaternion target = engine::Quaternion::LookRotation(flat);
    transform().SetPositionAndRotation(
        shown, engine::Quaternion::RotateTowards(transform().rotation(), target, angularSpeed * dt));
  } else {
    transform().SetPosition(shown);
  }
  // hasPath_ stays true after arrival, so remainingDistance() still answers, while arrived_ keeps
  // the request from repeating every frame. The zero velocity also lets BeginStep treat the agent
  // as held still.
  if (hasPath_ && !arrived_ && !pathPending_ && ReachedStoppingDistance()) {
    arrived_ = true;
    const float zero[3] = {0, 0, 0};
    crowd.requestMoveVelocity(crowdIndex_, zero);
  }
}

}  // namespace nav
