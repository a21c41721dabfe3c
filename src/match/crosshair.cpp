/*
 * Finds the scene's crosshair through a cached lookup shared by callers.
 */
#include "match/crosshair.h"

#include "platform/engine/scene.h"

vx_Crosshair* vx_Crosshair::Instance() {
  static const engine::CachedFind<vx_Crosshair> instance{true};
  return instance.get();
}
