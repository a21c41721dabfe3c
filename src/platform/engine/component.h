// Components live on game objects. Behaviours add the enabled flag and the lifecycle
// callbacks, called in the engine's order: Awake when the object first becomes active, OnEnable
// each time the behaviour becomes active and enabled, Start once before its first Update,
// OnDisable when it stops being active and enabled, OnDestroy when it is destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/engine/object.h"

namespace physics {
class Collider;
struct Collision;
}  // namespace physics

namespace engine {

class GameObject;
class Transform;
class Routine;
class Scene;

class Component : public Object {
 public:
  GameObject& gameObject() const { return *gameObject_; }
  Transform& transform() const;
  const std::string& name() const;
  const std::string& tag() const;
  bool CompareTag(std::string_view tag) const;

  template <class T>
  T* GetComponent() const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent() const;

 private:
  friend class GameObject;
  GameObject* gameObject_ = nullptr;
};

// Which per-frame callbacks a behaviour class overrides; only those are called.
enum CallbackBits : std::uint8_t {
  kCallsUpdate = 1,
  kCallsFixedUpdate = 2,
  kCallsLateUpdate = 4,
};

// A running routine, for StopCoroutine. Empty when the routine ended at its first step.
struct Coroutine {
  std::uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
};

class Behaviour : public Component {
 public:
  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Enabled, on an object active in the hierarchy, and awake.
  bool isActiveAndEnabled() const { return activeState_; }

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void Update() {}
  virtual void FixedUpdate() {}
  virtual void LateUpdate() {}
  virtual void OnTriggerEnter(physics::Collider& /*other*/) {}
  virtual void OnTriggerExit(physics::Collider& /*other*/) {}
  virtual void OnCollisionEnter(const physics::Collision& /*collision*/) {}
  virtual void OnCollisionExit(const physics::Collision& /*collision*/) {}
  virtual void OnApplicationPause(bool /*paused*/) {}
  virtual void OnApplicationQuit() {}

  // Routines run until they end, are stopped, or the behaviour is disabled or destroyed. The
  // routine runs at once up to its first wait.
  Coroutine StartCoroutine(Routine routine);
  void StopCoroutine(Coroutine routine);
  void StopAllCoroutines();

  // Delayed and repeating calls, named so they can be cancelled. They keep running while the
  // behaviour is disabled and end with it.
  void Invoke(std::string name, std::function<void()> call, float delay);
  void InvokeRepeating(std::string name, std::function<void()> call, float delay, float repeatRate);
  void CancelInvoke();
  void CancelInvoke(std::string_view name);
  bool IsInvoking() const;
  bool IsInvoking(std::string_view name) const;

  std::uint8_t callbacks() const { return callbacks_; }

 private:
  friend class GameObject;
  friend class Scene;
  // Brings the active state (OnEnable/OnDisable and the frame lists) in line with the flags.
  void RefreshActiveState();

  std::uint8_t callbacks_ = 0;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool activeState_ = false;
};

namespace detail {
// True when T (or a base between T and Behaviour) declares the callback itself.
template <class T>
constexpr std::uint8_t CallbackMask() {
  if constexpr (std::is_base_of_v<Behaviour, T>) {
    std::uint8_t mask = 0;
    if (!std::is_same_v<decltype(&T::Update), void (Behaviour::*)()>) mask |= kCallsUpdate;
    if (!std::is_same_v<decltype(&T::FixedUpdate), void (Behaviour::*)()>) mask |= kCallsFixedUpdate;
    if (!std::is_same_v<decltype(&T::LateUpdate), void (Behaviour::*)()>) mask |= kCallsLateUpdate;
    return mask;
  } else {
    return 0;
  }
}
}  // namespace detail

}  // namespace engine
