/*
 * Hides, returns and removes kits. On waking, the manager numbers the kits below it and registers
 * two RPCs, one that hides a kit by id and one that destroys a kit by name. A hidden kit waits in
 * two parallel lists, object and seconds left, until OnUpdate has counted its time down. SetUpKit
 * ties a kit to its manager and settles its kind.
 */
#include "combat/item_manager.h"

#include <algorithm>

#include "combat/ammo_kit.h"
#include "combat/medical_kit.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/net/network_view.h"

void vx_ItemManager::Awake() {
  for (vx_MedicalKit* kit : gameObject().GetComponentsInChildren<vx_MedicalKit>(true)) m_allmedkit.emplace_back(kit);
  for (vx_AmmoKit* kit : gameObject().GetComponentsInChildren<vx_AmmoKit>(true)) m_allammo.emplace_back(kit);
  for (const auto& kit : m_allmedkit) {
    kit->m_id = each_id++;
    store.push_back(kit);
  }
  // The numbering runs on across both kinds, so an id names one kit: after three health kits with
  // ids 0 to 2, ammunition starts at 3.
  for (const auto& kit : m_allammo) {
    kit->m_id = each_id++;
    storeAmmos.push_back(kit);
  }
  if (net::NetworkView* view = net::NetworkView::Get(*this)) {
    view->RegisterRpc(kDisableGO, *this, &vx_ItemManager::DisableGO);
    view->RegisterRpc(kDestroyGOSync, *this, &vx_ItemManager::DestroyGOSync);
  }
}

void vx_ItemManager::DisableNew(int id) {
  if (net::NetworkView* view = net::NetworkView::Get(*this)) view->RPC(kDisableGO, net::RpcTarget::AllBuffered, id);
}

void vx_ItemManager::DestroyGO(const std::string& name) {
  if (net::NetworkView* view = net::NetworkView::Get(*this)) view->RPC(kDestroyGOSync, net::RpcTarget::All, name);
}

void vx_ItemManager::Hide(engine::GameObject& kit, float returnIn) {
  engine::AudioSource::PlayClipAtPoint(PickSound, kit.transform().position(), 1.0f);
  m_Objects.emplace_back(&kit);
  m_info.push_back(returnIn);
  kit.SetActive(false);
}

void vx_ItemManager::DisableGO(int m_id, const net::MessageInfo& info) {
  // A take relayed 6 s ago with a 15 s respawn leaves 9 s. The zero floor stops a timestamp ahead
  // of the local reading from lengthening the wait.
  const float returnIn = TimeToRespawn - static_cast<float>(std::max(0.0, net::ServerTime() - info.timestamp));
  if (returnIn <= 0) return;  // taken long before this device joined: back already
  for (const auto& kit : store) {
    if (kit && kit->m_id == m_id) {
      Hide(kit->gameObject(), returnIn);
      return;
    }
  }
  for (const auto& kit : storeAmmos)
    if (kit && kit->m_id == m_id) Hide(kit->gameObject(), returnIn);
}

void vx_ItemManager::OnUpdate() {
  const float dt = engine::Time::deltaTime();
  // Entries leave both lists at the same index, so each timer stays with its kit.
  for (std::size_t i = 0; i < m_info.size();) {
    m_info[i] -= dt;
    if (m_info[i] > 0) {
      ++i;
      continue;
    }
    // The handle is empty if the kit was destroyed while hidden; its entry is still removed. The
    // index then stays put, because the next entry has moved into it.
    if (engine::GameObject* kit = m_Objects[i].get()) kit->SetActive(true);
    m_info.erase(m_info.begin() + static_cast<std::ptrdiff_t>(i));
    m_Objects.erase(m_Objects.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void vx_ItemManager::DestroyGOSync(const std::string& GOname) {
  if (engine::GameObject* kit = engine::GameObject::Find(GOname)) engine::Destroy(*kit);
}

bool SetUpKit(engine::Component& kit, engine::Handle<vx_ItemManager>& manager, int& typekit) {
  // A manager on the kit's root object marks a map kit; otherwise the manager is looked up by tag.
  if (auto* own = kit.transform().root().gameObject().GetComponent<vx_ItemManager>()) {
    manager = own;
    typekit = 1;
    return true;
  }
  engine::GameObject* holder = engine::GameObject::FindWithTag(vx_ItemManager::kTag);
  vx_ItemManager* found = holder ? holder->GetComponent<vx_ItemManager>() : nullptr;
  // After a false result the kit is being destroyed and manager and typekit are unset, so the
  // caller must stop its set-up.
  if (!found) {
    engine::Debug::Log("need to have a ItemManager in the scene");
    engine::Destroy(kit.gameObject());
    return false;
  }
  manager = found;
  kit.transform().SetParent(&found->transform());
  typekit = 2;
  // DestroyGOSync finds kits by this name, so devices must create called-in kits in the same order
  // for the names to match.
  kit.gameObject().SetName("Kit" + std::to_string(vx_ItemManager::CurrentCount.get()));
  vx_ItemManager::CurrentCount = vx_ItemManager::CurrentCount.get() + 1;
  return true;
}
