// Finds a component of the active (or kept-across-loads) scene by an interface it implements.
// Match code reaches parts that later subsystems supply (the result screen, the bot roster,
// the account store, player bodies) through small interfaces, so it needs no header of theirs.
#pragma once

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"

template <class T>
T* FindInterface() {
  for (engine::Component* c : engine::FindObjectsOfType<engine::Component>())
    if (auto* found = dynamic_cast<T*>(c)) return found;
  return nullptr;
}

template <class T>
T* GetInterface(const engine::GameObject& object) {
  for (engine::Component* c : object.GetComponents<engine::Component>())
    if (auto* found = dynamic_cast<T*>(c)) return found;
  return nullptr;
}

template <class T>
T* GetInterfaceInParent(const engine::GameObject& object) {
  for (const engine::Transform* t = &object.transform(); t; t = t->parent())
    if (T* found = GetInterface<T>(t->gameObject())) return found;
  return nullptr;
}
