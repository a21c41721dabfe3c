#include "app/templates/player_template.h"

#include <algorithm>
#include <utility>

#include "app/templates/player_combat.h"
#include "app/templates/player_movement.h"
#include "combat/player_damage_manager.h"
#include "foundation/event_handler.h"
#include "match/game_manager.h"
#include "match/player_properties.h"
#include "platform/engine/game_object.h"
#include "platform/engine/resources.h"
#include "platform/engine/transform.h"
#include "platform/net/network_view.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/layers.h"

namespace {
constexpr const char* kFlagHolder = "FlagPosition";
constexpr float kBodyHeight = 1.8f;
}  // namespace

void vx_PlayerBody::OnEnable() {
  const net::NetworkView* view = net::NetworkView::Get(*this);
  isLocal = view && view->isMine();
  if (isLocal) {
    vx_GameManager::m_view = view->viewId();
    vx_GameManager::isAlive = true;
  }
  // At once, so that calls replayed to a late joiner right after the body appears (a flag
  // pick-up) see its team and name.
  if (const net::Player* owner = view ? view->owner() : nullptr) {
    gameObject().SetName(owner->nickName);
    m_Team = PlayerProperties::GetPlayerTeam(*owner);
    if (m_Team == Team::None) m_Team = Team::All;
  }
}

// The tags, the remote copy's layer and its announcement are the player settings' duties.
void vx_PlayerBody::Start() {
  if (isLocal) gameObject().SetLayer(physics::kPlayerLayer);
}

engine::Transform* vx_PlayerBody::FlagPosition() const { return transform().Find(kFlagHolder); }

float vx_PlayerBody::health() const {
  const auto* damage = GetComponent<vx_PlayerDamageManager>();
  if (!damage) return health_;
  return damage->dead ? 0 : std::min(health_, damage->health);
}

void vx_PlayerBody::Suicide() {
  if (auto* damage = GetComponent<vx_PlayerDamageManager>())
    damage->Suicide();
  else
    TakeDamage(health_);
}

void vx_PlayerBody::TakeDamage(float amount) {
  if (health_ <= 0) return;
  health_ -= amount;
  if (health_ > 0 || !isLocal) return;
  health_ = 0;
  vx_GameManager::isAlive = false;
  vx_EventHandler::PlayerLocalDeathEvent();
}

void RegisterPlayerTemplates() {
  constexpr std::pair<const char*, PlayerClass> kTemplates[] = {
      {"Player1_Assault", PlayerClass::Assault}, {"Player1_Recon", PlayerClass::Recon}, {"Player1_Enginier", PlayerClass::Engineer}};
  for (const auto& [name, playerClass] : kTemplates) {
    engine::RegisterTemplate(name, [playerClass](engine::GameObject& root, const nlohmann::json&) {
      root.AddComponent<net::NetworkView>();
      // The body in the physics world: what flags, capture zones and other zones see enter.
      auto& body = root.AddComponent<physics::CharacterController>();
      body.SetHeight(kBodyHeight);
      body.SetCenter({0, kBodyHeight / 2, 0});
      root.AddComponent<vx_PlayerBody>();
      engine::GameObject& holder = engine::GameObject::Create(kFlagHolder);
      holder.transform().SetParent(&root.transform(), false);
      holder.transform().SetLocalPosition({0, 1.2f, -0.3f});
      AddPlayerCombat(root, playerClass);
      AddPlayerMovement(root);
    });
  }
}
