// The enter zone of a vehicle: a trigger around it that tells the vehicle when the local
// player's body walks in or out (other players' bodies are on another layer and are skipped).
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/object.h"

class vx_VehicleManager;

class vx_VehicleEnterTrigger final : public engine::Behaviour {
 public:
  engine::Handle<vx_VehicleManager> Vehicle;

  void OnTriggerEnter(physics::Collider& other) override;
  void OnTriggerExit(physics::Collider& other) override;
};
