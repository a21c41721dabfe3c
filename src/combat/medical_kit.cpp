/*
 * Checks the health of the damage manager on the entering collider's root, then heals through the
 * pick-up event and asks the item manager to remove the kit.
 */
#include "combat/medical_kit.h"

#include "combat/item_manager.h"
#include "combat/player_damage_manager.h"
#include "foundation/event_handler.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/physics/collider.h"

void vx_MedicalKit::Awake() { SetUpKit(*this, m_manager, typekit); }

void vx_MedicalKit::OnTriggerEnter(physics::Collider& other) {
  if (!other.CompareTag("Player")) return;
  auto* damage = other.transform().root().gameObject().GetComponent<vx_PlayerDamageManager>();
  if (!damage) {
    engine::Debug::Log("can't get damage");
    return;
  }
  if (damage->health >= damage->maxHealth) return;
  // Limits the kit to one heal per enabling, even if its trigger is entered again before removal.
  if (!Alredy) {
    Alredy = true;
    vx_EventHandler::PickUpEvent(m_amount);
  }
  if (!m_manager) return;
  if (typekit == 1)
    m_manager->DisableNew(m_id);
  else
    m_manager->DestroyGO(gameObject().name());
}
