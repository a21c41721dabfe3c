#include "app/autopilot.h"

#include <algorithm>

#include "app/sight.h"
#include "combat/gun.h"
#include "combat/gun_manager.h"
#include "combat/weapon_mobile_switcher.h"
#include "combat/weapon_links.h"
#include "match/find_interface.h"
#include "match/game_manager.h"
#include "match/network_helper.h"
#include "match/player_links.h"
#include "match/player_properties.h"
#include "match/round_time.h"
#include "match/ui_references.h"
#include "platform/engine/camera.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui.h"
#include "platform/nav/nav_mesh.h"
#include "platform/physics/layers.h"
#include "platform/physics/physics.h"

using engine::Input;
using engine::Mathf;
using engine::Random;
using engine::Vector2;
using engine::Vector3;

namespace {

using sight::kChestHeight;
using sight::kEyeHeight;
using sight::YawOf;
constexpr float kSightRange = 70.0f;
constexpr float kTurnSpeed = 360.0f;  // degrees per second a thumb drags at most
constexpr float kFireCone = 4.0f;     // degrees off target at which the trigger is held
constexpr float kPreferredRange = 14.0f;
constexpr float kRoamRadius = 40.0f;
// Capture the flag: how often the goal is read from the flags, how far a moving goal (a
// carrier) may get from the end of the walked path before it is found again, how often it is
// found again anyway, and how far an escort keeps behind its carrier.
constexpr float kFlagGoalEvery = 0.5f;
constexpr float kRepathDistance = 3.0f;
constexpr float kRepathEvery = 3.0f;
constexpr float kEscortDistance = 4.0f;
constexpr float kRunnerAlert = 10.0f;
// A run's flank point: how far sideways (a share of the run's length), and when it is passed.
constexpr float kFlankWidth = 0.35f;
constexpr float kFlankReached = 5.0f;

GameMode RoomMode() {
  return GameModeFromName(net::Client().roomProperties().Get(PropertiesKeys::RoomGameMode).AsString())
      .value_or(GameMode::FFA);
}

constexpr std::uint32_t kSightBlockers = sight::kBlockers;

bool Chance(float perSecond, float dt) { return Random::value() < perSecond * dt; }

// Whether `body` (a player's copy or a bot) plays against `ownTeam`; everyone does without teams.
bool IsEnemy(const engine::GameObject& body, Team ownTeam) {
  if (ownTeam == Team::All || ownTeam == Team::None) return true;
  if (const vx_FlagCarrier* player = GetInterface<vx_FlagCarrier>(body)) return player->PlayerTeam() != ownTeam;
  if (const vx_BotHitReceiver* bot = GetInterface<vx_BotHitReceiver>(body)) return bot->BotTeam() != ownTeam;
  return true;
}

}  // namespace

void Autopilot::Update(float dt) {
  vx_UIReferences* hud = vx_UIReferences::Instance();
  vx_GameManager* manager = vx_GameManager::Instance();
  if (!hud || !manager) return;
  kickVote_.Update(dt);
  if (vx_RoundTime::RoundIsOver()) {
    ReleaseTrigger();
    Input::SetStick(Vector2::zero());
    return;
  }
  // A human reads the team menu for a moment before tapping a team.
  if (!hud->MenuVisible) {
    readMenuFor_ = -1;
  } else if (readMenuFor_ < 0) {
    readMenuFor_ = Random::Range(1.0f, 4.0f);
  } else if ((readMenuFor_ -= dt) <= 0) {
    ChooseTeam();
    readMenuFor_ = -1;
  }
  engine::GameObject* player = manager->OurPlayer.get();
  if (!player || !vx_GameManager::isAlive) {
    target_.reset();
    path_.clear();
    flagPath_.clear();
    flagGoalIn_ = 0;
    flagGoal_ = FlagGoal{};
    ReleaseTrigger();
    Input::SetStick(Vector2::zero());
    return;
  }
  Drive(player->transform(), dt);
}

void Autopilot::ChooseTeam() {
  net::RoomClient& room = net::Client();
  const net::Player* local = room.localPlayer();
  if (!local || PlayerProperties::GetPlayerTeam(*local) != Team::None) return;
  vx_UIReferences* hud = vx_UIReferences::Instance();
  if (RoomMode() == GameMode::FFA) {
    hud->JoinTeam(0);
    return;
  }
  // The smaller team, as a player reading the team menu would pick; Delta on a tie.
  const auto delta = PlayerProperties::GetPlayersInTeam(Team::Delta).size();
  const auto recon = PlayerProperties::GetPlayersInTeam(Team::Recon).size();
  hud->JoinTeam(recon < delta ? 2 : 1);
}

void Autopilot::Drive(engine::Transform& body, float dt) {
  const net::Player* local = net::Client().localPlayer();
  const Team ownTeam = local ? PlayerProperties::GetPlayerTeam(*local) : Team::All;
  // A human glances around a few times a second, not every frame.
  targetSearchIn_ -= dt;
  if (targetSearchIn_ <= 0) {
    target_ = FindTarget(body, ownTeam);
    targetSearchIn_ = 0.25f;
  }
  if (UseVehicle(body, ownTeam, dt)) return;
  if (PlayForFlag(body, dt)) return;
  if (engine::Transform* target = target_.get()) {
    Engage(body, *target, dt);
  } else {
    ReleaseTrigger();
    Roam(body, dt);
  }
}

engine::Transform* Autopilot::FindTarget(const engine::Transform& body, Team ownTeam) {
  const Vector3 eye = body.position() + Vector3::up() * kEyeHeight;
  engine::Transform* best = nullptr;
  float bestDistance = kSightRange;
  std::vector<const engine::Transform*> seen;
  for (const char* tag : {"Remote", "AI"}) {
    for (engine::GameObject* tagged : engine::GameObject::FindGameObjectsWithTag(tag)) {
      // Hit boxes carry their body's tag: the body itself is the target.
      engine::GameObject* other = &tagged->transform().root().gameObject();
      if (!other->activeInHierarchy() || std::find(seen.begin(), seen.end(), &other->transform()) != seen.end())
        continue;
      seen.push_back(&other->transform());
      if (const vx_HealthSource* health = GetInterface<vx_HealthSource>(*other); health && health->health() <= 0)
        continue;
      if (const vx_BotHitReceiver* bot = GetInterface<vx_BotHitReceiver>(*other); bot && !bot->isAlive()) continue;
      if (!IsEnemy(*other, ownTeam)) continue;
      const Vector3 chest = other->transform().position() + Vector3::up() * kChestHeight;
      const float distance = Vector3::Distance(eye, chest);
      if (distance >= bestDistance) continue;
      if (physics::Physics::Of(body.gameObject())
              .Linecast(eye, chest, kSightBlockers, physics::QueryTriggerInteraction::Ignore))
        continue;
      best = &other->transform();
      bestDistance = distance;
    }
  }
  return best;
}

void Autopilot::Roam(engine::Transform& body, float dt) {
  const Vector3 here = body.position();
  repathIn_ -= dt;
  stuckFor_ = Vector3::Distance(here, lastPosition_) < 0.5f * dt ? stuckFor_ + dt : 0.0f;
  lastPosition_ = here;
  while (!path_.empty() && Vector3::Distance({path_.front().x, here.y, path_.front().z}, here) < 1.0f)
    path_.erase(path_.begin());
  if (path_.empty() || repathIn_ <= 0 || stuckFor_ > 1.5f) {
    path_.clear();
    const Vector2 offset = Random::insideUnitCircle() * kRoamRadius;
    nav::NavMeshHit goal;
    nav::NavMeshPath route;
    if (nav::NavMesh::Of(body).SamplePosition(here + Vector3{offset.x, 0, offset.y}, goal, 10.0f) &&
        nav::NavMesh::Of(body).CalculatePath(here, goal.position, route) && route.corners.size() > 1)
      path_.assign(route.corners.begin() + 1, route.corners.end());
    repathIn_ = Random::Range(6.0f, 12.0f);
    stuckFor_ = 0;
    if (Chance(0.5f, 1.0f)) Input::TapButton("Jump");  // a hop to get unstuck or just for fun
  }
  if (path_.empty()) {
    Input::SetStick(Vector2::zero());
    return;
  }
  const Vector3 toCorner = path_.front() - here;
  LookAt(body, path_.front() + Vector3::up() * kEyeHeight, dt);
  Steer(body, {toCorner.x, 0, toCorner.z}, 0);
  if (Chance(0.1f, dt)) Input::TapButton("Reload");
  SwitchWeapon(body, dt);
}

void Autopilot::SwitchWeapon(const engine::Transform& body, float dt) {
  // Now and then the thumb taps the weapon button, from the primary weapon to the secondary
  // and back; from the grenade or the knife it goes on round to the primary.
  if (!Chance(0.05f, dt)) return;
  vx_WeaponMobileSwitcher* switcher = engine::FindObjectOfType<vx_WeaponMobileSwitcher>();
  const vx_GunManager* weapons = body.gameObject().GetComponentInChildren<vx_GunManager>();
  if (!switcher || !weapons) return;
  engine::Button* button = weapons->m_Current == 1 ? switcher->PreviousButton() : switcher->NextButton();
  if (button) button->Click();
}

void Autopilot::Engage(engine::Transform& body, engine::Transform& target, float dt) {
  const Vector3 eye = body.position() + Vector3::up() * kEyeHeight;
  const Vector3 chest = target.position() + Vector3::up() * kChestHeight;
  const Vector3 toTarget = chest - eye;
  const float distance = toTarget.magnitude();
  LookAt(body, chest, dt);
  strafeFor_ -= dt;
  if (strafeFor_ <= 0) {
    strafe_ = Random::Range(-1.0f, 1.0f);
    strafeFor_ = Random::Range(0.8f, 2.0f);
  }
  const float advance = distance > kPreferredRange * 1.5f ? 1.0f : (distance < kPreferredRange * 0.5f ? -0.6f : 0.0f);
  Steer(body, Vector3{toTarget.x, 0, toTarget.z}.normalized() * advance, strafe_);
  PullTrigger(body, chest, distance > kPreferredRange, dt);
  UseControls(body, distance, dt);
}

void Autopilot::PullTrigger(engine::Transform& body, Vector3 chest, bool sights, float dt) {
  const float aimError = Vector3::Angle(View(body).forward(), chest - View(body).position());
  // Bursts: the thumb presses while the aim is on and lifts between bursts, so single-shot
  // guns fire at every press and automatic ones in short strings.
  burstFor_ -= dt;
  if (burstFor_ <= 0) {
    burstPressed_ = !burstPressed_;
    burstFor_ = burstPressed_ ? Random::Range(0.25f, 0.7f) : Random::Range(0.08f, 0.25f);
  }
  const bool pull = aimError < kFireCone && burstPressed_;
  if (pull != firing_) {
    Input::SetButton("Fire", pull);
    firing_ = pull;
  }
  if (sights != aiming_) {
    Input::SetButton("Aim", sights);
    aiming_ = sights;
  }
}

void Autopilot::ReloadWhenEmpty(engine::Transform& body) {
  // The ammunition counter of the HUD: an empty clip is reloaded at once.
  if (const vx_Gun* gun = body.gameObject().GetComponentInChildren<vx_Gun>();
      gun && gun->AmmoText.starts_with("0/") && !gun->isReloading)
    Input::TapButton("Reload");
}

void Autopilot::UseControls(engine::Transform& body, float distanceToTarget, float dt) {
  ReloadWhenEmpty(body);
  if (distanceToTarget > 12 && distanceToTarget < 30 && Chance(0.05f, dt)) Input::TapKey("G");
  if (Chance(0.15f, dt)) Input::TapButton("Crouch");
  if (Chance(0.1f, dt)) Input::TapButton("Jump");
  if (Chance(0.02f, dt)) Input::TapButton("Kit");
  if (const vx_HealthSource* health = GetInterfaceInParent<vx_HealthSource>(body.gameObject());
      health && health->health() < 40 && Chance(0.2f, dt))
    Input::TapButton("Kit");
}

void Autopilot::Steer(const engine::Transform& body, Vector3 worldDirection, float strafe) {
  const Vector3 local = body.InverseTransformDirection(worldDirection);
  Vector2 stick{local.x + strafe, local.z};
  if (stick.sqrMagnitude() > 1) stick = stick.normalized();
  Input::SetStick(stick);
}

void Autopilot::LookAt(const engine::Transform& body, Vector3 point, float dt) {
  // From where the guns aim: the player camera, whose tilt the look drag sets.
  const engine::Transform& view = View(body);
  const Vector3 to = point - view.position();
  const Vector3 facing = view.forward();
  const float yaw = Mathf::DeltaAngle(YawOf(facing), YawOf(to));
  const auto pitchOf = [](Vector3 v) { return Mathf::Atan2(v.y, Mathf::Sqrt(v.x * v.x + v.z * v.z)) * Mathf::Rad2Deg; };
  const float step = kTurnSpeed * dt;
  const Vector2 drag{Mathf::Clamp(yaw, -step, step), Mathf::Clamp(pitchOf(to) - pitchOf(facing), -step, step)};
  if (drag.sqrMagnitude() > 0) Input::AddLookDelta(drag);
}

const engine::Transform& Autopilot::View(const engine::Transform& body) {
  if (viewOf_.get() != &body) {
    viewOf_ = engine::Handle<const engine::Transform>(&body);
    const engine::Camera* camera = body.gameObject().GetComponentInChildren<engine::Camera>();
    view_ = engine::Handle<const engine::Transform>(camera ? &camera->transform() : &body);
  }
  const engine::Transform* view = view_.get();
  return view ? *view : body;
}

void Autopilot::ReleaseTrigger() {
  if (firing_) Input::SetButton("Fire", false);
  if (aiming_) Input::SetButton("Aim", false);
  firing_ = aiming_ = false;
}

bool Autopilot::PlayForFlag(engine::Transform& body, float dt) {
  const vx_FlagCarrier* self = GetInterface<vx_FlagCarrier>(body.gameObject());
  if (!self || RoomMode() != GameMode::CTF) return false;
  flagGoalIn_ -= dt;
  if (flagGoalIn_ <= 0) {
    const FlagGoal::Kind was = flagGoal_.kind;
    flagGoal_ = FlagGoalFor(*self, body.position(), FlagRole::Attacker);
    flagGoalIn_ = kFlagGoalEvery;
    if (flagGoal_.kind != was) ChooseFlank(body);
    if (flankWay_ && Vector3::Distance(Vector3{flankWay_->x, 0, flankWay_->z}, Vector3{body.position().x, 0, body.position().z}) < kFlankReached)
      flankWay_.reset();
  }
  if (!flagGoal_.isRun()) return false;
  engine::Transform* target = target_.get();
  // Runs for the enemy flag and home with it go on through the fire; anything else stops to
  // fight a close enemy where he stands.
  const bool runsThrough = flagGoal_.kind == FlagGoal::Kind::TakeFlag || flagGoal_.kind == FlagGoal::Kind::CarryHome;
  if (target && !runsThrough && Vector3::Distance(body.position(), target->position()) < kPreferredRange * 0.75f)
    return false;
  // Running through, only an enemy close by is worth the shots (and the attention they draw).
  if (target && runsThrough && Vector3::Distance(body.position(), target->position()) > kRunnerAlert) target = nullptr;
  const engine::Transform* carrier = flagGoal_.carrier.get();
  const Vector3 goal = carrier ? carrier->position() : flankWay_.value_or(flagGoal_.point);
  const float stop = flagGoal_.kind == FlagGoal::Kind::Escort ? kEscortDistance : 0.3f;
  if (!WalkTo(body, goal, stop, !target, dt)) return false;
  if (!target) {
    ReleaseTrigger();
    return true;
  }
  const Vector3 chest = target->position() + Vector3::up() * kChestHeight;
  LookAt(body, chest, dt);
  // On the run: from the hip (the sights slow the walk), reloading when the clip is empty.
  PullTrigger(body, chest, false, dt);
  ReloadWhenEmpty(body);
  return true;
}

void Autopilot::ChooseFlank(const engine::Transform& body) {
  // Runs for the enemy flag and home with it go down one side or the other, as the bots' do.
  flankWay_.reset();
  if (flagGoal_.kind != FlagGoal::Kind::TakeFlag && flagGoal_.kind != FlagGoal::Kind::CarryHome) return;
  const Vector3 here = body.position();
  const float run = Vector3::Distance(Vector3{here.x, 0, here.z}, Vector3{flagGoal_.point.x, 0, flagGoal_.point.z});
  const float side = (Random::value() < 0.5f ? -1.0f : 1.0f) * Random::Range(0.3f, 1.0f);
  nav::NavMeshHit hit;
  if (run > 2 * kFlankReached &&
      nav::NavMesh::Of(body).SamplePosition(FlankPoint(here, flagGoal_.point, side, run * kFlankWidth), hit, 8.0f))
    flankWay_ = hit.position;
}

bool Autopilot::WalkTo(engine::Transform& body, Vector3 goal, float stopDistance, bool lookAlong, float dt) {
  const Vector3 here = body.position();
  flagRepathIn_ -= dt;
  stuckFor_ = Vector3::Distance(here, lastPosition_) < 0.5f * dt ? stuckFor_ + dt : 0.0f;
  lastPosition_ = here;
  if (Vector3::Distance(Vector3{goal.x, here.y, goal.z}, here) <= stopDistance) {
    Input::SetStick(Vector2::zero());
    return true;
  }
  while (!flagPath_.empty() && Vector3::Distance({flagPath_.front().x, here.y, flagPath_.front().z}, here) < 1.0f)
    flagPath_.erase(flagPath_.begin());
  if (flagPath_.empty() || flagRepathIn_ <= 0 || stuckFor_ > 1.5f || Vector3::Distance(goal, flagPathGoal_) > kRepathDistance) {
    flagPath_.clear();
    flagPathGoal_ = goal;
    nav::NavMeshHit end;
    nav::NavMeshPath route;
    if (nav::NavMesh::Of(body).SamplePosition(goal, end, 4.0f) &&
        nav::NavMesh::Of(body).CalculatePath(here, end.position, route) && route.corners.size() > 1)
      flagPath_.assign(route.corners.begin() + 1, route.corners.end());
    flagRepathIn_ = kRepathEvery;
    if (stuckFor_ > 1.5f) Input::TapButton("Jump");
    stuckFor_ = 0;
  }
  if (flagPath_.empty()) return false;
  const Vector3 toCorner = flagPath_.front() - here;
  if (lookAlong) LookAt(body, flagPath_.front() + Vector3::up() * kEyeHeight, dt);
  Steer(body, Vector3{toCorner.x, 0, toCorner.z}.normalized(), 0);
  return true;
}
