// What a player of a team plays for in capture the flag, read from the state of the two flags:
// carry the enemy flag home, chase the enemy who carries the own flag, bring a dropped own flag
// back, escort the team's carrier, take the enemy flag, or guard the own one. The bots and the
// match autopilot both follow it, so they play the same game.
#pragma once

#include "match/match_types.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/transform.h"

class vx_FlagCarrier;

// Attackers go for the enemy flag and escort their carrier; defenders stay by their own flag.
// Everyone carries a flag he holds home and chases the enemy who holds his.
enum class FlagRole { Attacker, Defender };

struct FlagGoal {
  enum class Kind { None, CarryHome, ChaseCarrier, ReturnFlag, Escort, TakeFlag, Defend };
  Kind kind = Kind::None;
  // Where to go: the own capture zone, a flag, or a carrier's body.
  engine::Vector3 point;
  // The body to chase (the enemy carrier) or to escort (the team's carrier).
  engine::Handle<engine::Transform> carrier;

  // Whether the goal is worth running for past enemies at a distance (all but guarding).
  bool isRun() const { return kind != Kind::None && kind != Kind::Defend; }
};

// The goal of `self` standing at `position`; Kind::None without both flags in the scene or for
// a player of no flag team.
FlagGoal FlagGoalFor(const vx_FlagCarrier& self, engine::Vector3 position, FlagRole role);

// A point on a flank of the way from `from` to `to`: halfway, moved sideways by `side` (-1 the
// left edge, 1 the right) times `width` metres. Runs that pass there instead of down the middle
// meet the other team's runs less often.
engine::Vector3 FlankPoint(engine::Vector3 from, engine::Vector3 to, float side, float width);
