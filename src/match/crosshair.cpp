#include "match/crosshair.h"

#include "platform/engine/scene.h"

vx_Crosshair* vx_Crosshair::Instance() { return engine::FindObjectOfType<vx_Crosshair>(true); }
