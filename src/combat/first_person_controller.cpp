/*
 * Moves the owner's body in two loops: the fixed step reads the stick, picks the speed and builds
 * m_MoveDir for the character body, while the frame update notices landings and falls and shapes
 * the body for crouching. A jump request is a flag that waits for a grounded fixed step to consume
 * it. Ladder triggers flip isClimbing, which diverts the fixed step to ClimbStep, and a glide in
 * MoveTo suspends that step through MoveToStarted. Awake has to settle owner_ first, since
 * OnEnable and the triggers test it.
 */
#include "combat/first_person_controller.h"

#include <bit>
#include <cstdint>

#include "combat/combat_hud.h"
#include "combat/ladder.h"
#include "combat/player_damage_manager.h"
#include "foundation/event_handler.h"
#include "foundation/update_manager.h"
#include "match/crosshair.h"
#include "match/game_data.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/time.h"
#include "platform/net/network_view.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/physics.h"

using engine::Mathf;
using engine::Vector2;
using engine::Vector3;

namespace {

constexpr float kCrouchedHeight = 1.4f;
constexpr Vector3 kCrouchedCenter{0, -0.3f, 0};
constexpr float kStandingHeight = 2.0f;  // centred on the transform, crouched 0.3 lower: the feet stay put
constexpr float kCrouchedCameraHeight = 0.2f;
constexpr float kRunFov = 8.0f;
// The sideways push of a jump off a ladder (world z, for one step).
constexpr float kLadderJumpPush = 30.0f;
// The glide's t grows by 1/1.5 per second, so it reaches the impact mark of 0.6 after about 0.9 s
// and the end at 0.7 after about 1.05 s.
constexpr float kGlideTime = 1.5f;
constexpr float kGlideEnd = 0.7f;
constexpr float kGlideImpactAt = 0.6f;

bool Chatting() {
  return vx_GameData::LoadedOrDefaults().isChating;
}

}  // namespace

bool vx_FirstPersonController::Active() const { return owner_; }

void vx_FirstPersonController::Awake() {
  const net::NetworkView* view = net::NetworkView::Get(*this);
  // A player with no network view, or with one that is not bound, counts as the owner's copy and
  // is driven here.
  owner_ = !view || !view->isBound() || view->isMine();
  // On a copy that is not the owner's, body_ stays null, so OnUpdate and OnFixedUpdate return at
  // once and isGrounded() is false.
  if (!owner_) return;
  body_ = GetComponent<physics::CharacterController>();
  // Where the template put the feet: the body keeps them there whatever its shape.
  if (body_) feetHeight_ = body_->center().y - body_->height() / 2;
  DamageManager = GetComponentInParent<vx_PlayerDamageManager>();
  if (CameraRoot) defaultCameraRPosition = CameraRoot->localPosition();
  m_Jumping = false;
  auto& source = gameObject().AddComponent<engine::AudioSource>();
  source.volume = FootStepVolume;
  audio_ = &source;
  lastJumpTime = engine::Time::time();
  RunFov = 0;
  SetSpeed(WalkSpeed);
}

void vx_FirstPersonController::OnEnable() {
  if (!owner_) return;
  vx_DrivenBehaviour::OnEnable();
  vx_EventHandler::OnRoundEnd->Subscribe(this, [this] { OnRoundEnd(); });
  vx_EventHandler::OnChangeWeapon->Subscribe(this, [this](int id) { OnChangeWeapon(id); });
}

void vx_FirstPersonController::OnDisable() {
  vx_DrivenBehaviour::OnDisable();
  vx_EventHandler::OnRoundEnd->Unsubscribe(this);
  vx_EventHandler::OnChangeWeapon->Unsubscribe(this);
}

bool vx_FirstPersonController::isGrounded() const { return body_ && body_->isGrounded(); }

void vx_FirstPersonController::OnChangeWeapon(int id) {
  // The new weight reaches the speed at the next SetSpeed call, which GetInput makes in each fixed
  // step outside chat.
  if (const vx_GameData* data = vx_GameData::Instance()) WeaponWeight = data->GetWeapon(id).Weight;
}

void vx_FirstPersonController::GetInput() {
  if (Chatting()) {
    // Zeroed input still lets the rest of the fixed step run, so a chatting player stops walking
    // but keeps falling under gravity; State and speed stay as they were.
    m_Input = Vector2::zero();
    return;
  }
  m_Input = ReadStick(engine::Input::stick());
  // The stick must not overwrite Climbing, which ToggleClimbing sets and clears together with
  // isClimbing.
  if (State != PlayerState::Climbing) State = StateFromInput(State, m_Input, isGrounded());
  const float base = Crounching ? m_CrouchSpeed : (State == PlayerState::Running ? m_RunSpeed : WalkSpeed);
  SetSpeed(base);
  // Limits a diagonal: an input of (1, 1) has length 1.41 and would move that much faster, so it
  // becomes about (0.71, 0.71). Shorter inputs keep their length for slow walking.
  if (m_Input.sqrMagnitude() > 1) m_Input = m_Input.normalized();
  if (RunFovEffect) {
    const float target = State == PlayerState::Running ? kRunFov : 0.0f;
    // Covers a share of the remaining gap: with a delta of 0.02 s the share is 0.12, so a run
    // starting from 0 first gives 0.96 of the 8 degrees.
    RunFov = Mathf::Lerp(RunFov, target, engine::Time::deltaTime() * 6);
  }
}

void vx_FirstPersonController::OnFixedUpdate() {
  // MoveToStarted keeps Move() from working against the positions that the MoveTo glide writes.
  if (Finish || !body_ || !body_->isActiveAndEnabled() || MoveToStarted) return;
  GetInput();
  if (isClimbing && m_Ladder) {
    ClimbStep();
    return;
  }
  const engine::Transform& t = transform();
  desiredMove = t.forward() * m_Input.y + t.right() * m_Input.x;
  physics::RaycastHit hit;
  // The ground under the player: not his own body or hit boxes, which the cast starts inside.
  constexpr std::uint32_t kGroundLayers =
      physics::kAllLayers & ~(1u << physics::kPlayerLayer) & ~(1u << physics::kBodyPartLayer);
  physics::Physics physics = physics::Physics::Of(*this);
  // No move to lay along the ground: the cast is skipped (only a zero's sign could differ, and
  // the move below reads no sign of a zero), but not the pose sync it would have made.
  if (desiredMove.x == 0 && desiredMove.y == 0 && desiredMove.z == 0) {
    physics.SyncIfStale();
  } else if (physics.SphereCast(t.position() + body_->center(), body_->radius() * 0.5f, Vector3::down(), hit,
                                body_->height() * 0.5f, kGroundLayers, physics::QueryTriggerInteraction::Ignore)) {
    // Only x and z of the projected move are used below, so slopes slow the player: straight up a
    // 45° slope, a forward move of 1 becomes 0.5 forward and 0.5 up, and the 0.5 forward remains.
    desiredMove = Vector3::ProjectOnPlane(desiredMove, hit.normal);
  }
  m_MoveDir.x = desiredMove.x * speed_;
  m_MoveDir.z = desiredMove.z * speed_;
  const float dt = engine::Time::fixedDeltaTime();
  if (isGrounded()) {
    // Until this is set, Land() deals no fall damage.
    hasTouchGround = true;
    // A steady downward speed presses the body to the ground, so that it follows downhill slopes
    // and small steps instead of leaving the ground at each one.
    m_MoveDir.y = -m_StickToGroundForce;
    if (m_Jump || hasPlatformJump) {
      // A jump pad's force wins over the ordinary jump speed. Both requests are cleared below, so
      // a press made at the same moment does not cause a second jump.
      m_MoveDir.y = hasPlatformJump ? PlatformJumpForce : m_JumpSpeed;
      if (audio_ && m_JumpSound) audio_->PlayOneShot(m_JumpSound);
      m_Jumping = true;
      m_Jump = false;
      hasPlatformJump = false;
      State = PlayerState::Jumping;
      lastJumpTime = engine::Time::time();
    }
  } else {
    // The y speed accumulates from step to step, unlike x and z, which are rebuilt from the input.
    // With gravity at −9.81, a multiplier of 1.6 and a step of 0.02 s, each step adds about −0.31.
    m_MoveDir.y += physics::Physics::Of(*this).gravity().y * m_GravityMultiplier * dt;
    m_MoveDir.x = AirControlMultiplier * desiredMove.x * speed_;
    m_MoveDir.z = AirControlMultiplier * desiredMove.z * speed_;
  }
  body_->Move(m_MoveDir * dt);
}

void vx_FirstPersonController::ClimbStep() {
  vx_Ladder& ladder = *m_Ladder;
  if (ladder.HasPending()) {
    // The player first glides to the ladder's current point; MoveTo clears the pending flag at its
    // end, and climbing by stick starts after that.
    if (!MoveToStarted) StartCoroutine(MoveTo(ladder.GetCurrent(), false));
    return;
  }
  desiredMove = ladder.transform().forward() * m_Input.y;
  m_MoveDir = desiredMove * m_ClimbSpeed;
  if (engine::Input::GetKeyDown("Space") || engine::Input::GetButtonDown("JumpLadder")) {
    // Leaving the climbing state hands the next fixed step back to ordinary movement. There x and
    // z are rebuilt, while in the air the y speed set below carries on and gravity wears it down.
    ToggleClimbing();
    ladder.JumpOut();
    m_MoveDir.y = m_JumpSpeed;
    m_MoveDir.z = kLadderJumpPush;
    lastJumpTime = engine::Time::time();
  }
  body_->Move(m_MoveDir * engine::Time::fixedDeltaTime());
}

void vx_FirstPersonController::OnUpdate() {
  if (!body_) return;
  // Refreshed before the early return below, so the velocity stays current during chat and after
  // the round ends.
  Velocity = body_->velocity();
  VelocityMagnitude = Velocity.magnitude();
  if (Finish || Chatting()) return;
  ReadTouchButtons();
  const bool grounded = isGrounded();
  const float height = transform().position().y;
  // The checks below compare this frame with the last one, so m_PreviouslyGrounded is written
  // after all of them.
  if (!m_PreviouslyGrounded && grounded) Land();
  if (m_PreviouslyGrounded && !grounded && !FallState.isFalling)
    FallState.LeaveGround(height, engine::Time::time());
  if (FallState.isFalling) FallState.Track(height);
  // Walking off an edge would otherwise start the fall at the stick-to-ground speed, 8 downward by
  // default. A jump is exempt because its upward speed must survive.
  if (m_PreviouslyGrounded && !grounded && !m_Jumping) m_MoveDir.y = 0;
  ShapeBody();
  m_PreviouslyGrounded = grounded;
}

void vx_FirstPersonController::ReadTouchButtons() {
  if (engine::Input::GetButtonDown("Jump")) OnJump();
  if (engine::Input::GetButtonDown("Crouch")) OnCrouchClicked();
}

void vx_FirstPersonController::Land() {
  m_JumpBob.DoBobCycle();
  if (audio_ && m_LandSound) audio_->PlayOneShot(m_LandSound);
  // Kept before the flag is cleared, because the damage test below still needs it. CalculateFall
  // also reads the tracker's start height and time, so it runs ahead of FallState.Land().
  const bool wasFalling = FallState.isFalling;
  FallState.isFalling = false;
  if (Fall.FallDamage && hasTouchGround && wasFalling) CalculateFall();
  m_MoveDir.y = 0;
  FallState.Land();
  State = PlayerState::Idle;
  m_Jumping = false;
  RaiseSmallImpact();
}

void vx_FirstPersonController::CalculateFall() {
  // A jump pad's immunity is used up by the first fall that would be assessed; the fall after that
  // counts again.
  if (JumpInmune) {
    JumpInmune = false;
    return;
  }
  const float airTime = engine::Time::time() - FallState.fallingTime;
  const auto damage = FallDamageOf(Fall, FallState.FallStart(), transform().position().y, airTime);
  if (!damage) return;
  LastFallDamage = *damage;
  if (DamageManager) DamageManager->GetFallDamage(*damage);
}

void vx_FirstPersonController::ShapeBody() {
  const float blend = engine::Time::deltaTime() * 8;
  const float height = Crounching ? kCrouchedHeight : kStandingHeight;
  // The centre is derived from the feet so that they stay level: with feet at −0.9, standing puts
  // it at 0.1 and crouching at −0.2, and −0.2 − 0.7 is −0.9 again.
  const Vector3 standing{0, feetHeight_ + kStandingHeight / 2, 0};
  const Vector3 center = Crounching ? standing + kCrouchedCenter : standing;
  if (body_->height() != height) body_->SetHeight(height);
  if (body_->center() != center) body_->SetCenter(center);
  if (engine::Transform* camera = CameraRoot.get()) {
    Vector3 local = camera->localPosition();
    const float target = Crounching ? kCrouchedCameraHeight : defaultCameraRPosition.y;
    if (local.y != target) {
      // The blend comes to rest a few units in the last place short of the target; a height
      // that no longer moves is not written again (a write would mark the camera's whole
      // subtree, the weapons, as moved).
      const float y = Mathf::Lerp(local.y, target, blend);
      if (std::bit_cast<std::uint32_t>(y) != std::bit_cast<std::uint32_t>(local.y)) {
        local.y = y;
        camera->SetLocalPosition(local);
      }
    }
  }
}

void vx_FirstPersonController::OnCrouchClicked() {
  Crounching = !Crounching;
  // State is set at once, and OnJump refuses a jump while it is Crouching.
  State = Crounching ? PlayerState::Crouching : PlayerState::Idle;
  if (vx_CombatHud* hud = vx_CombatHud::Instance()) hud->PlayerStateIcon = Crounching ? CrouchIcon : StandIcon;
  if (vx_Crosshair* crosshair = vx_Crosshair::Instance()) crosshair->OnCrouch(Crounching);
}

void vx_FirstPersonController::OnJump() {
  if (!m_Jump && State != PlayerState::Crouching) m_Jump = true;
}

void vx_FirstPersonController::PlatformJump(float force) {
  // The launch waits for the next grounded fixed step, which reads this force and clears the
  // request.
  PlatformJumpForce = force;
  hasPlatformJump = true;
  JumpInmune = true;
}

void vx_FirstPersonController::Car() {
  State = PlayerState::Idle;
  // This speed holds until GetInput next runs outside chat and sets it from the player's state
  // again.
  SetSpeed(0);
  VelocityMagnitude = 0;
}

void vx_FirstPersonController::RaiseSmallImpact() {
  ++SmallImpacts;
  vx_EventHandler::OnSmallImpactEvent();
}

void vx_FirstPersonController::ToggleClimbing() {
  // This is a flip, not a setter: callers check isClimbing first, since an extra call would undo
  // the change.
  isClimbing = !isClimbing;
  State = isClimbing ? PlayerState::Climbing : PlayerState::Idle;
  if (vx_CombatHud* hud = vx_CombatHud::Instance()) hud->JumpLadderVisible = isClimbing;
}

void vx_FirstPersonController::OnTriggerEnter(physics::Collider& other) {
  if (!owner_) return;
  engine::Transform* parent = other.transform().parent();
  vx_Ladder* ladder = parent ? parent->gameObject().GetComponent<vx_Ladder>() : nullptr;
  if (!ladder || !ladder->CanUse()) return;
  m_Ladder = ladder;
  const std::string& name = other.name();
  if (name == vx_Ladder::kBottomTriggerName) {
    ladder->SetInsertionPoint(&other.transform());
    if (!isClimbing) {
      ladder->ToBottom();
      ToggleClimbing();
    } else {
      // Reaching the bottom trigger while climbing means the player has come down, so climbing
      // ends, and the pending flag is dropped so that no glide is left waiting.
      ToggleClimbing();
      ladder->SetHasPending(false);
    }
  } else if (name == vx_Ladder::kTopTriggerName) {
    ladder->SetInsertionPoint(&other.transform());
    if (!isClimbing) {
      ladder->ToMiddle();
      ToggleClimbing();
    } else {
      // The exit point is selected before GetCurrent() reads it as the glide's target. Climbing
      // ends here too, while the glide carries the player over the edge.
      ladder->SetToTop();
      if (!MoveToStarted) StartCoroutine(MoveTo(ladder->GetCurrent(), true));
      ToggleClimbing();
    }
  }
}

engine::Routine vx_FirstPersonController::MoveTo(Vector3 pos, bool down) {
  MoveToStarted = true;
  float t = 0;
  bool impactRaised = false;
  while (t < kGlideEnd) {
    t += engine::Time::fixedDeltaTime() / kGlideTime;
    // Interpolates from the present position, not the starting one, so each step covers a growing
    // share of what remains. With 0.02 s steps the distance left at t = 0.7 is negligible, which
    // is why the loop need not reach 1.
    transform().SetPosition(Vector3::Lerp(transform().position(), pos, t));
    if (down && t >= kGlideImpactAt && !impactRaised) {
      impactRaised = true;
      RaiseSmallImpact();
    }
    co_await engine::WaitForFixedUpdate();
  }
  // The ladder may have gone during the waits, so the handle is tested again. With the flag left
  // set, ClimbStep would start the same glide once more.
  if (m_Ladder) m_Ladder->SetHasPending(false);
  MoveToStarted = false;
}

void vx_FirstPersonController::PlayFootStepAudio(bool /*b*/) {
  if (!isGrounded() && !isClimbing) return;
  // Points at the stored list, not a copy, because NextFootStep reorders it to remember the last
  // clip. Climbing uses metal steps without looking at the ground.
  std::vector<engine::AudioClip>* clips = &FootStepLibrary.MetalStepSounds;
  if (!isClimbing) {
    std::string surface = "none";
    for (const physics::RaycastHit& hit : physics::Physics::Of(*this).RaycastAll(
             transform().position(), Vector3::down(), 5.0f, physics::kDefaultRaycastLayers,
             physics::QueryTriggerInteraction::Ignore)) {
      // The ray starts inside the player's own body, whose tag must not decide the surface. With
      // no other hit, "none" selects the plain steps.
      if (hit.collider == body_.get()) continue;
      surface = hit.tag();
      break;
    }
    clips = &FootStepLibrary.ForSurface(surface);
  }
  const engine::AudioClip clip = NextFootStep(*clips);
  if (audio_ && clip) audio_->PlayOneShot(clip);
}
