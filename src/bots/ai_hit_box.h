// One hit box of a bot body (a collider tagged "AI"): weapons and explosions hand it their
// damage, which it passes to the bot's health, multiplied on the head.
#pragma once

#include <string>

#include "combat/weapon_links.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"

class vx_AIHealth;

class vx_AIHitBox : public engine::Behaviour, public vx_BotHitReceiver {
 public:
  bool isAlive() const override;
  Team BotTeam() const override;
  void DoDamage(int damage, const std::string& wn, engine::Vector3 direction, int viewID, bool fromBot,
                Team team) override;

  engine::Handle<vx_AIHealth> AI;
  bool isHead = false;
  int multi = 2;
};
