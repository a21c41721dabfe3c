// Camera recoil on the camera holder: each shot kicks the pitch up to a cap; while the current
// weapon fires the holder blends towards the kick, otherwise back to its rest rotation.
#pragma once

#include "foundation/driven_behaviour.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"

class vx_GunManager;

class vx_Recoil : public vx_DrivenBehaviour {
 public:
  void Start() override;
  void OnUpdate() override;

  void SetRecoil(float amount, float speed);

  float MaxRecoil = 5;
  float RecoilSpeed = 2;
  float Recoil = 0;
  engine::Quaternion RecoilRot = engine::Quaternion::identity();
  engine::Handle<vx_GunManager> GunManager;
};
