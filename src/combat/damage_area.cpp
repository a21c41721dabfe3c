/*
 * Turns trigger contacts into single hits or repeating burns. AllHitted and AIHitted remember who
 * is burning, so that OnTriggerExit and OnDisable can stop what OnTriggerEnter started. For a
 * player's fire SetInfo supplies the attacker, and PrepareCache adds position and weapon id just
 * before a burn begins. OnDisable wipes that data, so SetInfo has to run again before the object
 * serves as a player's fire once more.
 */
#include "combat/damage_area.h"

#include <algorithm>

#include "combat/combat_links.h"
#include "combat/player_damage_manager.h"
#include "match/find_interface.h"
#include "match/game_data.h"
#include "platform/engine/game_object.h"
#include "platform/net/network_view.h"
#include "platform/physics/collider.h"

namespace {
constexpr float kRepeatEvery = 1.0f;
}

void vx_DamageArea::PrepareCache() {
  cacheInformation.Direction = transform().position();
  if (const vx_GameData* data = vx_GameData::Instance()) {
    const int molotov = data->GetWeaponID("Molotov");
    // Without a positive catalogue id the request keeps the weapon id it had.
    if (molotov > 0) cacheInformation.GunID = molotov;
  }
}

void vx_DamageArea::OnTriggerEnter(physics::Collider& other) {
  if (other.CompareTag("Player")) {
    vx_PlayerDamageManager* player = other.GetComponentInParent<vx_PlayerDamageManager>();
    if (!player) return;
    // A single hit is not remembered, so leaving and entering again hurts again.
    if (m_Type == AreaType::OneTime) {
      DamageData e;
      e.Damage = static_cast<float>(Damage);
      e.Cause = DamageCause::Fire;
      e.Direction = transform().position();
      player->GetDamage(e);
    } else if (!isPlayerCaused) {
      player->DoRepetingDamage(Damage, kRepeatEvery, nullptr);
      AllHitted.emplace_back(player);
    } else {
      PrepareCache();
      player->DoRepetingDamage(Damage, kRepeatEvery, &cacheInformation);
      AllHitted.emplace_back(player);
    }
    return;
  }
  if (other.CompareTag("AI") && !isNetwork && isPlayerCaused) {
    vx_BotBurnReceiver* bot = BotOf(other);
    // A bot with several colliders can enter more than once; the list keeps it to one burn.
    if (!bot || FindBot(bot) != AIHitted.end()) return;
    PrepareCache();
    bot->DoRepetingDamage(Damage, kRepeatEvery, cacheInformation);
    // The bare interface pointer can't tell whether the bot still exists, so a component handle is
    // stored beside it. The receiver must therefore be a component, or FindBot drops the entry at
    // its next call.
    AIHitted.push_back({dynamic_cast<engine::Component*>(bot), bot});
  }
}

void vx_DamageArea::OnTriggerExit(physics::Collider& other) {
  if (other.CompareTag("Player")) {
    vx_PlayerDamageManager* player = other.GetComponentInParent<vx_PlayerDamageManager>();
    if (!player || m_Type != AreaType::Repeting) return;
    player->CancelRepetingDamage();
    // Removes each entry of this player, since several colliders may have added more than one, and
    // clears out handles that have gone empty.
    std::erase_if(AllHitted, [player](const auto& h) { return h.get() == player || !h; });
    return;
  }
  if (other.CompareTag("AI") && !isNetwork) {
    vx_BotBurnReceiver* bot = BotOf(other);
    auto it = FindBot(bot);
    if (!bot || it == AIHitted.end()) return;
    AIHitted.erase(it);
    if (m_Type == AreaType::Repeting) bot->CancelRepetingDamage();
  }
}

void vx_DamageArea::OnDisable() {
  hasCacheInformation = false;
  cacheInformation = DamageData{};
  for (const auto& player : AllHitted)
    if (player) player->CancelRepetingDamage();
  // Emptied once the burns are cancelled, so a reused area starts with nobody in it.
  AllHitted.clear();
  // Bots must not burn on after the fire is gone.
  for (const BotEntry& bot : AIHitted)
    if (bot.component && m_Type == AreaType::Repeting) bot.receiver->CancelRepetingDamage();
  AIHitted.clear();
}

vx_BotBurnReceiver* vx_DamageArea::BotOf(physics::Collider& collider) {
  // The collider's parents are tried first, then the root object itself.
  if (auto* bot = GetInterfaceInParent<vx_BotBurnReceiver>(collider.gameObject())) return bot;
  return GetInterface<vx_BotBurnReceiver>(collider.transform().root().gameObject());
}

std::vector<vx_DamageArea::BotEntry>::iterator vx_DamageArea::FindBot(const vx_BotBurnReceiver* bot) {
  // Dead entries go first, so that a receiver pointer left from a destroyed bot is never matched.
  // The returned iterator holds only until AIHitted changes again.
  std::erase_if(AIHitted, [](const BotEntry& e) { return !e.component; });
  return std::find_if(AIHitted.begin(), AIHitted.end(), [bot](const BotEntry& e) { return e.receiver == bot; });
}

void vx_DamageArea::SetInfo(const std::string& from, bool network) {
  isNetwork = network;
  isPlayerCaused = true;
  hasCacheInformation = true;
  cacheInformation = DamageData{};
  if (const net::Player* local = net::LocalPlayer()) cacheInformation.Actor = net::PlayerRef{local->actorNumber};
  cacheInformation.Cause = DamageCause::Player;
  cacheInformation.From = from;
}
