/*
 * Feeds an animator from movement values supplied each frame. UpdateAnimation smooths velocity and
 * turning, then writes only the parameters that changed. The gun type takes a separate path
 * through SetGunType and SetBlocked, and fire and hit clips are played directly on their layers.
 */
#include "combat/player_animations.h"

#include "platform/engine/animator.h"
#include "platform/engine/game_object.h"
#include "platform/engine/time.h"

using engine::Mathf;

void vx_PlayerAnimations::Awake() {
  // An animator that is already assigned is kept; the search covers inactive children too.
  if (!m_Animator) m_Animator = GetComponentInChildren<engine::Animator>(true);
}

void vx_PlayerAnimations::UpdateAnimation(PlayerState state, bool grounded, engine::Vector3 velocity,
                                          PlayerFPState weaponState) {
  engine::Animator* animator = m_Animator.get();
  if (!animator) return;
  const float dt = engine::Time::deltaTime();
  // In body space z is forward and x is sideways, whichever way the body faces.
  const engine::Vector3 local = transform().InverseTransformDirection(velocity);
  // The blend depends on frame time: at 0.02 s a frame it covers 0.2 of the remaining gap.
  vertical_ = Mathf::Lerp(vertical_, local.z, dt * 10);
  horizontal_ = Mathf::Lerp(horizontal_, local.x, dt * 10);
  const float yaw = transform().eulerAngles().y;
  // The first frame has no earlier yaw and counts as no turn. DeltaAngle takes the short way
  // round, so 350 to 10 is 20 degrees, not -340.
  const float change = haveYaw_ ? Mathf::DeltaAngle(lastYaw_, yaw) : 0.0f;
  lastYaw_ = yaw;
  haveYaw_ = true;
  turn_ = Mathf::Lerp(turn_, change, dt * 7);
  // Only this component writes these parameters, and the animator ignores a set to the value it
  // holds: a value equal to the last one written is skipped without looking the name up.
  if (animator->GetInstanceID() != written_.animator) {
    // A different animator holds none of the remembered values, so clearing them forces every
    // parameter to be written once.
    written_ = Written();
    written_.animator = animator->GetInstanceID();
  }
  const auto write = [](auto& last, auto value, auto&& set) {
    if (last && *last == value) return;
    set(value);
    last = value;
  };
  const auto setFloat = [&](std::optional<float>& last, std::string_view name, float value) {
    write(last, value, [&](float v) { animator->SetFloat(name, v); });
  };
  const auto setBool = [&](std::optional<bool>& last, std::string_view name, bool value) {
    write(last, value, [&](bool v) { animator->SetBool(name, v); });
  };
  setFloat(written_.vertical, "Vertical", vertical_);
  setFloat(written_.horizontal, "Horizontal", horizontal_);
  setFloat(written_.speed, "Speed", velocity.magnitude());
  setFloat(written_.turn, "Turn", turn_);
  setBool(written_.grounded, "isGround", grounded);
  setBool(written_.crouch, "Crouch", state == PlayerState::Crouching);
  setBool(written_.climbing, "isClimbing", state == PlayerState::Climbing);
  // The animator gets the same upper-body state for firing with and without aiming.
  const PlayerFPState upper = weaponState == PlayerFPState::FireAiming ? PlayerFPState::Firing : weaponState;
  write(written_.upperState, static_cast<int>(upper), [&](int v) { animator->SetInteger("UpperState", v); });
}

void vx_PlayerAnimations::SetGunType(int type) {
  gunType_ = type;
  // The real type is stored even while -1 is shown, so SetBlocked(false) can restore it by calling
  // this again.
  if (engine::Animator* animator = m_Animator.get()) animator->SetInteger("GunType", blocked_ ? -1 : gunType_);
}

void vx_PlayerAnimations::SetBlocked(bool blocked) {
  blocked_ = blocked;
  SetGunType(gunType_);
}

void vx_PlayerAnimations::PlayFire(const std::string& state) {
  if (engine::Animator* animator = m_Animator.get()) animator->Play(state, 1);
}

void vx_PlayerAnimations::PlayHit(const std::string& state) {
  if (engine::Animator* animator = m_Animator.get()) animator->Play(state, 2);
}
