// What a weapon pick-up reports when the local player takes it.
#pragma once

#include "platform/engine/object.h"

namespace engine {
class GameObject;
}

struct vx_OnPickUpInfo {
  int ID = 0;  // weapon id
  engine::Handle<engine::GameObject> ItemObject;
  float Value1 = 0;
  int Clips = 0;
  int Bullets = 0;
};
