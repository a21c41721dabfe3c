// A health kit: the local player below full health who walks into it is healed by m_amount
// (the damage manager caps it) and the kit is taken on every device.
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/object.h"

class vx_ItemManager;

class vx_MedicalKit : public engine::Behaviour {
 public:
  void Awake() override;
  void OnEnable() override { Alredy = false; }
  void OnTriggerEnter(physics::Collider& other) override;

  int m_amount = 25;
  int m_id = 0;
  bool Alredy = false;
  int typekit = 1;
  engine::Handle<vx_ItemManager> m_manager;
};
