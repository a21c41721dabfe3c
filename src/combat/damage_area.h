// A damaging volume: one hit on entry (OneTime), or a hit every second while inside (Repeting).
// Map areas burn with cause Map; a player's molotov fire (SetInfo) burns in the thrower's name
// with the molotov's weapon id, so its kills count as the thrower's. Each device burns its own
// local player; only the thrower's copy burns bots.
#pragma once

#include <string>
#include <vector>

#include "combat/damage_data.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"

class vx_PlayerDamageManager;
class vx_BotBurnReceiver;

enum class AreaType : int { Repeting = 0, OneTime = 1 };

class vx_DamageArea : public engine::Behaviour {
 public:
  void OnTriggerEnter(physics::Collider& other) override;
  void OnTriggerExit(physics::Collider& other) override;
  void OnDisable() override;

  void SetInfo(const std::string& from, bool isNetwork);

  AreaType m_Type = AreaType::OneTime;
  int Damage = 5;
  bool isPlayerCaused = false;
  bool hasCacheInformation = false;
  DamageData cacheInformation;
  std::vector<engine::Handle<vx_PlayerDamageManager>> AllHitted;
  struct BotEntry {
    engine::Handle<engine::Component> component;
    vx_BotBurnReceiver* receiver = nullptr;
  };
  std::vector<BotEntry> AIHitted;
  bool isNetwork = false;

 private:
  void PrepareCache();
  static vx_BotBurnReceiver* BotOf(physics::Collider& collider);
  std::vector<BotEntry>::iterator FindBot(const vx_BotBurnReceiver* bot);
};
