// What every weapon in the player's hands exposes: its catalogue record, its id and the state
// the weapon manager, the sync and the HUD read.
#pragma once

#include "match/gun_info.h"
#include "match/network_helper.h"

class vx_GunBase : public vx_NetworkHelper {
 public:
  vx_GunInfo Info;
  int GunID = 0;

  int bulletsLeft() const { return bulletsLeft_; }
  void SetBulletsLeft(int rounds) { bulletsLeft_ = rounds; }
  bool isAimed = false;
  bool isFiring = false;

 protected:
  int bulletsLeft_ = 0;
};
