// An attachment model that changes the gun it sits on while it is fitted: the aim position, the
// fire sound (also on a third-person copy, so other players hear it) and the clip size. The
// change is made once when the model is first shown and taken back when the model itself is
// hidden (another option chosen); holstering the weapon keeps it.
#pragma once

#include "platform/engine/audio.h"
#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"

class vx_Gun;
class vx_NetworkGun;

class vx_AttachmentGunModifier : public engine::Behaviour {
 public:
  void OnEnable() override;
  void OnDisable() override;

  bool OverrideAimPosition = false;
  engine::Vector3 AimPosition;
  bool OverrdieFireSound = false;
  engine::AudioClip FireSound;
  bool AddBullets = false;
  int ExtraBullets = 0;
  engine::Handle<vx_Gun> m_Gun;
  // The third-person weapon model this attachment sits on, on another player's copy.
  engine::Handle<vx_NetworkGun> m_NetworkGun;

  bool isApplied() const { return applied_; }

 private:
  bool applied_ = false;
  engine::Vector3 replacedAim_;
  engine::AudioClip replacedSound_;
};
