#include "bots/ai_animation.h"

#include "platform/engine/animator.h"
#include "platform/engine/audio.h"
#include "platform/engine/game_object.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"

void vx_AIAnimation::Awake() {
  if (!Animator) Animator = GetComponent<engine::Animator>();
  if (!FootSteps) FootSteps = GetComponent<engine::AudioSource>();
}

void vx_AIAnimation::SetVelocity(engine::Vector3 velocity) {
  const float speed = velocity.magnitude();
  PlayFootSteps(speed);
  engine::Animator* animator = Animator.get();
  if (!animator) return;
  const engine::Vector3 local = transform().InverseTransformDirection(velocity);
  // The animator keeps a value set again as it was: only the parameters that changed are
  // written (each one a lookup by name), and a body standing still writes nothing.
  const Written now{animator, speed, local.z, local.x};
  const bool known = written_ && written_->animator == now.animator;
  if (!known || written_->speed != now.speed) animator->SetFloat("Speed", speed);
  if (!known || written_->vertical != now.vertical) animator->SetFloat("Vertical", local.z);
  if (!known || written_->horizontal != now.horizontal) animator->SetFloat("Horizontal", local.x);
  written_ = now;
}

void vx_AIAnimation::PlayFootSteps(float speed) {
  if (speed < kStepSpeed || FootStepClips.empty()) return;
  const float now = engine::Time::time();
  if (now - stepTime_ <= (speed > kRunSpeed ? kRunPace : kWalkPace)) return;
  stepTime_ = now;
  // The clips take turns: a sound choice draws nothing from the device's seeded generator.
  nextClip_ %= FootStepClips.size();
  if (engine::AudioSource* source = FootSteps.get()) source->PlayOneShot(FootStepClips[nextClip_]);
  ++nextClip_;
}

void vx_AIAnimation::OnDeath() {
  if (engine::Animator* animator = Animator.get()) animator->SetTrigger("Death");
}
