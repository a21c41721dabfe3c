#include "match/flag_base.h"

#include "match/find_interface.h"
#include "match/player_links.h"
#include "platform/net/network_view.h"
#include "platform/physics/collider.h"

void vx_FlagBase::Awake() {
  if (net::NetworkView* view = net::NetworkView::Get(*this)) view->RegisterRpc(kOnPickup, *this, &vx_FlagBase::RpcOnPickup);
}

void vx_FlagBase::OnTriggerEnter(physics::Collider& other) { Touch(other.gameObject()); }

void vx_FlagBase::Touch(engine::GameObject& toucherObject) {
  // A touch is decided by the client that runs the touching body: the local player's own body
  // (the only one tagged "Player") on his device, a bot body on the master client, which runs
  // the bots. A vehicle touches as its driver when the local player drives it.
  vx_FlagCarrier* toucher = GetInterfaceInParent<vx_FlagCarrier>(toucherObject);
  if (!toucher && toucherObject.CompareTag("Vehicle"))
    if (const auto* vehicle = GetInterfaceInParent<vx_VehicleDriverLink>(toucherObject))
      if (engine::GameObject* driver = vehicle->LocalDriverObject()) toucher = GetInterface<vx_FlagCarrier>(*driver);
  if (!toucher) return;
  auto* body = dynamic_cast<engine::Component*>(toucher);
  if (!body || !isOwnToucher(*body) || !CanBePickedUpBy(*toucher)) return;
  const net::NetworkView* touching = net::NetworkView::Get(*body);
  const net::Player* local = net::Client().localPlayer();
  net::NetworkView* view = net::NetworkView::Get(*this);
  if (!touching || !local || !view) return;
  view->RPC(kOnPickup, net::RpcTarget::AllBuffered, net::PlayerRef{local->actorNumber}, touching->viewId());
}

bool vx_FlagBase::isOwnToucher(const engine::Component& body) {
  if (body.CompareTag(kPlayerTag)) return true;
  if (!body.CompareTag(kBotTag) || !net::Client().isMasterClient()) return false;
  const vx_HealthSource* health = GetInterfaceInParent<vx_HealthSource>(body.gameObject());
  return !health || health->health() > 0;
}

void vx_FlagBase::RpcOnPickup(net::PlayerRef player, std::int32_t viewId) {
  net::NetworkView* touching = net::NetworkView::Find(viewId);
  if (!touching) return;
  vx_FlagCarrier* carrier = GetInterfaceInParent<vx_FlagCarrier>(touching->gameObject());
  if (!carrier || !CanBePickedUpBy(*carrier) || isCarriedBy(*carrier)) return;
  OnPickup(*carrier);
  if (player.actorNumber == net::Client().localActorNumber()) OnLocalPickup(*carrier);
}
