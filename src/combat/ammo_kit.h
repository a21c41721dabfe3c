// An ammunition kit: the local player who walks into it gets Bullets, Clips and Projectiles
// through every active gun's ammunition rule, needed or not, and the kit is taken on every device.
#pragma once

#include "platform/engine/audio.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"

class vx_ItemManager;

class vx_AmmoKit : public engine::Behaviour {
 public:
  void Awake() override;
  void OnEnable() override { Ready = false; }
  void OnTriggerEnter(physics::Collider& other) override;

  int Bullets = 30;
  int Clips = 3;
  int Projectiles = 2;
  engine::AudioClip PickSound{"PickUpAmmo", 0.5f};
  int m_id = 0;
  engine::Handle<vx_ItemManager> m_manager;
  bool Ready = false;
  int typekit = 1;
};
