/*
 * Pays out ammunition once per enabling when a collider tagged Player enters, then asks the item
 * manager to take the kit away.
 */
#include "combat/ammo_kit.h"

#include "combat/item_manager.h"
#include "foundation/event_handler.h"
#include "platform/engine/game_object.h"
#include "platform/physics/collider.h"

void vx_AmmoKit::Awake() { SetUpKit(*this, m_manager, typekit); }

void vx_AmmoKit::OnTriggerEnter(physics::Collider& other) {
  if (!other.CompareTag("Player")) return;
  // Ready means already paid out; it keeps a second entry from giving the ammunition again.
  if (!Ready) {
    Ready = true;
    vx_EventHandler::OnAmmo(Bullets, Clips, Projectiles);
    engine::AudioSource::PlayClipAtPoint(PickSound, transform().position(), 1.0f);
  }
  if (!m_manager) return;
  if (typekit == 2)
    m_manager->DestroyGO(gameObject().name());
  else
    m_manager->DisableNew(m_id);
}
