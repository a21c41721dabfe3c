// Finds a component of the active (or kept-across-loads) scene by an interface it implements.
// Match code reaches parts that later subsystems supply (the result screen, the bot roster,
// the account store, player bodies) through small interfaces, so it needs no header of theirs.
#pragma once

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"

template <class T>
T* FindInterface() {
  return engine::FindObjectOfType<T>();
}

template <class T>
T* GetInterface(const engine::GameObject& object) {
  return object.GetComponent<T>();
}

template <class T>
T* GetInterfaceInParent(const engine::GameObject& object) {
  for (const engine::Transform* t = &object.transform(); t; t = t->parent())
    if (T* found = GetInterface<T>(t->gameObject())) return found;
  return nullptr;
}
