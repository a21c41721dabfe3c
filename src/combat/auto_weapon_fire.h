// Automatic fire on phones: while the camera looks at an enemy within the weapon's range for
// long enough (a progress bar fills), the weapon in hand fires by itself.
#pragma once

#include <cstdint>

#include "match/gun_info.h"
#include "foundation/driven_behaviour.h"
#include "platform/engine/object.h"
#include "platform/physics/layers.h"

namespace engine {
class Camera;
}

class vx_AutoWeaponFire : public vx_DrivenBehaviour {
 public:
  static vx_AutoWeaponFire* Instance();

  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

  // Whether the weapon in hand should fire this frame.
  bool Fire();

  float WaitToFireTime = 1;
  float ViewRange = 50;
  float SniperRangeMultiplier = 3;
  bool BarUI = false;     // the progress bar is shown
  float BarImage = 0;     // its fill
  std::uint32_t layerMask = physics::kDefaultRaycastLayers & ~(1u << physics::kPlayerLayer);
  engine::Handle<engine::Camera> PlayerCamera;
  float waitTime = 0;
  float LastOverTime = 0;
  bool bots = false;
  vx_GunInfo ActualGun;

 private:
  bool OverEnemy(float range) const;
};
