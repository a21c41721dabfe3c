/*
 * Stores a ladder's climbing state: the current glide point, whether a move to it is pending, and
 * when the ladder was last left. Choosing a point raises the pending flag, which stays up until
 * SetHasPending lowers it.
 */
#include "combat/ladder.h"

#include "platform/engine/game_object.h"
#include "platform/engine/time.h"
#include "platform/physics/collider.h"

void vx_Ladder::Awake() {
  if (TopCollider) TopCollider->gameObject().SetName(kTopTriggerName);
  if (BottomCollider) BottomCollider->gameObject().SetName(kBottomTriggerName);
}

void vx_Ladder::ToBottom() {
  CurrentPoint = 0;
  hasPending_ = true;
}

void vx_Ladder::ToMiddle() {
  CurrentPoint = 1;
  hasPending_ = true;
}

void vx_Ladder::SetToTop() {
  CurrentPoint = 2;
  hasPending_ = true;
  LastTime = engine::Time::time();
}

void vx_Ladder::JumpOut() { LastTime = engine::Time::time(); }

engine::Vector3 vx_Ladder::GetCurrent() const {
  const engine::Transform* point = Points[static_cast<std::size_t>(CurrentPoint)].get();
  return point ? point->position() : transform().position();
}

// LastTime starts at -1000, so the ladder is usable at time 0.
bool vx_Ladder::CanUse() const { return engine::Time::time() - LastTime > kReuseDelay; }
