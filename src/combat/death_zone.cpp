/*
 * Runs a repeating one-second countdown between a player's entry and exit and publishes its text
 * and visibility as fields, while mOn keeps a second player collider from starting another repeat
 * and both endings restore CountDown for the next entry.
 */
#include "combat/death_zone.h"

#include <cstdio>

#include "combat/player_damage_manager.h"
#include "match/game_manager.h"
#include "platform/engine/game_object.h"
#include "platform/physics/collider.h"

void vx_DeathZone::OnTriggerEnter(physics::Collider& other) {
  if (!other.CompareTag("Player") || mOn) return;
  auto* health = other.transform().root().gameObject().GetComponent<vx_PlayerDamageManager>();
  if (!health || health->health <= 0) return;
  InvokeRepeating("regressive", [this] { regressive(); }, 1.0f, 1.0f);
  KillZoneVisible = true;
  RefreshText();
  mOn = true;
}

void vx_DeathZone::OnTriggerExit(physics::Collider& other) {
  if (!other.CompareTag("Player")) return;
  CancelInvoke("regressive");
  CountDown = TimeToDeath;
  KillZoneVisible = false;
  mOn = false;
}

void vx_DeathZone::regressive() {
  // The first tick comes one second after entry, so from 5 the panel steps through 04, 03, 02, 01
  // and 00, and the kill falls on the fifth tick.
  CountDown -= 1;
  RefreshText();
  if (CountDown > 0) return;
  if (vx_GameManager* manager = vx_GameManager::Instance())
    if (engine::GameObject* player = manager->OurPlayer.get())
      if (auto* health = player->transform().root().gameObject().GetComponent<vx_PlayerDamageManager>()) health->Suicide();
  CancelInvoke("regressive");
  KillZoneVisible = false;
  mOn = false;
  CountDown = TimeToDeath;
}

void vx_DeathZone::RefreshText() {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%02d", CountDown);
  KillZoneText = CustomMessage + "<color=red><size=25>" + digits + "</size>s</color>";
}
