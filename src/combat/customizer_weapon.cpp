/*
 * Puts a set of attachment ids on a weapon model and shares the owner's set. Awake finds the
 * network view that OnEnable needs to tell the owner's weapon from a copy. The ApplyAttachments
 * overloads lead to one step that reads AttachmentsIds, so the ids must be stored before it runs.
 */
#include "combat/customizer_weapon.h"

#include "combat/gun.h"
#include "combat/player_sync.h"
#include "match/room_callbacks.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/net/network_view.h"

void vx_CustomizerWeapon::Awake() {
  // The view may sit on a parent, so the search climbs from the weapon and stops at the nearest
  // one. If there is none, view stays null and Announce sends nothing.
  for (engine::Transform* at = &transform(); at; at = at->parent()) {
    if (net::NetworkView* found = net::NetworkView::Get(at->gameObject())) {
      view = found;
      break;
    }
  }
  if (!isFPWeapon && ApplyOnStart) ApplyAttachments();
}

void vx_CustomizerWeapon::OnEnable() {
  // isSync limits this to the first enable, so later ones neither reload nor subscribe again.
  if (!isFPWeapon || isSync) return;
  // Another player's copy carries first-person weapons too; only the owner's show a choice.
  if (view && !view->isMine()) return;
  LoadAttachments();
  ApplyAttachments();
  // Must come before Announce, which prefers the gun's id to WeaponID.
  Gun = GetComponent<vx_Gun>();
  isSync = true;
  Announce(false);
  vx_RoomCallbacks::PlayerEnteredRoom->Subscribe(this, [this](const net::Player&) { Announce(true); });
}

void vx_CustomizerWeapon::OnDestroy() { vx_RoomCallbacks::PlayerEnteredRoom->Unsubscribe(this); }

void vx_CustomizerWeapon::Announce(bool toOthersOnly) {
  net::NetworkView* networked = view.get();
  if (!networked) return;
  const int gunId = Gun ? Gun->GunID : WeaponID;
  networked->RPC(vx_PlayerSync::kSyncCustomizer, toOthersOnly ? net::RpcTarget::Others : net::RpcTarget::All, gunId,
                 vx_CustomizerData::CompileArray(AttachmentsIds));
}

void vx_CustomizerWeapon::LoadAttachments() {
  if (std::optional<AttachmentIds> stored = vx_CustomizerData::LoadAttachmentsForWeapon(WeaponName))
    AttachmentsIds = *stored;
}

void vx_CustomizerWeapon::ApplyAttachments() {
  Attachments.Apply(AttachmentsIds);
  CamoRender.ApplyCamo(WeaponName, AttachmentsIds[static_cast<int>(vx_AttachType::Camo)]);
}

void vx_CustomizerWeapon::ApplyAttachments(const AttachmentIds& customIds) {
  AttachmentsIds = customIds;
  ApplyAttachments();
}

bool vx_CustomizerWeapon::ApplyAttachments(std::string_view line) {
  std::optional<AttachmentIds> ids = vx_CustomizerData::DecompileLine(line);
  // The line is decoded in full before anything is stored, so a bad one leaves the current ids
  // alone.
  if (!ids) return false;
  ApplyAttachments(*ids);
  return true;
}
