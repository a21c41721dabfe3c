/*
 * Changes a gun's aim position, fire sound and magazine size when the attachment is enabled, and
 * puts them back once it is hidden. The applied flag pairs the two steps, and the replaced values
 * are stored in between.
 */
#include "combat/attachment_gun_modifier.h"

#include "combat/gun.h"
#include "combat/network_gun.h"
#include "platform/engine/game_object.h"

void vx_AttachmentGunModifier::OnEnable() {
  // Coming back from a holstered weapon ends here; otherwise the extra bullets would be added
  // twice and the saved originals overwritten with the attachment's own values.
  if (applied_) return;
  if (vx_Gun* gun = m_Gun.get()) {
    applied_ = true;
    if (OverrideAimPosition) {
      replacedAim_ = gun->AimPosition;
      gun->AimPosition = AimPosition;
    }
    if (OverrdieFireSound) {
      replacedSound_ = gun->FireSound;
      gun->FireSound = FireSound;
    }
    if (AddBullets) {
      // A full magazine stays full: the weapon is handed out loaded before its attachments show.
      const bool full = gun->bulletsLeft() >= gun->bulletsPerClip;
      // With 10 extra bullets, 30 of 30 becomes 40 of 40, while 12 of 30 becomes 12 of 40.
      gun->bulletsPerClip += ExtraBullets;
      if (full) gun->SetBulletsLeft(gun->bulletsPerClip);
    }
    return;
  }
  // Reached only without a gun of its own. If there is no sound to replace, the flag stays false
  // and the next enabling tries again.
  if (vx_NetworkGun* copy = m_NetworkGun.get(); copy && copy->LocalGun && OverrdieFireSound) {
    applied_ = true;
    replacedSound_ = copy->LocalGun->FireSound;
    copy->LocalGun->FireSound = FireSound;
  }
}

void vx_AttachmentGunModifier::OnDisable() {
  // Only a model hidden itself is taken off; a holstered weapon keeps its attachments.
  if (!applied_ || gameObject().activeSelf()) return;
  applied_ = false;
  if (vx_Gun* gun = m_Gun.get()) {
    if (OverrideAimPosition) gun->AimPosition = replacedAim_;
    if (OverrdieFireSound) gun->FireSound = replacedSound_;
    if (AddBullets) {
      gun->bulletsPerClip -= ExtraBullets;
      // Rounds beyond the smaller magazine are dropped: 35 of 40 becomes 30 of 30.
      if (gun->bulletsLeft() > gun->bulletsPerClip) gun->SetBulletsLeft(gun->bulletsPerClip);
    }
    return;
  }
  if (vx_NetworkGun* copy = m_NetworkGun.get(); copy && copy->LocalGun && OverrdieFireSound)
    copy->LocalGun->FireSound = replacedSound_;
}
