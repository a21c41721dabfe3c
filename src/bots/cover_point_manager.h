// The scene's cover points: places behind the map's obstacles where a bot can stand or crouch
// out of the line of fire. A bot takes a point for itself while it walks to it and holds it.
#pragma once

#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"

class vx_AIShooterAgent;

class vx_CoverPoint : public engine::Behaviour {
 public:
  bool isFree() const { return !Owner; }
  engine::Vector3 position() const;
  engine::Handle<vx_AIShooterAgent> Owner;
};

class vx_CoverPointManager : public engine::Behaviour {
 public:
  static vx_CoverPointManager* Instance();

  void Awake() override;

  // A free point within `radius` of `from`, chosen at random; null when none.
  vx_CoverPoint* GetCoverOnRadius(engine::Vector3 from, float radius) const;
  // The free point within `radius` of `from` nearest to it, other than `except`; null when none.
  vx_CoverPoint* GetCloseCover(engine::Vector3 from, float radius, const vx_CoverPoint* except = nullptr) const;
  // A free point within `radius` of `from` that brings the bot closer to `target` without
  // standing right in front of it (at least `keepAway` metres from it); null when none.
  vx_CoverPoint* GetCoverTowards(engine::Vector3 from, engine::Vector3 target, float radius, float keepAway) const;

  std::vector<engine::Handle<vx_CoverPoint>> AllCovers;
};
