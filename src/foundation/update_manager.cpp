/*
 * Calls the driven operations of registered components from the engine's own frame callbacks.
 * Registration sorts a component into up to four arrays, one per operation it overrides. Adding or
 * removing builds a new array and swaps it in, so a pass that holds the old one can go on while
 * components come and go.
 */
#include "foundation/update_manager.h"

#include "platform/engine/scene.h"
#include "platform/engine/time.h"

engine::DeviceLocal<engine::Handle<vx_UpdateManager>> vx_UpdateManager::_instance;

namespace {

using Entries = std::vector<engine::Handle<vx_DrivenBehaviour>>;

// One shared empty array stands in for "no entries", so the array pointers are not null and can be
// read without a check.
const vx_UpdateManager::Array& EmptyArray() {
  static const vx_UpdateManager::Array empty = std::make_shared<const Entries>();
  return empty;
}

// Copies the entries into a new array instead of growing the old one, which a running pass may be
// walking through.
void Append(vx_UpdateManager::Array& array, int& count, vx_DrivenBehaviour* behaviour) {
  auto grown = std::make_shared<Entries>();
  grown->reserve(array->size() + 1);
  grown->insert(grown->end(), array->begin(), array->end());
  grown->emplace_back(behaviour);
  array = std::move(grown);
  ++count;
}

void Remove(vx_UpdateManager::Array& array, int& count, const vx_DrivenBehaviour* behaviour) {
  bool found = false;
  // Searching first avoids a needless copy and keeps the count right when the component is not in
  // this array. It also ensures that size() - 1 below can't wrap around.
  for (const auto& entry : *array) found = found || entry.get() == behaviour;
  if (!found) return;
  auto shrunk = std::make_shared<Entries>();
  shrunk->reserve(array->size() - 1);
  for (const auto& entry : *array)
    if (entry.get() != behaviour) shrunk->push_back(entry);
  array = std::move(shrunk);
  --count;
}

}  // namespace

vx_UpdateManager::vx_UpdateManager()
    : regularArray(EmptyArray()), fixedArray(EmptyArray()), lateArray(EmptyArray()), slowArray(EmptyArray()) {}

vx_UpdateManager* vx_UpdateManager::instance() {
  engine::Handle<vx_UpdateManager>& cached = _instance;
  // The handle is empty before first use and after the manager is destroyed, for instance with its
  // scene; then the scene is searched again.
  if (!cached) cached = engine::FindObjectOfType<vx_UpdateManager>();
  return cached.get();
}

void vx_UpdateManager::AddItem(vx_DrivenBehaviour* behaviour) {
  if (vx_UpdateManager* manager = instance()) manager->AddItemToArray(behaviour);
}

void vx_UpdateManager::RemoveSpecificItem(vx_DrivenBehaviour* behaviour) {
  if (vx_UpdateManager* manager = instance()) manager->RemoveSpecificItemFromArray(behaviour);
}

void vx_UpdateManager::RemoveSpecificItemAndDestroyIt(vx_DrivenBehaviour* behaviour) {
  if (!behaviour) return;
  RemoveSpecificItem(behaviour);
  // Cleared before the destruction so that the component's OnDisable and OnDestroy don't try to
  // remove it a second time.
  behaviour->isRegister = false;
  engine::Destroy(behaviour->gameObject());
}

void vx_UpdateManager::AddItemToArray(vx_DrivenBehaviour* behaviour) {
  if (!behaviour) return;
  // A component that overrides OnUpdate and OnLateUpdate has mask 1 + 4 = 5 and joins two arrays;
  // a mask of 0 joins none.
  const std::uint8_t operations = behaviour->drivenOperations();
  if (operations & kDrivenUpdate) Append(regularArray, regularUpdateArrayCount, behaviour);
  if (operations & kDrivenFixedUpdate) Append(fixedArray, fixedUpdateArrayCount, behaviour);
  if (operations & kDrivenSlowUpdate) Append(slowArray, slowUpdateArrayCount, behaviour);
  if (operations & kDrivenLateUpdate) Append(lateArray, lateUpdateArrayCount, behaviour);
}

// Tries all four arrays without looking at the mask; Remove leaves an array alone if the component
// is not in it.
void vx_UpdateManager::RemoveSpecificItemFromArray(vx_DrivenBehaviour* behaviour) {
  Remove(regularArray, regularUpdateArrayCount, behaviour);
  Remove(fixedArray, fixedUpdateArrayCount, behaviour);
  Remove(slowArray, slowUpdateArrayCount, behaviour);
  Remove(lateArray, lateUpdateArrayCount, behaviour);
}

void vx_UpdateManager::Update() {
  if (!Initializate) return;
  const float now = engine::Time::time();
  // The interval counts from the start of the last slow pass, and the slow pass runs ahead of the
  // regular one in the same frame.
  if (slowUpdateArrayCount != 0 && now - lastSlowCall >= SlowUpdateTime) {
    lastSlowCall = now;
    const Array slow = slowArray;  // the pass keeps the array it started with
    for (const auto& entry : *slow)
      if (vx_DrivenBehaviour* b = entry.get(); b && b->enabled()) b->OnSlowUpdate();
  }
  // Components added during the pass wait for the next frame. Those removed are still in this
  // array, so each is tested for being alive and enabled right before its call.
  const Array regular = regularArray;
  for (const auto& entry : *regular)
    if (vx_DrivenBehaviour* b = entry.get(); b && b->enabled()) b->OnUpdate();
}

void vx_UpdateManager::FixedUpdate() {
  if (!Initializate) return;
  // Holding the pointer keeps the array alive if a callback registers or removes a component.
  const Array fixed = fixedArray;
  for (const auto& entry : *fixed)
    if (vx_DrivenBehaviour* b = entry.get()) b->OnFixedUpdate();
}

void vx_UpdateManager::LateUpdate() {
  if (!Initializate) return;
  const Array late = lateArray;
  for (const auto& entry : *late)
    if (vx_DrivenBehaviour* b = entry.get()) b->OnLateUpdate();
}

void vx_UpdateManager::OnDestroy() {
  // Drops the manager's hold on the component handles; a pass still running keeps its own array
  // until it ends.
  regularArray = fixedArray = lateArray = slowArray = EmptyArray();
}
