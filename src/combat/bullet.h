// A pooled bullet. It travels every frame and casts one ray over the distance it moved, so a
// fast bullet never passes through a thin collider; what it hits decides the effect by tag
// (hit boxes, the local body for bots' bullets, bots, vehicles, surfaces).
#pragma once

#include <cstdint>
#include <string>

#include "combat/bullet_data.h"
#include "foundation/driven_behaviour.h"
#include "match/match_types.h"
#include "platform/engine/math.h"
#include "platform/physics/layers.h"

namespace physics {
struct RaycastHit;
}

class vx_Bullet : public vx_DrivenBehaviour {
 public:
  static constexpr float kMaxFlightTime = 5.0f;

  void SetUp(const BulletData& info);
  // A bot's bullet: who fired it, the bot's view id and team.
  void AISetUp(const std::string& AIname, int viewID, Team aiTeam);
  void OnUpdate() override;
  void OnHit(const physics::RaycastHit& hit);

  engine::Vector3 DirectionFrom;
  bool isNetwork = false;
  int OwnGunID = 0;
  float damage = 0;
  float impactForce = 0;
  float maxInaccuracy = 0;
  float variableInaccuracy = 0;
  float speed = 200;
  std::string GunName;
  engine::Vector3 velocity;
  engine::Vector3 newPos;
  engine::Vector3 oldPos;
  bool hasHit = false;
  engine::Vector3 direction;
  // Everything but the local player's body, triggers' layer and "Ignore Raycast".
  std::uint32_t HittableLayers = physics::kDefaultRaycastLayers & ~(1u << physics::kPlayerLayer) &
                                 ~(1u << physics::kTriggerLayer);
  bool Trail = true;
  std::string AIFrom;
  int AIViewID = 0;
  Team AITeam = Team::All;

 private:
  // Counts a hit that dealt damage in the device's shot record; the victim's name is taken
  // before the damage (a bot that dies is renamed).
  static std::string VictimName(const physics::RaycastHit& hit);
  void RecordHit(const std::string& victim) const;
  void SpawnEffect(const char* pool, const physics::RaycastHit& hit, bool fromWorldUp) const;
  void Retire();
};
