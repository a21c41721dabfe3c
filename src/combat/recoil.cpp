/*
 * Moves the holder's local rotation between a firing kick and its rest pose. SetRecoil accumulates
 * the kick angle, and OnUpdate blends by frame time and RecoilSpeed; Start must have saved the
 * rest rotation first.
 */
#include "combat/recoil.h"

#include "combat/gun.h"
#include "combat/gun_manager.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"

using engine::Quaternion;

void vx_Recoil::Start() { RecoilRot = transform().localRotation(); }

void vx_Recoil::SetRecoil(float amount, float speed) {
  // With a cap of 5, a kick of 2 on top of 4 gives 5.
  Recoil = engine::Mathf::Clamp(Recoil + amount, 0.0f, MaxRecoil);
  RecoilSpeed = speed;
}

void vx_Recoil::OnUpdate() {
  const vx_Gun* gun = GunManager ? GunManager->GetCurrentWeapon() : nullptr;
  const float blend = engine::Time::deltaTime() * RecoilSpeed;
  if (gun && gun->isFiring) {
    transform().SetLocalRotation(Quaternion::Slerp(transform().localRotation(), Quaternion::Euler(-Recoil, 0, 0), blend));
  } else {
    transform().SetLocalRotation(Quaternion::Slerp(transform().localRotation(), RecoilRot, blend));
    Recoil = transform().localEulerAngles().x;
  }
}
