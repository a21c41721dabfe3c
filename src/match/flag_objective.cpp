#include "match/flag_objective.h"

#include "match/flag_info.h"
#include "match/flag_trigger.h"
#include "match/player_links.h"

namespace {
constexpr float kHuntRange = 30.0f;
engine::Transform& BodyOf(vx_FlagCarrier& player) { return dynamic_cast<engine::Component&>(player).transform(); }
}  // namespace

FlagGoal FlagGoalFor(const vx_FlagCarrier& self, engine::Vector3 position, FlagRole role) {
  FlagGoal goal;
  const Team team = self.PlayerTeam();
  if (team != Team::Delta && team != Team::Recon) return goal;
  vx_FlagInfo* enemyFlag = vx_FlagInfo::GetFlag(team);
  vx_FlagInfo* ownFlag = vx_FlagInfo::GetFlag(vx_FlagInfo::GetOtherTeam(team));
  if (!enemyFlag || !ownFlag) return goal;
  const auto set = [&](FlagGoal::Kind kind, engine::Vector3 point, vx_FlagCarrier* carrier = nullptr) {
    goal.kind = kind;
    goal.point = point;
    if (carrier) goal.carrier = &BodyOf(*carrier);
    return goal;
  };

  vx_FlagCarrier* mate = enemyFlag->CarryingPlayer();
  if (mate == &self) {
    const FlagTrigger* zone = FlagTrigger::ZoneOf(team);
    return set(FlagGoal::Kind::CarryHome, zone ? zone->transform().position() : ownFlag->m_HomePosition);
  }
  // The enemy carrying the own flag is hunted by the guards and by every attacker near him; the
  // other attackers keep going for the enemy flag, since a capture needs no flag at home.
  if (vx_FlagCarrier* thief = ownFlag->CarryingPlayer()) {
    const engine::Vector3 at = BodyOf(*thief).position();
    if (role == FlagRole::Defender || engine::Vector3::Distance(position, at) < kHuntRange)
      return set(FlagGoal::Kind::ChaseCarrier, at, thief);
  }
  const engine::Vector3 ownAt = ownFlag->transform().position();
  const engine::Vector3 enemyAt = enemyFlag->transform().position();
  // A dropped own flag goes home at a defender's touch: the defenders fetch it, and so does an
  // attacker who is nearer to it than to the enemy flag.
  if (!ownFlag->IsHome() &&
      (role == FlagRole::Defender || engine::Vector3::Distance(position, ownAt) < engine::Vector3::Distance(position, enemyAt)))
    return set(FlagGoal::Kind::ReturnFlag, ownAt);
  if (role == FlagRole::Defender) return set(FlagGoal::Kind::Defend, ownFlag->m_HomePosition);
  if (mate) return set(FlagGoal::Kind::Escort, BodyOf(*mate).position(), mate);
  return set(FlagGoal::Kind::TakeFlag, enemyAt);
}

engine::Vector3 FlankPoint(engine::Vector3 from, engine::Vector3 to, float side, float width) {
  const engine::Vector3 along{to.x - from.x, 0, to.z - from.z};
  const engine::Vector3 across = engine::Vector3{along.z, 0, -along.x}.normalized();
  return (from + to) * 0.5f + across * (side * width);
}
