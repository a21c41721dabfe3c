// A simulated human at a touch screen: every frame it looks at the HUD and the local player's
// body and feeds the device's input model (stick, look drag, Fire, Aim, Reload, Jump, Crouch,
// weapon keys, grenade key, Kit) as a player's thumbs would, so that the whole player code
// path runs. It joins a team when the team menu is up, roams the map along navigation paths,
// turns toward the nearest enemy it can see and fires when its aim is close.
//
// The look drag is fed in degrees (x: turn right, y: look up). All choices draw from the
// device's seeded generator, so the same seed gives the same play.
#pragma once

#include <vector>

#include "match/match_types.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/transform.h"

class Autopilot {
 public:
  // Drives the current device for the frame about to run.
  void Update(float dt);

 private:
  void ChooseTeam();
  void Drive(engine::Transform& body, float dt);
  engine::Transform* FindTarget(const engine::Transform& body, Team ownTeam);
  void Roam(engine::Transform& body, float dt);
  // The touch weapon button, tapped now and then.
  void SwitchWeapon(const engine::Transform& body, float dt);
  void Engage(engine::Transform& body, engine::Transform& target, float dt);
  void UseControls(engine::Transform& body, float distanceToTarget, float dt);
  void Steer(const engine::Transform& body, engine::Vector3 worldDirection, float strafe);
  void LookAt(const engine::Transform& body, engine::Vector3 point, float dt);
  void ReleaseTrigger();
  // The player camera under the body (found once per body).
  const engine::Transform& View(const engine::Transform& body);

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
};
