// A simulated human at a touch screen: every frame it looks at the HUD and the local player's
// body and feeds the device's input model (stick, look drag, Fire, Aim, Reload, Jump, Crouch,
// weapon keys, grenade key, Kit) as a player's thumbs would, so that the whole player code
// path runs. It joins a team when the team menu is up, roams the map along navigation paths,
// turns toward the nearest enemy it can see and fires when its aim is close. In capture the
// flag it plays for the flags as the bots do: it takes the enemy flag and carries it home,
// escorts the team's carrier and chases the enemy who carries its own, shooting on the way.
// It takes part in kick votes (kick_vote_autopilot.h).
// On maps with vehicles it now and then walks to a free one nearby and drives it along the
// navigation mesh at enemies to run them over, then gets out to fight; it rides along in the
// free seat of a vehicle a team-mate is about to drive off in.
//
// The look drag is fed in degrees (x: turn right, y: look up). All choices draw from the
// device's seeded generator, so the same seed gives the same play.
#pragma once

#include <optional>
#include <vector>

#include "app/kick_vote_autopilot.h"
#include "match/flag_objective.h"
#include "match/match_types.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/transform.h"

class vx_VehicleManager;

class Autopilot {
 public:
  // Drives the current device for the frame about to run.
  void Update(float dt);
  KickVoteAutopilot& kickVote() { return kickVote_; }

 private:
  void ChooseTeam();
  void Drive(engine::Transform& body, float dt);
  engine::Transform* FindTarget(const engine::Transform& body, Team ownTeam);
  void Roam(engine::Transform& body, float dt);
  // The touch weapon button, tapped now and then.
  void SwitchWeapon(const engine::Transform& body, float dt);
  void Engage(engine::Transform& body, engine::Transform& target, float dt);
  // Holds the trigger in bursts while the aim is on `chest`, down the sights or from the hip.
  void PullTrigger(engine::Transform& body, engine::Vector3 chest, bool sights, float dt);
  void UseControls(engine::Transform& body, float distanceToTarget, float dt);
  void ReloadWhenEmpty(engine::Transform& body);
  // Capture the flag: false when the room plays another mode or there is nothing to play for
  // (or an enemy is close enough to be fought first), and the frame is left to the fight or
  // the roaming.
  bool PlayForFlag(engine::Transform& body, float dt);
  // Walks the navigation path to `goal` (found again when the goal moves or the walk sticks),
  // looking along it unless `lookAlong` is off; false when there is no path.
  bool WalkTo(engine::Transform& body, engine::Vector3 goal, float stopDistance, bool lookAlong, float dt);
  // A flank point for a new run to the enemy flag or home (none for other goals).
  void ChooseFlank(const engine::Transform& body);
  void Steer(const engine::Transform& body, engine::Vector3 worldDirection, float strafe);
  void LookAt(const engine::Transform& body, engine::Vector3 point, float dt);
  void ReleaseTrigger();
  // The player camera under the body (found once per body).
  const engine::Transform& View(const engine::Transform& body);

  // Vehicles (autopilot_vehicle.cpp): false when the frame is left to the fight on foot (also
  // always on maps without vehicles).
  bool UseVehicle(engine::Transform& body, Team ownTeam, float dt);
  // Picks a vehicle to drive or ride in, now and then; none when an enemy is close.
  void ChooseVehicle(const engine::Transform& body, Team ownTeam);
  // Walks to the chosen vehicle and taps its place on the enter panel once there.
  bool GoToVehicle(engine::Transform& body, vx_VehicleManager& vehicle, float dt);
  void DriveVehicle(engine::Transform& body, vx_VehicleManager& vehicle, Team ownTeam, float dt);
  void RideVehicle(engine::Transform& body, float dt);
  void LeaveVehicle();

  engine::Handle<engine::Transform> target_;
  engine::Handle<const engine::Transform> viewOf_, view_;
  std::vector<engine::Vector3> path_;
  float repathIn_ = 0;
  float targetSearchIn_ = 0;
  float readMenuFor_ = -1;  // seconds left before tapping a team; -1 while the menu is hidden
  float strafe_ = 0;
  float strafeFor_ = 0;
  bool firing_ = false;
  bool burstPressed_ = false;
  float burstFor_ = 0;
  bool aiming_ = false;
  engine::Vector3 lastPosition_;
  float stuckFor_ = 0;
  FlagGoal flagGoal_;
  float flagGoalIn_ = 0;
  std::vector<engine::Vector3> flagPath_;
  engine::Vector3 flagPathGoal_;
  float flagRepathIn_ = 0;
  std::optional<engine::Vector3> flankWay_;
  KickVoteAutopilot kickVote_;

  struct VehicleUse {
    engine::Handle<vx_VehicleManager> goal;
    int place = -1;  // 0 the driver's seat, k + 1 passenger seat k
    float goalFor = 0;
    float tapIn = 0;
    float hiddenFor = 0;
    float chooseIn = 0;
    float inFor = 0;
    float leaveAfter = 0;
    std::vector<engine::Vector3> path;
    float repathIn = 0;
    float stuckFor = 0;
    float reverseFor = 0;
  } vehicleUse_;
};
