#include "app/templates/player_template.h"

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

void vx_PlayerBody::Start() {
  if (isLocal) {
    gameObject().SetTag("Player");
    gameObject().SetLayer(physics::kPlayerLayer);
  } else {
    gameObject().SetTag("Remote");
    gameObject().SetLayer(physics::kRemoteLayer);
    vx_EventHandler::OnRemoteActorChange(&transform(), true, true);
  }
}

void vx_PlayerBody::OnDestroy() {
  if (!isLocal) vx_EventHandler::OnRemoteActorChange(&transform(), false, true);
}

engine::Transform* vx_PlayerBody::FlagPosition() const { return transform().Find(kFlagHolder); }

void vx_PlayerBody::TakeDamage(float amount) {
  if (health_ <= 0) return;
  health_ -= amount;
  if (health_ > 0 || !isLocal) return;
  health_ = 0;
  vx_GameManager::isAlive = false;
  vx_EventHandler::PlayerLocalDeathEvent();
}

void RegisterPlayerTemplates() {
  for (const char* name : {"Player1_Assault", "Player1_Recon", "Player1_Enginier"}) {
    engine::RegisterTemplate(name, [](engine::GameObject& root, const nlohmann::json&) {
      root.AddComponent<net::NetworkView>();
      // The body in the physics world: what flags, capture zones and other zones see enter.
      auto& body = root.AddComponent<physics::CharacterController>();
      body.SetHeight(kBodyHeight);
      body.SetCenter({0, kBodyHeight / 2, 0});
      root.AddComponent<vx_PlayerBody>();
      engine::GameObject& holder = engine::GameObject::Create(kFlagHolder);
      holder.transform().SetParent(&root.transform(), false);
      holder.transform().SetLocalPosition({0, 1.2f, -0.3f});
      // The combat and movement parts of the body join here.
    });
  }
}
