// The base of the game's driven components. Instead of taking the engine's per-frame callbacks,
// a driven component overrides any of four operations and the scene's vx_UpdateManager calls
// it: OnUpdate every frame, OnFixedUpdate every physics step, OnLateUpdate after all updates,
// OnSlowUpdate at most once per vx_UpdateManager::SlowUpdateTime. Only the operations a class
// overrides are called; a class that overrides none costs nothing per frame.
//
// A component registers with the dispatcher when it is enabled and leaves it when it is
// disabled or destroyed. Subclasses that override OnEnable, OnDisable or OnDestroy call the
// base version (vx_DrivenBehaviour::OnEnable()) so that this keeps working.
#pragma once

#include <cstdint>
#include <type_traits>

#include "platform/engine/component.h"

// The four driven operations, as bits of vx_DrivenBehaviour::drivenOperations().
enum vx_DrivenOperation : std::uint8_t {
  kDrivenUpdate = 1,
  kDrivenFixedUpdate = 2,
  kDrivenLateUpdate = 4,
  kDrivenSlowUpdate = 8,
};

class vx_DrivenBehaviour : public engine::Behaviour {
 public:
  // Whether this component is currently on the dispatcher's lists.
  bool isRegister = false;

  virtual void OnUpdate() {}
  virtual void OnFixedUpdate() {}
  virtual void OnLateUpdate() {}
  virtual void OnSlowUpdate() {}

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  // The operations the component's class overrides.
  std::uint8_t drivenOperations() const { return operations_; }

  // Called by GameObject::AddComponent with the concrete class.
  template <class T>
  void OnAddedAs(std::type_identity<T>);

 private:
  std::uint8_t operations_ = 0;
};

// Which of the four operations T (or a class between T and vx_DrivenBehaviour) declares.
template <class T>
constexpr std::uint8_t vx_DrivenOperationsOf() {
  using Base = void (vx_DrivenBehaviour::*)();
  std::uint8_t mask = 0;
  if (!std::is_same_v<decltype(&T::OnUpdate), Base>) mask |= kDrivenUpdate;
  if (!std::is_same_v<decltype(&T::OnFixedUpdate), Base>) mask |= kDrivenFixedUpdate;
  if (!std::is_same_v<decltype(&T::OnLateUpdate), Base>) mask |= kDrivenLateUpdate;
  if (!std::is_same_v<decltype(&T::OnSlowUpdate), Base>) mask |= kDrivenSlowUpdate;
  return mask;
}

template <class T>
void vx_DrivenBehaviour::OnAddedAs(std::type_identity<T>) {
  operations_ = vx_DrivenOperationsOf<T>();
}
