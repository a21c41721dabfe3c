// One actor of the match scene's registry: a remote player's body or a bot.
#pragma once

#include <cstdint>
#include <string>

#include "platform/engine/object.h"
#include "platform/engine/transform.h"

struct SceneActors {
  std::string Name;
  engine::Handle<engine::Transform> Actor;
  // The view id of the actor's networked object; 0 when it has none.
  std::int32_t ActorView = 0;
  bool isRealPlayer = true;
  bool isAlive = true;
};
