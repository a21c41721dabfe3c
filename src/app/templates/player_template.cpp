/*
 * Registers a template per player class and answers the match's queries about a spawned body. The
 * builder adds the combat parts before the movement parts, because the latter look for the camera
 * and weapons that the former create. vx_PlayerBody fetches the settings or the damage manager on
 * every call and falls back to a neutral answer if the component is absent.
 */
#include "app/templates/player_template.h"

#include <utility>

#include "app/templates/player_combat.h"
#include "app/templates/player_movement.h"
#include "combat/player_damage_manager.h"
#include "combat/player_settings.h"
#include "platform/engine/game_object.h"
#include "platform/engine/resources.h"
#include "platform/engine/transform.h"
#include "platform/net/network_view.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/layers.h"
#include "vehicles/vehicle_scene.h"

namespace {
// Used both to create the holder and to find it again in FlagPosition.
constexpr const char* kFlagHolder = "FlagPosition";
constexpr float kBodyHeight = 1.8f;
}  // namespace

// A body without settings counts as not local and keeps its layer.
void vx_PlayerBody::Start() {
  const auto* settings = GetComponent<vx_PlayerSettings>();
  if (settings && settings->isLocal()) gameObject().SetLayer(physics::kPlayerLayer);
}

Team vx_PlayerBody::PlayerTeam() const {
  const auto* settings = GetComponent<vx_PlayerSettings>();
  return settings ? settings->m_Team : Team::All;
}

engine::Transform* vx_PlayerBody::FlagPosition() const { return transform().Find(kFlagHolder); }

// The `dead` flag outranks the stored number, so a leftover value is not reported after death.
float vx_PlayerBody::health() const {
  const auto* damage = GetComponent<vx_PlayerDamageManager>();
  return damage && !damage->dead ? damage->health : 0;
}

void vx_PlayerBody::Suicide() {
  if (auto* damage = GetComponent<vx_PlayerDamageManager>()) damage->Suicide();
}

void vx_PlayerBody::GiveUp() {
  if (auto* damage = GetComponent<vx_PlayerDamageManager>()) damage->GiveUp();
}

void RegisterPlayerTemplates() {
  constexpr std::pair<const char*, PlayerClass> kTemplates[] = {
      {"Player1_Assault", PlayerClass::Assault}, {"Player1_Recon", PlayerClass::Recon}, {"Player1_Enginier", PlayerClass::Engineer}};
  for (const auto& [name, playerClass] : kTemplates) {
    // Captures the class by value, as the builder runs long after this loop has ended.
    engine::RegisterTemplate(name, [playerClass](engine::GameObject& root, const nlohmann::json&) {
      root.AddComponent<net::NetworkView>();
      // The body in the physics world: what flags, capture zones and other zones see enter.
      auto& body = root.AddComponent<physics::CharacterController>();
      body.SetHeight(kBodyHeight);
      // Half the height, 1.8 / 2 = 0.9, puts the bottom of the body at the root's origin, where
      // the hit boxes have the feet.
      body.SetCenter({0, kBodyHeight / 2, 0});
      root.AddComponent<vx_PlayerBody>();
      engine::GameObject& holder = engine::GameObject::Create(kFlagHolder);
      holder.transform().SetParent(&root.transform(), false);
      holder.transform().SetLocalPosition({0, 1.2f, -0.3f});
      AddPlayerCombat(root, playerClass);
      AddPlayerMovement(root);
      AddPlayerCar(root);
    });
  }
}
