// The scene-wide dispatcher of driven components (vx_DrivenBehaviour). One per scene; the
// components register themselves when enabled. Each operation has its own list, holding only
// the components whose class overrides that operation, in registration order.
//
// The lists are immutable arrays replaced by a new array on every add or remove, so a frame
// pass iterates a contiguous array without allocating and without being disturbed by
// components that register or leave during the pass (they take effect from the next pass).
// Entries are handles: a component destroyed while still listed is skipped, never followed.
//
// Frame pass (the engine's Update of the dispatcher): nothing before the dispatcher's Start;
// then the slow pass, when the slow list is not empty and at least SlowUpdateTime seconds of
// engine time have passed since lastSlowCall (OnSlowUpdate on every live, enabled entry); then
// OnUpdate on every live, enabled entry. Physics-step pass: OnFixedUpdate on every live entry;
// late pass: OnLateUpdate on every live entry.
#pragma once

#include <memory>
#include <vector>

#include "foundation/driven_behaviour.h"
#include "platform/engine/device.h"
#include "platform/engine/object.h"

class vx_UpdateManager : public engine::Behaviour {
 public:
  using Array = std::shared_ptr<const std::vector<engine::Handle<vx_DrivenBehaviour>>>;

  // The scene's dispatcher: the cached one, or (when the cache is empty or its object was
  // destroyed) the first found in the scene, which is cached; null when there is none.
  static vx_UpdateManager* instance();

  // Registration of a component on the current device's dispatcher; nothing without one.
  static void AddItem(vx_DrivenBehaviour* behaviour);
  static void RemoveSpecificItem(vx_DrivenBehaviour* behaviour);
  // Removes the component from every list and destroys its game object.
  static void RemoveSpecificItemAndDestroyIt(vx_DrivenBehaviour* behaviour);

  // Appends the component to the list of every operation its class overrides (update, fixed
  // update, slow update, late update), each array rebuilt one longer.
  void AddItemToArray(vx_DrivenBehaviour* behaviour);
  // Removes the component from every list that holds it; a list without it is left untouched.
  void RemoveSpecificItemFromArray(vx_DrivenBehaviour* behaviour);

  float SlowUpdateTime = 0.5f;

  Array regularArray, fixedArray, lateArray, slowArray;
  int regularUpdateArrayCount = 0;
  int fixedUpdateArrayCount = 0;
  int lateUpdateArrayCount = 0;
  int slowUpdateArrayCount = 0;

  // False until the dispatcher's Start has run; no component is called before.
  bool Initializate = false;
  // Engine time of the last slow pass.
  float lastSlowCall = 0.0f;

  vx_UpdateManager();
  void Start() override { Initializate = true; }
  void Update() override;
  void FixedUpdate() override;
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  static engine::DeviceLocal<engine::Handle<vx_UpdateManager>> _instance;
};
