/*
 * Forwards a component's identity to its game object and keeps a behaviour's lifecycle in step
 * with its flags. Coroutines and delayed calls go to the current device's scheduler with the
 * behaviour as their owner, so a device must be current when they are used.
 */
#include "platform/engine/component.h"

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/routine.h"
#include "platform/engine/scene.h"

namespace engine {

Transform& Component::transform() const { return gameObject_->transform(); }
const std::string& Component::name() const { return gameObject_->name(); }
const std::string& Component::tag() const { return gameObject_->tag(); }
bool Component::CompareTag(std::string_view tag) const { return gameObject_->CompareTag(tag); }

void Behaviour::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  RefreshActiveState();
}

// Call after any of the flags read here changes. It acts only when the combined result differs
// from activeState_, so repeated calls do not repeat OnEnable or OnDisable.
void Behaviour::RefreshActiveState() {
  GameObject& go = gameObject();
  const bool active = enabled_ && awoken_ && alive() && go.activeInHierarchy() && !go.awaitingWake_;
  if (active == activeState_) return;
  // Stored before the callbacks run, so a handler that calls SetEnabled re-enters with the
  // up-to-date state, and OnEnable can already start coroutines.
  activeState_ = active;
  Scene& scene = go.scene();
  if (active) {
    scene.Register(*this);
    OnEnable();
  } else {
    scene.Unregister(*this);
    // Routines are stopped before OnDisable, and one that OnDisable tries to start is refused
    // because activeState_ is already false.
    scene.device().routines().StopAll(this);
    OnDisable();
  }
}

static RoutineScheduler& Routines() { return Device::Current().routines(); }

Coroutine Behaviour::StartCoroutine(Routine routine) {
  if (!activeState_) {
    Debug::LogWarning("Coroutine couldn't be started because the game object '" + name() + "' is inactive!");
    // The empty handle has id 0, which StopCoroutine ignores.
    return {};
  }
  return Coroutine{Routines().Start(this, std::move(routine))};
}

void Behaviour::StopCoroutine(Coroutine routine) {
  if (routine) Routines().Stop(routine.id);
}

void Behaviour::StopAllCoroutines() { Routines().StopAll(this); }

void Behaviour::Invoke(std::string name, std::function<void()> call, float delay) {
  Routines().Invoke(this, std::move(name), std::move(call), delay, 0.0f);
}

void Behaviour::InvokeRepeating(std::string name, std::function<void()> call, float delay, float repeatRate) {
  Routines().Invoke(this, std::move(name), std::move(call), delay, repeatRate);
}

void Behaviour::CancelInvoke() { Routines().CancelInvoke(this, {}); }
void Behaviour::CancelInvoke(std::string_view name) { Routines().CancelInvoke(this, name); }
bool Behaviour::IsInvoking() const { return Routines().IsInvoking(this, {}); }
bool Behaviour::IsInvoking(std::string_view name) const { return Routines().IsInvoking(this, name); }

}  // namespace engine
