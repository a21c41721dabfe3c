#include "bots/ai_animation.h"

#include "platform/engine/animator.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"

void vx_AIAnimation::Awake() {
  if (!Animator) Animator = GetComponent<engine::Animator>();
}

void vx_AIAnimation::SetVelocity(engine::Vector3 velocity) {
  engine::Animator* animator = Animator.get();
  if (!animator) return;
  const engine::Vector3 local = transform().InverseTransformDirection(velocity);
  animator->SetFloat("Speed", velocity.magnitude());
  animator->SetFloat("Vertical", local.z);
  animator->SetFloat("Horizontal", local.x);
}

void vx_AIAnimation::OnDeath() {
  if (engine::Animator* animator = Animator.get()) animator->SetTrigger("Death");
}
