/*
 * Shows the hit marker by counting down frame time; a new hit while it is visible restarts the
 * full time.
 */
#include "combat/hit_marker.h"

#include "platform/engine/scene.h"
#include "platform/engine/time.h"

vx_HitMarker* vx_HitMarker::Instance() {
  static const engine::CachedFind<vx_HitMarker> instance;
  return instance.get();
}

void vx_HitMarker::Show() {
  Visible = true;
  remaining_ = ShowTime;
  ++Shown;
}

void vx_HitMarker::OnUpdate() {
  if (!Visible) return;
  remaining_ -= engine::Time::deltaTime();
  if (remaining_ <= 0) Visible = false;
}
