#include "bots/ai_animation.h"

#include <string>

#include "platform/engine/animator.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"

void vx_AIAnimation::Awake() {
  if (!Animator) Animator = GetComponent<engine::Animator>();
}

void vx_AIAnimation::SetVelocity(engine::Vector3 velocity) {
  engine::Animator* animator = Animator.get();
  if (!animator) return;
  // A body standing still (or walking straight on) writes nothing new: only changed values are set.
  if (written_.get() != animator) {
    written_ = animator;
    hasWritten_ = false;
  }
  const engine::Vector3 local = transform().InverseTransformDirection(velocity);
  const float values[3] = {velocity.magnitude(), local.z, local.x};
  static const std::string names[3] = {"Speed", "Vertical", "Horizontal"};
  for (int i = 0; i < 3; ++i) {
    if (hasWritten_ && values[i] == last_[i]) continue;
    animator->SetFloat(names[i], values[i]);
    last_[i] = values[i];
  }
  hasWritten_ = true;
}

void vx_AIAnimation::OnDeath() {
  if (engine::Animator* animator = Animator.get()) animator->SetTrigger("Death");
}
