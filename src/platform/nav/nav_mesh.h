// The navigation mesh of one scene (`scene.System<nav::NavMesh>()`), built with Recast from the
// map's static geometry and queried with Detour, and the crowd that moves its agents. A built
// mesh can be saved next to the map and loaded back when the geometry and settings have not
// changed.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/scene.h"
#include "platform/nav/geometry.h"
#include "platform/result.h"

class dtNavMesh;
class dtNavMeshQuery;
class dtCrowd;
class dtQueryFilter;
struct dtCrowdAgentParams;

namespace nav {

class NavMeshAgent;
class NavMeshObstacle;

// Recast settings; lengths in metres, slope in degrees.
struct BuildSettings {
  float cellSize = 0.2f;
  float cellHeight = 0.1f;
  float agentHeight = 2.0f;
  float agentRadius = 0.4f;
  float agentMaxClimb = 0.4f;
  float agentMaxSlope = 45.0f;
  float regionMinSize = 8.0f;
  float regionMergeSize = 20.0f;
  float edgeMaxLength = 12.0f;
  float edgeMaxError = 1.3f;
  float detailSampleDistance = 6.0f;
  float detailSampleMaxError = 1.0f;
  std::uint64_t Hash() const;
};

struct NavMeshHit {
  engine::Vector3 position;
  float distance = engine::Mathf::Infinity;
  bool hit = false;
};

enum class NavMeshPathStatus { PathComplete, PathPartial, PathInvalid };

struct NavMeshPath {
  // Straight-line path points from the start to the end.
  std::vector<engine::Vector3> corners;
  NavMeshPathStatus status = NavMeshPathStatus::PathInvalid;
  void ClearCorners() { corners.clear(); status = NavMeshPathStatus::PathInvalid; }
  float Length() const;
};

// How a navigation mesh came to be.
enum class NavMeshSource { None, Built, Cache };

class NavMesh final : public engine::SceneSystem {
 public:
  explicit NavMesh(engine::Scene& scene);
  ~NavMesh() override;

  // Builds from geometry, replacing any mesh; the error says where Recast failed.
  vx::Result<void> Build(const Geometry& geometry, const BuildSettings& settings);
  // Loads `cacheFile` when it was made from the same geometry and settings, else builds and
  // writes it (a failed write is logged as a warning; the mesh still works).
  vx::Result<void> LoadOrBuild(const Geometry& geometry, const BuildSettings& settings,
                               const std::filesystem::path& cacheFile);
  bool ready() const;
  NavMeshSource source() const { return source_; }
  const BuildSettings& settings() const { return settings_; }
  int polygonCount() const;

  // The nearest point of the mesh within `maxDistance` of `source`.
  bool SamplePosition(engine::Vector3 source, NavMeshHit& hit, float maxDistance) const;
  // A path between the points nearest to `from` and `to` on the mesh. False when there is none.
  bool CalculatePath(engine::Vector3 from, engine::Vector3 to, NavMeshPath& path) const;

  // The mesh of a scene: a component asks its own scene's (the game object's scene), so that
  // several scenes of one device (a match and the loading scene) never reach into each other.
  static NavMesh& Of(engine::Scene& scene);
  static NavMesh& Of(const engine::GameObject& object);
  static NavMesh& Of(const engine::Component& component);

  // An agent at rest with no other member in reach sits the crowd's updates out (they would leave
  // it as it is). Off, every agent takes part in every update: the same moves, more work.
  bool restAgents = true;

  // Moves the agents (after the behaviours' Update): the crowd steps 30 times a second and the
  // agents' transforms follow it every frame.
  void Frame() override;

  // The polygon nearest `center` within `halfExtents` (0 when none), and the nearest point of it
  // (written only when there is one), as Detour's findNearestPoly finds them.
  std::uint32_t NearestPoly(const float center[3], const float halfExtents[3], float nearest[3]) const;

  dtNavMeshQuery* query() const { return query_.get(); }
  dtCrowd* crowd() const { return crowd_.get(); }
  const dtQueryFilter& filter() const;

 private:
  friend class NavMeshAgent;
  friend class NavMeshObstacle;
  // The crowd's obstacle avoidance settings the agents use.
  static constexpr unsigned char kAvoidanceType = 3;
  void Attach(NavMeshAgent& agent);
  void Detach(NavMeshAgent& agent);
  void Attach(NavMeshObstacle& obstacle);
  void Detach(NavMeshObstacle& obstacle);
  vx::Result<void> Adopt(std::shared_ptr<dtNavMesh> mesh);
  // A crowd of crowdCapacity_ members over the mesh, replacing any; false when Detour refuses.
  bool MakeCrowd();
  // Adds a member to the crowd, growing the crowd when it is full; the index, or -1.
  int AddToCrowd(const float position[3], const dtCrowdAgentParams& params);
  void GrowCrowd();
  // Whether a crowd member other than `except` stands within `reach` of `at` across the ground.
  bool AnyMemberNear(int except, const float at[3], float reach) const;
  // Builds from the geometry; `tileData` (when given) receives the built tile for a cache file.
  vx::Result<void> BuildFromGeometry(const Geometry& geometry, const BuildSettings& settings,
                                     std::vector<char>* tileData);

  // The last answers of NearestPoly by the bits of their question. The mesh never changes once
  // adopted, and bots ask for the same few points (a cover, a strafe point) frame after frame.
  struct NearestAnswer {
    float question[6];
    std::uint32_t ref = 0;
    float nearest[3];
    bool filled = false;
  };
  static constexpr std::size_t kNearestAnswers = 64;

  engine::Scene& scene_;
  mutable std::array<NearestAnswer, kNearestAnswers> nearestAnswers_{};
  BuildSettings settings_;
  NavMeshSource source_ = NavMeshSource::None;
  std::shared_ptr<dtNavMesh> mesh_;  // read-only, shared with scenes that load the same tile
  std::unique_ptr<dtNavMeshQuery, void (*)(dtNavMeshQuery*)> query_;
  std::unique_ptr<dtCrowd, void (*)(dtCrowd*)> crowd_;
  int crowdCapacity_;
  std::unique_ptr<dtQueryFilter> filter_;
  std::vector<NavMeshAgent*> agents_;
  std::vector<NavMeshObstacle*> obstacles_;
  // The agents followed this frame (a copy: following may detach one).
  std::vector<NavMeshAgent*> following_;
  // Counts the crowd updates: what agents measured after one stays true until the next.
  std::uint64_t crowdUpdates_ = 0;
  // The crowd's fixed step (30 a second), the time of the frames so far and the time the crowd's
  // state is at (up to a step ahead).
  static constexpr double kCrowdStep = 1.0 / 30.0;
  static constexpr double kClockEpsilon = 1e-6;
  // The steps' times fall between the frames' (here half a 60 Hz frame before them), so whether
  // a frame runs a step never hangs on the rounding of two equal clocks.
  static constexpr double kStepOffset = 1.0 / 120.0;
  double clock_ = 0;
  double crowdClock_ = 0;
  double lastStep_ = kCrowdStep;
};

}  // namespace nav
