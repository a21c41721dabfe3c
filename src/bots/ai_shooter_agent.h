// The brain of a bot body. On the master client it picks targets among the enemy bots and
// players, patrols the navigation mesh, follows, takes cover, strafes and fires, and in capture
// the flag plays for the flags; every other device only smooths the body towards the pose the
// master client streams.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bots/bots_stats.h"
#include "match/flag_objective.h"
#include "match/network_helper.h"
#include "match/player_links.h"
#include "platform/engine/audio.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/net/rpc.h"

namespace engine {
class Animator;
class AudioSource;
class Transform;
}  // namespace engine
namespace nav {
class NavMeshAgent;
}
class vx_AIAnimation;
class vx_AIHealth;
class vx_AIMananger;
class vx_AINameTag;
class vx_AIWeapon;
class vx_CoverPoint;
class vx_CoverPointManager;

enum class AIAgentState : std::int32_t { Idle = 0, Patroling = 1, Following = 2, Covering = 3, Looking = 4, Searching = 5 };

// Why the bot fires: in plain sight, while side-stepping, or to hold the target down from cover.
enum class FireReason : std::int32_t { Normal = 0, OnMove = 1, Forced = 2 };

// A bot body is a flag carrier of its team (it holds a flag at its root) with a health that
// reads 0 once it is dead.
class vx_AIShooterAgent : public vx_NetworkHelper, public net::Observed, public vx_FlagCarrier, public vx_HealthSource {
 public:
  // RPCs on the agent's networked object.
  static constexpr net::Rpc<std::int32_t> kSyncTargetAI{"SyncTargetAI"};
  static constexpr net::Rpc<> kResetTarget{"ResetTarget"};

  // The name the body carries while dead; targets whose root name has it are skipped.
  static constexpr const char* kDeadMark = "(die)";

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void OnUpdate() override;
  void OnSlowUpdate() override;
  void OnSerializeView(net::Stream& stream, const net::MessageInfo& info) override;

  // ---- what the roster and the health call
  const std::string& AIName() const { return _ainame; }
  void SetAIName(const std::string& name);
  void Init();
  void CheckTargets();
  void KillTheTarget(engine::Transform* t);
  void OnGetHit(engine::Vector3 position, engine::Transform* attacker);
  void OnBotStatUpdate(const BotsStats& stat);
  // The bot died or came back: no decisions while dead, and the body carries the dead mark.
  void SetDeath(bool dead);

  // ---- flag carrier and health
  Team PlayerTeam() const override { return AITeam; }
  engine::Transform* FlagPosition() const override { return nullptr; }
  float health() const override;

  // ---- decisions
  void SearchPlayers();
  void GetTarget(engine::Transform* t);
  void TargetControll();
  void Follow();
  void OnTargetInSight(bool overrideCover);
  void RandomPatrol(bool precision);
  bool Cover(bool overridePoint, bool toTarget);
  void OnCovering();
  void SwichCover();
  void Look();
  void LookToHitDirection();
  void CalculateAngle();
  void CheckEnemysDistances();
  void UpdateList();

  // ---- network calls
  void SyncTargetAI(std::int32_t viewID);
  void ResetTarget();

  // The point to shoot at on `target` (a bot's aim target, or a player's chest).
  static engine::Vector3 AimPointOf(const engine::Transform& target);
  // Whether `target` is gone or dead.
  static bool isDeadTarget(const engine::Transform* target);
  engine::Vector3 TargetPosition() const;
  bool Crouching() const;

  engine::Handle<engine::Transform> Target;
  AIAgentState AgentState = AIAgentState::Idle;
  Team AITeam = Team::None;
  float FollowRange = 10;
  float LookRange = 25;
  float PatrolRadius = 20;
  float LosseRange = 50;
  float RotationLerp = 6;
  float UpdatePlayerEach = 5;
  bool GetRandomTargetOnStart = true;
  bool randomOnStartTake = false;
  std::vector<engine::Handle<engine::Transform>> PlayersInRoom;
  engine::Handle<engine::Transform> AimTarget;
  engine::Vector3 correctPlayerPos;
  engine::Quaternion correctPlayerRot = engine::Quaternion::identity();
  engine::Vector3 vel;
  bool death = false;
  bool personal = false;
  bool playerInFront = false;
  bool ObstacleBetweenTarget = false;
  engine::Vector3 finalPosition;
  float lastPathTime = -7;
  float tt = 0;
  float defaultSpeed = 3.5f;
  float CoverTime = 0;
  bool ForceCoverFire = false;
  bool lookToDirection = false;
  engine::Vector3 LastHitDirection;
  int SwitchCoverTimes = 0;
  bool strafing = false;
  float strafingTime = 0;
  engine::Vector2 strafingPosition;
  bool AllOrNothing = false;
  GameMode m_GameMode = GameMode::FFA;
  float time = 0;
  float delta = 0;
  BotsStats BotStat;
  std::string _ainame;

  engine::Handle<nav::NavMeshAgent> Agent;
  engine::Handle<engine::Animator> Anim;
  engine::Handle<vx_AIAnimation> AIAnimation;
  engine::Handle<vx_AIWeapon> AIWeapon;
  engine::Handle<vx_AIHealth> AIHealth;
  engine::Handle<vx_AINameTag> NameTag;
  // The cover the bot holds or walks to.
  engine::Handle<vx_CoverPoint> CurrentCover;
  // Capture the flag: the bot's part in its team (set at every spawn) and what it plays for now.
  FlagRole flagRole = FlagRole::Attacker;
  FlagGoal flagGoal;

 private:
  vx_AIMananger* Roster() const;
  vx_CoverPointManager* Covers() const;
  float DistanceToTarget() const;
  void SetCrouch(bool crouch);
  void SetSpeed(float speed);
  // Sends the navigation agent towards `point` (a new path only when the point moved).
  void MoveTo(engine::Vector3 point, float stoppingDistance);
  void TakeCover(vx_CoverPoint& cover);
  engine::Vector3 PatrolPoint(float radius);
  void SetUpperState(int state);
  void Fire(FireReason reason);
  void StopFire();
  void FaceTarget();
  void ResetStrafing() { strafing = false; }
  void ReleaseCover();
  void SmoothTowardsStream();
  void SyncNavigationAuthority(bool master);
  void UpdateNameTag();
  bool isEnemy(const engine::Transform& candidate) const;
  void ClearTarget();
  // Capture the flag: the role from the bot's place among its team's live bots (every third
  // one guards), the goal refreshed twice a second, and the run towards it, which takes the
  // place of the fight unless an enemy is close.
  void ChooseFlagRole();
  void UpdateFlagGoal();
  void ChooseFlank();

  bool RunsForFlag() const;
  bool RunsThroughFights() const;
  // The players (not bots) closer than `range` become targets, the last one found winning.
  void SearchPlayersNear(float range);
  void RunForFlag();
  void GuardFlag();

  float requestedSpeed_ = 0;
  // The flank point a run to the enemy flag or home passes first; none once passed.
  std::optional<engine::Vector3> flankWay_;

  float blockedSince_ = -1;
  // The animator's "Crouch" as last read or written, and which animator it belongs to.
  struct CrouchState {
    const engine::Animator* animator = nullptr;
    bool value = false;
  };
  mutable CrouchState crouch_;
};
