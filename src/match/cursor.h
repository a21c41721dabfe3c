// The pointer's lock state on the device: locked while the player looks around in play,
// unlocked for menus.
#pragma once

#include "platform/engine/device.h"

struct vx_Cursor {
  static void Lock(bool locked) { isLocked = locked; }
  static inline engine::DeviceLocal<bool> isLocked{false};
};
