// A navigation agent: follows paths on the scene's navigation mesh through the Detour crowd,
// steering around other agents, and moves its transform every frame, standing on the mesh.
#pragma once

#include <array>
#include <cstdint>

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/nav/nav_mesh.h"

namespace nav {

class NavMeshAgent final : public engine::Behaviour {
 public:
  // Asks for a path to the point of the mesh nearest `target`. False when no mesh point is near.
  bool SetDestination(engine::Vector3 target);
  engine::Vector3 destination() const { return destination_; }
  // A destination is set and reachable (fully or partly).
  bool hasPath() const { return hasPath_; }
  // The path is asked for and will be ready after the next crowd update.
  bool pathPending() const { return pathPending_; }
  // Along the path to the destination; infinity when there is no path.
  float remainingDistance() const;
  void ResetPath();
  bool CalculatePath(engine::Vector3 target, NavMeshPath& path) const;

  // Stops within this distance of the destination.
  float stoppingDistance = 0.0f;
  float speed() const { return speed_; }
  void SetSpeed(float speed);
  // Turning speed in degrees per second (with updateRotation).
  float angularSpeed = 120.0f;
  float acceleration() const { return acceleration_; }
  void SetAcceleration(float acceleration);
  float radius() const { return radius_; }
  void SetRadius(float radius);
  float height() const { return height_; }
  void SetHeight(float height);
  // Turns the transform towards the direction of travel.
  bool updateRotation = true;

  engine::Vector3 velocity() const { return velocity_; }
  bool isStopped() const { return isStopped_; }
  void SetStopped(bool stopped);
  void Stop() { SetStopped(true); }
  void Resume() { SetStopped(false); }
  // Moves the agent to the mesh point nearest `position` at once; false when none is near.
  bool Warp(engine::Vector3 position);
  bool isOnNavMesh() const { return crowdIndex_ >= 0; }

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class NavMesh;
  void PushParams();
  // Called by the mesh before and after each crowd update of `step` seconds.
  void BeginStep();
  void EndStep(float step);
  // No other crowd member is near enough to be among the agent's neighbours in this update.
  bool AloneInCrowd() const;
  // Called by the mesh every frame: the transform goes `along` (0..1) the way from where the
  // agent was before the last crowd update to where it is now.
  void Follow(float dt, float along);
  // Within the stopping distance (or the arrival distance) of the destination along the path.
  bool ReachedStoppingDistance() const;

  static constexpr std::uint64_t kNotMeasured = ~std::uint64_t{0};

  // An agent at rest sits crowd updates out. Everything of it that a crowd update reads, by the
  // bits: when an update with no neighbour left all of it as it was, another update of the same
  // state with no neighbour would too, and the crowd skips members that are not walking (while
  // the others still see them). Only the time since the last replan moves on, as the update
  // would have moved it.
  using CrowdState = std::array<std::uint32_t, 37>;
  CrowdState CrowdStateNow() const;
  CrowdState before_{};
  CrowdState rest_{};
  bool watched_ = false;
  bool restKnown_ = false;
  bool resting_ = false;

  NavMesh* mesh_ = nullptr;
  int crowdIndex_ = -1;
  engine::Vector3 destination_;
  engine::Vector3 velocity_;
  // Where the agent stood before the last crowd update.
  engine::Vector3 stepFrom_;
  float speed_ = 3.5f;
  float acceleration_ = 8.0f;
  float radius_ = 0.5f;
  float height_ = 2.0f;
  bool hasPath_ = false;
  bool pathPending_ = false;
  bool isStopped_ = false;
  bool arrived_ = false;
  // The corridor's length and the crowd update it was measured after.
  mutable float remaining_ = 0;
  mutable std::uint64_t remainingAt_ = kNotMeasured;
};

}  // namespace nav
