/*
 * Moves, aims and fires one bot. On the master client a slow pass chooses the target and the flag
 * goal and tests the line of fire, and the frame pass acts on what it left behind: it steers the
 * navigation agent, turns the body and shoots. Other clients run no decisions and glide towards
 * the streamed pose. Candidates come from a list that a repeating timer started by Init refreshes,
 * so a bot that was never initialised finds nobody until CheckTargets fills the list. Distance,
 * health, the time spent without a line of fire and the flag goal decide between patrol, pursuit,
 * cover and a flag run.
 */
#include "bots/ai_shooter_agent.h"

#include <cmath>
#include <cstdlib>

#include "bots/ai_animation.h"
#include "bots/ai_health.h"
#include "bots/ai_mananger.h"
#include "bots/ai_name_tag.h"
#include "bots/ai_weapon.h"
#include "bots/cover_point_manager.h"
#include "foundation/event_handler.h"
#include "match/game_manager.h"
#include "match/player_links.h"
#include "match/player_properties.h"
#include "match/find_interface.h"
#include "match/round_time.h"
#include "platform/engine/animator.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "platform/nav/nav_mesh.h"
#include "platform/nav/nav_mesh_agent.h"
#include "platform/physics/physics.h"

using engine::Vector3;

namespace {
constexpr float kStreamLerp = 7.0f;
// Added to a human target's position only; bots are listed by their aim target, which needs no
// lift.
constexpr float kChestHeight = 1.3f;
// Overrides the requested speed for as long as the bot crouches; see SetCrouch and SetSpeed.
constexpr float kCrouchSpeed = 2.0f;
constexpr float kRunSpeed = 6.0f;
// Capture the flag: how near a guard keeps to his flag, and how far an escort trails its carrier.
constexpr float kGuardRadius = 6.0f;
constexpr float kEscortDistance = 4.0f;
// Guards only in large teams: a guard by the flag, next to his team's spawn, stops nearly every
// lone attacker, and with few bots a team would hardly ever bring a flag home.
constexpr int kBotsPerGuard = 5;
// A run's flank point: how far sideways (a share of the run's length), and when it counts as passed.
constexpr float kFlankWidth = 0.35f;
constexpr float kFlankReached = 5.0f;
// How near a player must come before a bot running for a flag turns on him.
constexpr float kRunnerAlert = 10.0f;
// Measured to either side of straight ahead, so a target inside a 50 degree wedge counts as in
// front.
constexpr float kFacingAngle = 25.0f;
// How much nearer another enemy must be before the bot turns to it.
constexpr float kSwitchMargin = 5.0f;
// What blocks a line of fire: everything solid but zones and thrown objects.
constexpr std::uint32_t kSightLayers =
    physics::kDefaultRaycastLayers & ~(1u << physics::kTriggerLayer) & ~(1u << physics::kProjectileLayer);

// The static world alone: what hides one body from another.
constexpr std::uint32_t kWorldLayers = kSightLayers & ~(1u << physics::kPlayerLayer) & ~(1u << physics::kRemoteLayer) &
                                       ~(1u << physics::kBodyPartLayer) & ~(1u << physics::kAILayer) &
                                       ~(1u << physics::kVehicleLayer);

// Drops the height, so a slope or a taller target neither tilts the body nor lengthens a ground
// distance.
Vector3 Flat(Vector3 v) { return {v.x, 0, v.z}; }

// A candidate may be a child such as a bot's aim target, while the name, health, team and network
// view are looked up on the topmost object.
const engine::Transform& RootOf(const engine::Transform& t) {
  const engine::Transform* root = &t;
  while (root->parent()) root = root->parent();
  return *root;
}

// Works by the object's name, which SetAIName extends while the bot is dead.
bool HasDeadMark(const engine::Transform& t) {
  return RootOf(t).gameObject().name().find(vx_AIShooterAgent::kDeadMark) != std::string::npos;
}
}  // namespace

// ---------------------------------------------------------------- life

void vx_AIShooterAgent::Awake() {
  Agent = GetComponent<nav::NavMeshAgent>();
  Anim = GetComponent<engine::Animator>();
  AIAnimation = GetComponent<vx_AIAnimation>();
  AIWeapon = GetComponentInChildren<vx_AIWeapon>(true);
  AIHealth = GetComponent<vx_AIHealth>();
  NameTag = GetComponentInChildren<vx_AINameTag>(true);
  // Falls back from the assigned object to a child of that name and then to the body itself,
  // because later code dereferences AimTarget without a check when there is no weapon.
  if (!AimTarget) AimTarget = transform().Find("AimTarget");
  if (!AimTarget) AimTarget = &transform();
  // Must be read before a crouch or a run changes the agent's speed, since this is the value later
  // restored as the normal pace.
  if (Agent) defaultSpeed = Agent->speed();
  requestedSpeed_ = defaultSpeed;
  // Until the first packet arrives the smoothing aims at the pose the body already has, so it
  // stays where it was created.
  correctPlayerPos = transform().position();
  correctPlayerRot = transform().rotation();
  m_GameMode = GetGameMode();
  if (net::NetworkView* view = photonView()) {
    view->RegisterRpc(kSyncTargetAI, *this, &vx_AIShooterAgent::SyncTargetAI);
    view->RegisterRpc(kResetTarget, *this, &vx_AIShooterAgent::ResetTarget);
    view->AddObserved(*this);
    // The roster puts the name and team in the body's creation data, so every device knows them at once.
    const std::vector<std::string>& identity = view->instantiationData().AsStringArray();
    // Two strings are expected, the name and then the team as a number. With any other count the
    // name stays unset here and arrives with the first matching score line.
    if (identity.size() == 2) {
      SetAIName(identity[0]);
      AITeam = static_cast<Team>(std::atoi(identity[1].c_str()));
    }
  }
}

void vx_AIShooterAgent::OnEnable() {
  vx_NetworkHelper::OnEnable();
  // Both events end in the same handler, which picks out this bot's line by its view id.
  vx_AIMananger::OnBotStatUpdate->Subscribe(this, [this](const BotsStats& stat) { OnBotStatUpdate(stat); });
  vx_AIMananger::OnMaterStatsReceived->Subscribe(this, [this](const std::vector<BotsStats>& stats) {
    for (const BotsStats& stat : stats) OnBotStatUpdate(stat);
  });
  // With the name already known a mirror announces the bot now; with an empty name the
  // announcement waits for OnBotStatUpdate, which sees the name change.
  if (!net::IsMasterClient() && !_ainame.empty()) vx_EventHandler::OnRemoteActorChange(&transform(), true, false);
}

// The subscriptions capture this object, so they must end with it, and a cover point still held
// would stay taken for the other bots.
void vx_AIShooterAgent::OnDisable() {
  vx_NetworkHelper::OnDisable();
  vx_AIMananger::OnBotStatUpdate->Unsubscribe(this);
  vx_AIMananger::OnMaterStatsReceived->Unsubscribe(this);
  ReleaseCover();
}

void vx_AIShooterAgent::OnDestroy() {
  vx_NetworkHelper::OnDestroy();
  ReleaseCover();
}

// The object's name carries the dead mark but the tag shows the plain name. The mark depends on
// the death flag, so that flag has to be set before this call.
void vx_AIShooterAgent::SetAIName(const std::string& name) {
  _ainame = name;
  gameObject().SetName(death ? name + " " + kDeadMark : name);
  if (vx_AINameTag* tag = NameTag.get()) tag->SetName(name);
}

// Runs again when this client becomes master, so the old timer is cancelled first; otherwise two
// would refresh the list.
void vx_AIShooterAgent::Init() {
  CancelInvoke("UpdateList");
  InvokeRepeating("UpdateList", [this] { UpdateList(); }, 0.0f, UpdatePlayerEach);
  if (vx_AINameTag* tag = NameTag.get()) tag->SetName(_ainame);
  UpdateNameTag();
  if (m_GameMode == GameMode::CTF) ChooseFlagRole();
}

// A dead bot reports zero whatever its health component holds, and a bot without that component
// counts as having 100.
float vx_AIShooterAgent::health() const {
  if (death) return 0;
  return AIHealth ? AIHealth->Health : 100.0f;
}

void vx_AIShooterAgent::OnBotStatUpdate(const BotsStats& stat) {
  const net::NetworkView* view = photonView();
  // Every bot receives the lines of all bots; a line with another view id is not about this body.
  if (!view || stat.ViewID != view->viewId()) return;
  BotStat = stat;
  AITeam = stat.Team;
  // Compared before SetAIName overwrites the name, or the change could no longer be seen and the
  // bot would not be announced.
  const bool announce = _ainame != stat.Name;
  SetAIName(stat.Name);
  if (announce) vx_EventHandler::OnRemoteActorChange(&transform(), true, false);
}

void vx_AIShooterAgent::SetDeath(bool dead) {
  // The flag comes first because SetAIName reads it to add or drop the dead mark, which is how
  // other bots recognise a dead target. Revival needs nothing beyond that; the rest of the method
  // is for dying.
  death = dead;
  SetAIName(_ainame);
  if (!dead) return;
  ClearTarget();
  StopFire();
  ReleaseCover();
  if (nav::NavMeshAgent* agent = Agent.get(); agent && agent->isOnNavMesh()) agent->Stop();
  if (vx_AIAnimation* animation = AIAnimation.get()) animation->OnDeath();
  vx_EventHandler::OnRemoteActorChange(&transform(), false, false);
}

// ---------------------------------------------------------------- frame

void vx_AIShooterAgent::OnUpdate() {
  if (death) return;
  time = engine::Time::time();
  delta = engine::Time::deltaTime();
  const bool master = net::IsMasterClient();
  // Comes before any movement, so in the very frame this client becomes master the agent is
  // already switched on.
  SyncNavigationAuthority(master);
  if (!master) {
    // The velocity was read from the stream, so a mirror animates its steps without a working
    // agent.
    SmoothTowardsStream();
    if (vx_AIAnimation* animation = AIAnimation.get()) animation->SetVelocity(vel);
    UpdateNameTag();
    return;
  }
  nav::NavMeshAgent* agent = Agent.get();
  if (!agent) return;
  vel = agent->velocity();
  if (vx_AIAnimation* animation = AIAnimation.get()) animation->SetVelocity(vel);
  // The target is kept, but the agent halts and the weapon rests for as long as the round counts
  // as over.
  if (vx_RoundTime::RoundIsOver()) {
    if (agent->isOnNavMesh()) agent->Stop();
    StopFire();
    return;
  }
  // Dropping a dead target here lets the same frame go on into the branch without a target.
  if (Target && isDeadTarget(Target.get())) KillTheTarget(Target.get());
  if (Target) {
    // While there is a target FaceTarget turns the body; the agent turning it along the path at
    // the same time would pull against the aim.
    agent->updateRotation = false;
    if (RunsForFlag())
      RunForFlag();
    else if (AgentState == AIAgentState::Covering)
      OnCovering();
    else
      TargetControll();
  } else {
    // Without a target the agent turns the body along its path, unless a hit asked the bot to look
    // towards where it came from.
    agent->updateRotation = !lookToDirection;
    if (lookToDirection) {
      // LastHitDirection holds a world position, so the bot's own position is subtracted to get a
      // direction. A hit from almost the same spot gives none and is passed over.
      const Vector3 towards = Flat(LastHitDirection - transform().position());
      if (towards.sqrMagnitude() > 0.01f)
        transform().SetRotation(engine::Quaternion::Slerp(transform().rotation(), engine::Quaternion::LookRotation(towards),
                                                          delta * RotationLerp));
    }
  }
  UpdateNameTag();
}

void vx_AIShooterAgent::OnSlowUpdate() {
  if (death || !net::IsMasterClient() || vx_RoundTime::RoundIsOver()) return;
  // Goes before the search because chasing a flag carrier sets the target itself, and the search
  // is then skipped.
  if (m_GameMode == GameMode::CTF) UpdateFlagGoal();
  if (!Target) {
    // A bot running for the enemy flag or home with it picks no fights with other bots on the
    // way, only with a player who comes close; it answers the fire it draws (OnGetHit).
    if (RunsThroughFights())
      SearchPlayersNear(kRunnerAlert);
    else
      SearchPlayers();
    // Asked again because the search above may just have found somebody; only a bot still without
    // a target walks to a post, a flag or a patrol point.
    if (!Target) {
      if (flagGoal.kind == FlagGoal::Kind::Defend)
        GuardFlag();
      else if (RunsForFlag())
        RunForFlag();
      else
        RandomPatrol(m_GameMode == GameMode::TDM);
    }
  } else {
    // A chased carrier stays the target however near another enemy comes.
    if (flagGoal.kind != FlagGoal::Kind::ChaseCarrier) CheckEnemysDistances();
    // Its results, whether something blocks the shot and whether the target is in front, hold for
    // Fire in the frames up to the next slow pass.
    CalculateAngle();
    if (vx_AIWeapon* weapon = AIWeapon.get(); weapon && !ObstacleBetweenTarget && AgentState != AIAgentState::Following)
      weapon->TryThrowGrenade(TargetPosition());
  }
}

// Reader and writer must keep the same order: position, rotation, velocity. A change on one side
// alone would make the other read the wrong values.
void vx_AIShooterAgent::OnSerializeView(net::Stream& stream, const net::MessageInfo&) {
  if (stream.isWriting()) {
    stream.SendNext(net::ToNet(transform().position()));
    const engine::Quaternion r = transform().rotation();
    stream.SendNext(net::Quat{r.x, r.y, r.z, r.w});
    stream.SendNext(net::ToNet(Agent ? Agent->velocity() : Vector3::zero()));
    return;
  }
  correctPlayerPos = net::ToEngine(stream.ReceiveNext().AsVector3());
  const net::Quat q = stream.ReceiveNext().AsQuaternion();
  correctPlayerRot = engine::Quaternion{q.x, q.y, q.z, q.w};
  vel = net::ToEngine(stream.ReceiveNext().AsVector3());
}

void vx_AIShooterAgent::SmoothTowardsStream() {
  // The share of the remaining gap closed in this frame: at 0.02 seconds a frame it is 0.14, so
  // the body eases in rather than jumping to each packet.
  const float t = kStreamLerp * delta;
  transform().SetPositionAndRotation(Vector3::Lerp(transform().position(), correctPlayerPos, t),
                                     engine::Quaternion::Lerp(transform().rotation(), correctPlayerRot, t));
}

// Only the master client's copy walks the navigation mesh; a new master client's copies take over.
void vx_AIShooterAgent::SyncNavigationAuthority(bool master) {
  nav::NavMeshAgent* agent = Agent.get();
  // The agent's enabled flag doubles as the record of the current role, so the work below runs
  // only when the role changes.
  if (!agent || agent->enabled() == master) return;
  agent->SetEnabled(master);
  if (master) {
    // Until now the body was moved by the stream, not by the agent, so the agent is put where the
    // body stands before it plans a path. Init then starts the candidate timer and picks a flag
    // role, which a mirror does not do here.
    agent->Warp(transform().position());
    Init();
  }
}

void vx_AIShooterAgent::UpdateNameTag() {
  vx_AINameTag* tag = NameTag.get();
  if (!tag) return;
  const vx_GameManager* manager = vx_GameManager::Instance();
  const bool teams = m_GameMode != GameMode::FFA;
  // Without teams, without a local player or with a dead bot there is no team-mate's tag;
  // otherwise the two teams are compared.
  const bool mate = teams && manager && manager->OurPlayer && !death && AITeam == manager->LocalPlayerTeam();
  tag->SetTeamMate(mate);
  tag->SetVisible(!death);
}

// ---------------------------------------------------------------- candidates and targets

vx_AIMananger* vx_AIShooterAgent::Roster() const { return vx_AIMananger::Instance(); }

vx_CoverPointManager* vx_AIShooterAgent::Covers() const { return vx_CoverPointManager::Instance(); }

// Rebuilds the list with bots first, then the local player, then the other living humans. Humans
// of both teams are included, so users of the list still have to ask isEnemy.
void vx_AIShooterAgent::UpdateList() {
  PlayersInRoom.clear();
  if (vx_AIMananger* roster = Roster())
    for (engine::Transform* bot : roster->GetOtherBots(transform(), AITeam)) PlayersInRoom.emplace_back(bot);
  vx_GameManager* manager = vx_GameManager::Instance();
  if (!manager) return;
  if (manager->OurPlayer) PlayersInRoom.emplace_back(&manager->OurPlayer->transform());
  for (const SceneActors& actor : manager->OthersActorsInScene)
    if (actor.isRealPlayer && actor.isAlive && actor.Actor) PlayersInRoom.push_back(actor.Actor);
}

Vector3 vx_AIShooterAgent::AimPointOf(const engine::Transform& target) {
  // A bot's entry is already the point to aim at. A human's entry is raised, so one standing at
  // height 0 is aimed at 1.3.
  if (RootOf(target).gameObject().GetComponent<vx_AIShooterAgent>()) return target.position();
  return target.position() + Vector3::up() * kChestHeight;
}

bool vx_AIShooterAgent::isDeadTarget(const engine::Transform* target) {
  // The existence test must come first, as looking for the dead mark reads the object. A target
  // with neither the mark nor a health source counts as alive.
  if (!engine::IsAlive(target) || HasDeadMark(*target)) return true;
  const vx_HealthSource* health = GetInterface<vx_HealthSource>(RootOf(*target).gameObject());
  return health && health->health() <= 0;
}

bool vx_AIShooterAgent::isEnemy(const engine::Transform& candidate) const {
  const engine::Transform& root = RootOf(candidate);
  // The bot itself is ruled out before the free-for-all rule, which would otherwise make it its
  // own enemy.
  if (&root == &transform()) return false;
  if (m_GameMode == GameMode::FFA) return true;
  // Bots are told apart by their own team field, and only the rest by the team of the player who
  // owns the view. Something without an owner is no enemy.
  if (const vx_AIShooterAgent* bot = root.gameObject().GetComponent<vx_AIShooterAgent>()) return bot->AITeam != AITeam;
  const net::NetworkView* view = net::NetworkView::Get(root.gameObject());
  const net::Player* owner = view ? view->owner() : nullptr;
  return owner && PlayerProperties::GetPlayerTeam(*owner) != AITeam;
}

void vx_AIShooterAgent::SearchPlayers() {
  for (const auto& candidate : PlayersInRoom) {
    engine::Transform* t = candidate.get();
    if (!t) continue;
    const float d = Vector3::Distance(transform().position(), t->position());
    // Each match replaces the one before, so the last enemy in range is kept. Humans stand after
    // bots in the list, which puts a human in range ahead of any bot.
    if (d < LookRange && !HasDeadMark(*t) && isEnemy(*t)) GetTarget(t);
  }
  if (!net::IsMasterClient() || randomOnStartTake || PlayersInRoom.empty() || !GetRandomTargetOnStart) return;
  // The random first target is a single chance. It is used up even when the range search has just
  // found someone, but an empty list returns above and leaves it for a later pass.
  randomOnStartTake = true;
  if (Target) return;
  // The random first target is drawn among the enemies only: the list holds every human,
  // team-mates too.
  std::vector<engine::Transform*> enemies;
  for (const auto& candidate : PlayersInRoom)
    if (engine::Transform* t = candidate.get(); t && !isDeadTarget(t) && isEnemy(*t)) enemies.push_back(t);
  if (!enemies.empty()) GetTarget(enemies[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(enemies.size())))]);
}

void vx_AIShooterAgent::GetTarget(engine::Transform* t) {
  if (!t || isDeadTarget(t)) return;
  // A grudge belongs to one target, so choosing the same one again keeps it and a new one clears
  // it.
  if (Target.get() != t) personal = false;
  Target = t;
  // The blocked time was measured against the old line of fire; kept, it could send the bot off at
  // once from a target it has only just chosen.
  blockedSince_ = -1;
  // The view sits on the topmost object. Without one the target still stands on this client, but
  // the others cannot be told.
  net::NetworkView* targetView = net::NetworkView::Get(t->root().gameObject());
  if (!targetView) {
    engine::Debug::LogError("The target " + t->root().gameObject().name() + " has no network view");
    return;
  }
  if (net::NetworkView* view = photonView()) view->RPC(kSyncTargetAI, net::RpcTarget::Others, targetView->viewId());
}

void vx_AIShooterAgent::SyncTargetAI(std::int32_t viewID) {
  // An id that finds no view leaves the previous target in place.
  if (net::NetworkView* target = net::NetworkView::Find(viewID)) Target = &target->transform().root();
}

void vx_AIShooterAgent::ResetTarget() { Target.reset(); }

void vx_AIShooterAgent::ClearTarget() {
  Target.reset();
  personal = false;
  // Every client may clear its own copy, but only the master's decision goes out to the others.
  if (net::NetworkView* view = photonView(); view && net::IsMasterClient()) view->RPC(kResetTarget, net::RpcTarget::All);
}

void vx_AIShooterAgent::KillTheTarget(engine::Transform* t) {
  // A call naming something other than the current target is ignored; null means drop whatever
  // target there is.
  if (t && Target.get() != t) return;
  ClearTarget();
  StopFire();
  ReleaseCover();
  AgentState = AIAgentState::Patroling;
}

// Drops a dead target and refreshes the list at once instead of waiting for the timer.
void vx_AIShooterAgent::CheckTargets() {
  if (Target && isDeadTarget(Target.get())) KillTheTarget(Target.get());
  UpdateList();
}

void vx_AIShooterAgent::OnGetHit(Vector3 position, engine::Transform* attacker) {
  LastHitDirection = position;
  // The grudge makes the bot go on searching for this target beyond LosseRange, where it might
  // otherwise give up.
  if (attacker && Target.get() == attacker) personal = true;
  if (!Target && attacker && !isDeadTarget(attacker) && isEnemy(*attacker)) {
    GetTarget(attacker);
    personal = true;
  } else if (!Target) {
    LookToHitDirection();
  }
  // Cover stands last in the test because it acts as well as answers: it claims a point and starts
  // the walk, which must not happen for a healthy bot or one on a flag run.
  const vx_AIHealth* health = AIHealth.get();
  if (Target && health && health->Health <= 50 && AgentState != AIAgentState::Covering && !RunsForFlag() &&
      Cover(false, false))
    AgentState = AIAgentState::Covering;
}

void vx_AIShooterAgent::CheckEnemysDistances() {
  const float current = DistanceToTarget();
  engine::Transform* nearest = nullptr;
  // Another enemy must beat the current one by the margin: with the target at 30 it has to be
  // nearer than 25. This keeps the bot from flicking between two enemies at similar distances.
  float nearestDistance = current - kSwitchMargin;
  for (const auto& candidate : PlayersInRoom) {
    engine::Transform* t = candidate.get();
    if (!t || t == Target.get() || isDeadTarget(t) || !isEnemy(*t)) continue;
    const float d = Vector3::Distance(transform().position(), t->position());
    if (d < LookRange && d < nearestDistance) {
      nearestDistance = d;
      nearest = t;
    }
  }
  // Only the nearest candidate is tested, and only against the static world, so a body in between
  // does not matter but a wall cancels the switch.
  const Vector3 from = AIWeapon ? AIWeapon->FirePosition() : AimTarget->position();
  if (nearest && !physics::Physics::Of(*this).Linecast(from, AimPointOf(*nearest), kWorldLayers,
                                                       physics::QueryTriggerInteraction::Ignore))
    GetTarget(nearest);
}

void vx_AIShooterAgent::CalculateAngle() {
  engine::Transform* target = Target.get();
  if (!target) return;
  const Vector3 from = AIWeapon ? AIWeapon->FirePosition() : AimTarget->position();
  const Vector3 to = AimPointOf(*target);
  // The nearest thing on the line that is not the bot itself: anything but the target blocks.
  physics::RaycastHit hit;
  // A hit on any part of the target shares its topmost object and leaves the line clear; a
  // team-mate standing in the way counts as an obstacle.
  ObstacleBetweenTarget = physics::Physics::Of(*this).RaycastNearestExcept(from, to - from, transform(), hit,
                                                                          Vector3::Distance(from, to), kSightLayers,
                                                                          physics::QueryTriggerInteraction::Ignore) &&
                          hit.root() != &target->root();
  const Vector3 towards = Flat(to - transform().position());
  // A target almost straight above or below gives no usable direction and is taken as in front.
  playerInFront = towards.sqrMagnitude() < 0.01f || Vector3::Angle(Flat(transform().forward()), towards) < kFacingAngle;
  // Minus one means the line is clear. Otherwise the first blocked moment is kept, not the latest,
  // so Look and OnCovering can measure how long it has lasted.
  if (!ObstacleBetweenTarget) blockedSince_ = -1;
  else if (blockedSince_ < 0) blockedSince_ = time;
}

Vector3 vx_AIShooterAgent::TargetPosition() const { return Target ? Target->position() : transform().position(); }

float vx_AIShooterAgent::DistanceToTarget() const {
  // Infinity without a target makes the too-far tests true with no separate check.
  return Target ? Vector3::Distance(transform().position(), Target->position()) : engine::Mathf::Infinity;
}

// ---------------------------------------------------------------- movement helpers

bool vx_AIShooterAgent::Crouching() const {
  // The agent alone writes "Crouch": the animator's value is read by name once and then kept.
  const engine::Animator* animator = Anim.get();
  if (!animator) return false;
  if (crouch_.animator != animator) crouch_ = {animator, animator->GetBool("Crouch")};
  return crouch_.value;
}

void vx_AIShooterAgent::SetCrouch(bool crouch) {
  if (Crouching() == crouch) return;
  if (engine::Animator* animator = Anim.get()) {
    animator->SetBool("Crouch", crouch);
    // The kept value must change together with the animator, since Crouching does not read the
    // animator again.
    crouch_ = {animator, crouch};
  }
  // Standing up restores the last requested speed: SetSpeed(6) during a crouch leaves the agent at
  // 2, and it goes to 6 here.
  if (nav::NavMeshAgent* agent = Agent.get()) agent->SetSpeed(crouch ? kCrouchSpeed : requestedSpeed_);
}

void vx_AIShooterAgent::SetSpeed(float speed) {
  requestedSpeed_ = speed;
  if (nav::NavMeshAgent* agent = Agent.get()) agent->SetSpeed(Crouching() ? kCrouchSpeed : speed);
}

void vx_AIShooterAgent::SetUpperState(int state) {
  if (engine::Animator* animator = Anim.get()) animator->SetInteger("UpperState", state);
}

void vx_AIShooterAgent::MoveTo(Vector3 point, float stoppingDistance) {
  nav::NavMeshAgent* agent = Agent.get();
  if (!agent || !agent->isOnNavMesh()) return;
  // Set before the early return below, so a new stopping distance applies even when the
  // destination stays the same.
  agent->stoppingDistance = stoppingDistance;
  if (agent->isStopped()) agent->Resume();
  // Small shifts of the goal do not cost a new path. The comparison is with the agent's own
  // destination, so slow drift adds up and triggers one once it reaches 0.75.
  if (agent->hasPath() && Vector3::Distance(agent->destination(), point) < 0.75f) return;
  agent->SetDestination(point);
}

void vx_AIShooterAgent::FaceTarget() {
  if (!Target) return;
  const Vector3 towards = Flat(AimPointOf(*Target) - transform().position());
  if (towards.sqrMagnitude() < 0.01f) return;
  transform().SetRotation(
      engine::Quaternion::Slerp(transform().rotation(), engine::Quaternion::LookRotation(towards), delta * RotationLerp));
}

void vx_AIShooterAgent::Fire(FireReason reason) {
  vx_AIWeapon* weapon = AIWeapon.get();
  engine::Transform* target = Target.get();
  if (!weapon || !target) return;
  // Turns even when no shot follows; a bot that is not yet facing its target could otherwise never
  // start firing.
  FaceTarget();
  // In plain sight only, unless the bot holds the target down from cover.
  const bool clear = !ObstacleBetweenTarget || reason == FireReason::Forced;
  // A forced shot ignores the obstacle but still needs the target in front.
  if (!clear || !playerInFront) {
    weapon->StopFire();
    return;
  }
  SetUpperState(vx_AIAnimation::kUpperAiming);
  weapon->Fire(reason, AimPointOf(*target), vel.magnitude() > 0.5f, Crouching());
}

void vx_AIShooterAgent::StopFire() {
  if (vx_AIWeapon* weapon = AIWeapon.get()) weapon->StopFire();
}

// ---------------------------------------------------------------- decisions

void vx_AIShooterAgent::TargetControll() {
  // The first matching band wins: at or past LosseRange, then up to FollowRange, then at or past
  // LookRange, and last whatever lies between.
  const float d = DistanceToTarget();
  if (d >= LosseRange) {
    // RandomPatrol(true) leaves a far target in the Searching state, so the next frames come back
    // here and the search goes on instead of being dropped.
    if (AgentState == AIAgentState::Following || AgentState == AIAgentState::Searching || personal) {
      RandomPatrol(true);
    } else {
      // Cleared before the patrol, because PatrolPoint would otherwise choose the target's own
      // position.
      ClearTarget();
      RandomPatrol(false);
      AgentState = AIAgentState::Patroling;
    }
    SetSpeed(defaultSpeed);
    if (!AIWeapon || !AIWeapon->isFiring()) SetUpperState(vx_AIAnimation::kUpperLowered);
  } else if (d <= FollowRange) {
    Follow();
  } else if (d >= LookRange) {
    OnTargetInSight(true);
  } else {
    OnTargetInSight(false);
  }
}

void vx_AIShooterAgent::Follow() {
  lookToDirection = false;
  SetCrouch(false);
  SetSpeed(defaultSpeed);
  MoveTo(TargetPosition(), 10.0f);
  const nav::NavMeshAgent* agent = Agent.get();
  // The path's length is used when it is ready, since a near target may be a long walk away; while
  // it is still being worked out the straight distance stands in.
  const float remaining = agent && agent->hasPath() && !agent->pathPending() ? agent->remainingDistance() : DistanceToTarget();
  if (remaining <= 15.0f) {
    if (Cover(false, true))
      AgentState = AIAgentState::Covering;
    else
      Look();
    Fire(FireReason::Forced);
  } else {
    AgentState = AIAgentState::Following;
    Fire(FireReason::Normal);
  }
}

void vx_AIShooterAgent::OnTargetInSight(bool overrideCover) {
  const float health = AIHealth ? AIHealth->Health : 100.0f;
  if (AgentState != AIAgentState::Following && health > 50) {
    if (AgentState == AIAgentState::Covering) {
      if (time - CoverTime >= 5 && DistanceToTarget() >= 7) Cover(true, false);
    } else {
      Look();
    }
    return;
  }
  // Cover runs first, so the bot heads for a point even when the later tests fail. The point
  // serves for 17 seconds from being claimed; after that the bot goes after the target.
  if (Cover(overrideCover, false) && time - CoverTime < 17 && !AllOrNothing) {
    Fire(FireReason::OnMove);
    if (!strafing) {
      // Builds up to 5 seconds of crouching, then strafing takes over until the timer ends it 2
      // seconds later.
      strafingTime += delta;
      if (strafingTime >= 5) {
        strafing = true;
        Invoke("ResetStrafing", [this] { ResetStrafing(); }, 2.0f);
      }
      SetCrouch(true);
    } else {
      // A time above zero marks the first strafing frame. Zeroing it keeps the chosen spot for the
      // following frames instead of drawing a new one in each.
      if (strafingTime > 0) {
        const Vector3 side = transform().position() + transform().right() * static_cast<float>(engine::Random::Range(-3, 3));
        strafingPosition = {side.x, side.z};
        strafingTime = 0;
      }
      // The stored pair is world x and z, so its second part goes into z and the height is the
      // body's own.
      MoveTo({strafingPosition.x, transform().position().y, strafingPosition.y}, 0.2f);
      SetCrouch(false);
    }
    return;
  }
  Follow();
  AgentState = AIAgentState::Following;
}

Vector3 vx_AIShooterAgent::PatrolPoint(float radius) {
  if (Target) return Target->position();
  // Without a target a bot of a team mode heads for the other team's side, where the fight is;
  // otherwise it roams around where it stands.
  vx_GameManager* manager = vx_GameManager::Instance();
  if (manager && m_GameMode != GameMode::FFA && (AITeam == Team::Delta || AITeam == Team::Recon)) {
    const Team other = AITeam == Team::Delta ? Team::Recon : Team::Delta;
    if (engine::Transform* point = manager->GetAnTeamSpawnPoint(other, false)) {
      const engine::Vector2 scatter = engine::Random::insideUnitCircle() * PatrolRadius;
      return point->position() + Vector3{scatter.x, 0, scatter.y};
    }
  }
  // The wider of the two radii counts, so the 8 of a precise patrol cannot shrink the roaming
  // below PatrolRadius.
  const engine::Vector2 scatter = engine::Random::insideUnitCircle() * engine::Mathf::Max(radius, PatrolRadius);
  return transform().position() + Vector3{scatter.x, 0, scatter.y};
}

void vx_AIShooterAgent::RandomPatrol(bool precision) {
  if (death) return;
  float radius = PatrolRadius;
  if (precision) {
    AgentState = DistanceToTarget() < LookRange ? AIAgentState::Looking : AIAgentState::Searching;
    radius = 8;
  } else {
    AgentState = AIAgentState::Patroling;
    ForceCoverFire = false;
  }
  lookToDirection = false;
  StopFire();
  nav::NavMeshAgent* agent = Agent.get();
  if (!agent) return;
  const float toGoal = Target ? DistanceToTarget() : Vector3::Distance(transform().position(), finalPosition);
  // The old path is kept while its goal is more than 5.2 away and the path is not too old; near
  // the goal or after a long walk a new one is chosen.
  const bool keep = agent->hasPath() && toGoal > 5.2f && time - lastPathTime <= 7;
  if (!keep) {
    Vector3 destination = PatrolPoint(radius);
    // The upper bound is left out, as the index drawn in SearchPlayers relies on, so 18 and 19
    // pass: one choice in ten goes to a cover point.
    if (engine::Random::Range(0, 20) > 17)
      if (vx_CoverPointManager* covers = Covers())
        if (vx_CoverPoint* cover = covers->GetCoverOnRadius(transform().position(), 20)) destination = cover->position();
    // Looks for walkable ground near the choice, then in three times the radius. If both fail the
    // previous goal remains.
    nav::NavMeshHit hit;
    if (nav::NavMesh::Of(*this).SamplePosition(destination, hit, radius) ||
        nav::NavMesh::Of(*this).SamplePosition(destination, hit, radius * 3))
      finalPosition = hit.position;
    // The stamp may lie in the future, which spreads out the bots' new paths: at time 100 with a
    // draw of 3 it is 103, and the path may be kept until 110.
    lastPathTime = time + static_cast<float>(engine::Random::Range(0, 5));
    SetSpeed(engine::Random::Range(0, 5) == 0 ? 4.0f : 6.0f);
    SetCrouch(false);
    // Zero lets the move order below go out in this same call rather than after the countdown.
    tt = 0;
  }
  if (tt <= 0) {
    MoveTo(finalPosition, 0.5f);
    tt = 1;
  } else {
    tt -= delta;
  }
}

// ---------------------------------------------------------------- cover

void vx_AIShooterAgent::TakeCover(vx_CoverPoint& cover) {
  // The old point goes first; releasing after the assignment would give up the new one.
  ReleaseCover();
  cover.Owner = this;
  CurrentCover = &cover;
  CoverTime = time;
  SwitchCoverTimes = 0;
  SetSpeed(defaultSpeed);
  MoveTo(cover.position(), 0.3f);
}

void vx_AIShooterAgent::ReleaseCover() {
  // The owner is cleared only if it is still this bot, so a second release, or one after another
  // bot took the point, changes nothing there.
  if (vx_CoverPoint* cover = CurrentCover.get(); cover && cover->Owner.get() == this) cover->Owner.reset();
  CurrentCover.reset();
}

bool vx_AIShooterAgent::Cover(bool overridePoint, bool toTarget) {
  // A held point is kept unless the caller asks for another and this one has been held for at
  // least 5 seconds.
  if (CurrentCover && (!overridePoint || time - CoverTime < 5)) {
    MoveTo(CurrentCover->position(), 0.3f);
    return true;
  }
  vx_CoverPointManager* covers = Covers();
  if (!covers) return false;
  const Vector3 at = transform().position();
  vx_CoverPoint* next = toTarget && Target ? covers->GetCoverTowards(at, TargetPosition(), 20, 6) : nullptr;
  if (!next) next = covers->GetCloseCover(at, 15, CurrentCover.get());
  // With no other point to be had, the answer is still yes if the bot holds one.
  if (!next) return static_cast<bool>(CurrentCover);
  TakeCover(*next);
  return true;
}

void vx_AIShooterAgent::OnCovering() {
  const float d = DistanceToTarget();
  vx_CoverPoint* cover = CurrentCover.get();
  if (!cover || d >= LosseRange || d <= 4) {
    // Out of cover, the target gone far or right on top: back to the distance bands.
    ReleaseCover();
    // Set before TargetControll because that method reads it: with the target past LosseRange,
    // Following means search for it rather than forget it.
    AgentState = AIAgentState::Following;
    TargetControll();
    return;
  }
  MoveTo(cover->position(), 0.3f);
  // Compared on the ground plane, as the point and the body may differ in height.
  const bool arrived = Vector3::Distance(Flat(transform().position()), Flat(cover->position())) < 1.0f;
  FaceTarget();
  if (!arrived) {
    SetCrouch(false);
    Fire(FireReason::OnMove);
    return;
  }
  // At the cover: down while reloading and for a moment of every few seconds, up to shoot.
  const bool reloading = AIWeapon && AIWeapon->isReloading();
  // A cycle of 4 seconds from claiming the point: up for 2.8, down for 1.2. After 6.9 seconds the
  // remainder is 2.9, so the bot is down.
  const bool duck = reloading || std::fmod(time - CoverTime, 4.0f) > 2.8f;
  SetCrouch(duck);
  if (duck) {
    StopFire();
  } else {
    Fire(ForceCoverFire ? FireReason::Forced : FireReason::Normal);
  }
  if (blockedSince_ >= 0 && time - blockedSince_ > 3) SwichCover();
  // The stay counts from TakeCover, so moving to another point starts it afresh.
  if (time - CoverTime > 12) {
    ReleaseCover();
    AgentState = AIAgentState::Following;
  }
}

void vx_AIShooterAgent::SwichCover() {
  // Restarts the blocked time, so the next switch needs another three seconds without a line of
  // fire.
  blockedSince_ = -1;
  vx_CoverPointManager* covers = Covers();
  vx_CoverPoint* next = covers && Target ? covers->GetCoverTowards(transform().position(), TargetPosition(), 20, 6) : nullptr;
  if (!next && covers) next = covers->GetCloseCover(transform().position(), 15, CurrentCover.get());
  // The counter rises only when a point was found. Three switches are allowed; the fourth finds 4
  // > 3 and turns to blind fire instead.
  if (!next || ++SwitchCoverTimes > 3) {
    // No better place: fire blind from here for a while, then go after the target.
    ForceCoverFire = !ForceCoverFire;
    // The first time round blind fire is now on and the bot stays; the next time it goes off and
    // the bot leaves to follow.
    if (!ForceCoverFire) {
      ReleaseCover();
      AgentState = AIAgentState::Following;
    }
    return;
  }
  // TakeCover sets the counter to zero, so it is carried across the call; without this the limit
  // would never be reached.
  const int times = SwitchCoverTimes;
  TakeCover(*next);
  SwitchCoverTimes = times;
}

void vx_AIShooterAgent::Look() {
  lookToDirection = false;
  if (blockedSince_ >= 0 && time - blockedSince_ > 2) {
    // No line of fire from here: follow the target until there is one.
    AgentState = AIAgentState::Following;
    SetCrouch(false);
    MoveTo(TargetPosition(), 3.0f);
    return;
  }
  AgentState = AIAgentState::Looking;
  // Dropping the path makes the bot stand still while it shoots.
  if (nav::NavMeshAgent* agent = Agent.get(); agent && agent->isOnNavMesh() && agent->hasPath()) agent->ResetPath();
  Fire(FireReason::Normal);
}

// OnUpdate does the turning while the flag is set and there is no target; Follow, Look,
// RandomPatrol and RunForFlag clear it.
void vx_AIShooterAgent::LookToHitDirection() {
  lookToDirection = true;
  if (nav::NavMeshAgent* agent = Agent.get()) agent->updateRotation = false;
}

// ---------------------------------------------------------------- capture the flag

void vx_AIShooterAgent::ChooseFlagRole() {
  // One guard for every kBotsPerGuard bots of the team: a bot (re)spawning guards while its team
  // has fewer guards than that.
  int mates = 1, guards = 0;
  if (const vx_AIMananger* roster = Roster())
    for (const auto& bot : roster->AllBots) {
      // The bot counts as a mate through the starting 1, but its own earlier role is left out, so
      // it may be given a different one.
      if (!bot || bot.get() == this || bot->AITeam != AITeam) continue;
      ++mates;
      guards += bot->flagRole == FlagRole::Defender;
    }
  // Whole division: ten bots make two guards, four make none.
  flagRole = guards < mates / kBotsPerGuard ? FlagRole::Defender : FlagRole::Attacker;
}

void vx_AIShooterAgent::UpdateFlagGoal() {
  // The flank is drawn only when the kind of goal changes; drawn in each pass it would keep
  // throwing the bot from side to side.
  const FlagGoal::Kind was = flagGoal.kind;
  flagGoal = FlagGoalFor(*this, transform().position(), flagRole);
  const bool flanks = flagGoal.kind == FlagGoal::Kind::TakeFlag || flagGoal.kind == FlagGoal::Kind::CarryHome;
  if (flagGoal.kind != was) {
    flankWay_.reset();
    if (flanks) ChooseFlank();
  }
  // Once the flank point is passed it is forgotten, and the run goes straight to the goal.
  if (flankWay_ && Vector3::Distance(Flat(transform().position()), Flat(*flankWay_)) < kFlankReached) flankWay_.reset();
  if (flagGoal.kind != FlagGoal::Kind::ChaseCarrier) return;
  engine::Transform* thief = flagGoal.carrier.get();
  // A thief who is already the target is not set again, as that would send another call to the
  // other clients and restart the blocked time.
  if (thief && Target.get() != thief && !isDeadTarget(thief)) GetTarget(thief);
}

void vx_AIShooterAgent::ChooseFlank() {
  // Runs pass down one side or the other, not all down the middle into the other team's runs.
  const Vector3 here = transform().position();
  const float run = Vector3::Distance(Flat(here), Flat(flagGoal.point));
  // Either side with a strength from 0.3 to 1, never close to 0, which would be the middle again.
  // A run of 40 passes a width of 14 to FlankPoint.
  const float side = (engine::Random::value() < 0.5f ? -1.0f : 1.0f) * engine::Random::Range(0.3f, 1.0f);
  const Vector3 flank = FlankPoint(here, flagGoal.point, side, run * kFlankWidth);
  nav::NavMeshHit hit;
  // A run of 10 or less is too short for a detour, and a flank with no walkable ground nearby is
  // dropped; both go straight.
  if (run > 2 * kFlankReached && nav::NavMesh::Of(*this).SamplePosition(flank, hit, 8.0f)) flankWay_ = hit.position;
}

void vx_AIShooterAgent::SearchPlayersNear(float range) {
  for (const auto& candidate : PlayersInRoom) {
    engine::Transform* t = candidate.get();
    // Bots are skipped here, so one on a flag run can pass them without turning to fight.
    if (!t || RootOf(*t).gameObject().GetComponent<vx_AIShooterAgent>()) continue;
    if (Vector3::Distance(transform().position(), t->position()) < range && !HasDeadMark(*t) && isEnemy(*t)) GetTarget(t);
  }
}

bool vx_AIShooterAgent::RunsThroughFights() const {
  // Escorts and carrier chasers are not included; without a target they search the full LookRange.
  return flagGoal.kind == FlagGoal::Kind::TakeFlag || flagGoal.kind == FlagGoal::Kind::CarryHome;
}

bool vx_AIShooterAgent::RunsForFlag() const {
  return flagGoal.isRun();
}

void vx_AIShooterAgent::RunForFlag() {
  // On the way the bot shoots what it has in sight, but neither stops nor takes cover.
  ReleaseCover();
  // Following also holds back grenades, which the slow pass throws only in other states.
  AgentState = AIAgentState::Following;
  lookToDirection = false;
  SetCrouch(false);
  SetSpeed(kRunSpeed);
  // The flank point comes first while there is one. An escort stops 4 short, so it trails its
  // carrier instead of crowding him.
  MoveTo(flankWay_.value_or(flagGoal.point), flagGoal.kind == FlagGoal::Kind::Escort ? kEscortDistance : 0.3f);
  if (!Target) return;
  // A target left far behind is given up so the run is not spent on it, but a chased carrier is
  // kept at any distance.
  if (DistanceToTarget() >= LosseRange && flagGoal.kind != FlagGoal::Kind::ChaseCarrier) {
    ClearTarget();
    StopFire();
    return;
  }
  Fire(FireReason::OnMove);
}

void vx_AIShooterAgent::GuardFlag() {
  const float away = Vector3::Distance(Flat(transform().position()), Flat(flagGoal.point));
  if (away > kGuardRadius) {
    AgentState = AIAgentState::Patroling;
    SetCrouch(false);
    SetSpeed(defaultSpeed);
    // Stops at half the radius, so the guard ends well inside it and is not sent back by the next
    // small step.
    MoveTo(flagGoal.point, kGuardRadius / 2);
    return;
  }
  // At the post: now and then a few steps to another spot by the flag.
  AgentState = AIAgentState::Looking;
  // One pass in eight goes on; the others leave the guard where it is.
  if (engine::Random::Range(0, 8) != 0) return;
  const engine::Vector2 scatter = engine::Random::insideUnitCircle() * kGuardRadius;
  nav::NavMeshHit hit;
  if (nav::NavMesh::Of(*this).SamplePosition(flagGoal.point + Vector3{scatter.x, 0, scatter.y}, hit, kGuardRadius))
    MoveTo(hit.position, 0.3f);
}
