/*
 * Runs the owner's skin through load, wear and announce, once per soldier; ApplySkin does the
 * wearing for whatever id it is given.
 */
#include "combat/custom_skin.h"

#include "combat/player_sync.h"
#include "economy/class_manager.h"
#include "economy/skin_data.h"
#include "match/room_callbacks.h"
#include "platform/engine/log.h"
#include "platform/net/network_view.h"

void CustomSkin::Start() {
  net::NetworkView* view = net::NetworkView::Get(*this);
  if (isSync || !view || !view->isMine()) return;
  // An unreadable store ends the start here, so no skin is worn or announced and joining players
  // are not listened for.
  if (!Load()) return;
  Skin(skinID);
  Announce();
  isSync = true;
  vx_RoomCallbacks::PlayerEnteredRoom->Subscribe(this, [this](const net::Player&) { Announce(); });
}

void CustomSkin::OnDestroy() { vx_RoomCallbacks::PlayerEnteredRoom->Unsubscribe(this); }

bool CustomSkin::Load() {
  const auto skins = SkinData::LoadSkin();
  if (!skins) return false;
  // The class value is the index, so the stored skins must follow the order of PlayerClass.
  skinID = (*skins)[static_cast<size_t>(vx_ClassManager::Instance().m_Class)];
  engine::Debug::Log(std::to_string(skinID) + " skin id");
  return true;
}

void CustomSkin::Skin(int id) { ApplySkin(id); }

void CustomSkin::ApplySkin(int id) {
  const SkinData* data = SkinData::Instance();
  const SkinInfo* skin = data ? data->GetSkin(id) : nullptr;
  // An unknown id keeps the skin worn so far.
  if (!skin) return;
  AppliedSkin = id;
  AppliedMaterial = skin->Camo;
}

void CustomSkin::Announce() {
  if (net::NetworkView* view = net::NetworkView::Get(*this)) view->RPC(vx_PlayerSync::kSyncSkin, net::RpcTarget::Others, skinID);
}
