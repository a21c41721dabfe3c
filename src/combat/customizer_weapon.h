// A weapon model's customizer choice. On the local player's first-person weapon it reads the
// stored choice the first time the weapon is enabled, shows it and announces it ("SyncCustomizer")
// to every player, and again to each player who joins later. On a third-person copy the
// announcement puts the same choice on (vx_PlayerSync::SyncCustomizer).
#pragma once

#include <string>
#include <string_view>

#include "economy/customizer_attachments.h"
#include "economy/customizer_data.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace net {
class NetworkView;
struct Player;
}  // namespace net
class vx_Gun;

class vx_CustomizerWeapon : public engine::Behaviour {
 public:
  void Awake() override;
  void OnEnable() override;
  void OnDestroy() override;

  // The stored choice of WeaponName into AttachmentsIds (kept when the stored value is unreadable).
  void LoadAttachments();
  void ApplyAttachments();
  void ApplyAttachments(const AttachmentIds& customIds);
  // False, with nothing changed, when the line is not an id array.
  bool ApplyAttachments(std::string_view line);

  int WeaponID = 0;
  std::string WeaponName;
  bool ApplyOnStart = false;
  bool isFPWeapon = false;
  CustomizerAttachments Attachments;
  CustomizerCamoRender CamoRender;
  AttachmentIds AttachmentsIds{};
  bool isSync = false;
  engine::Handle<vx_Gun> Gun;
  engine::Handle<net::NetworkView> view;

 private:
  void Announce(bool toOthersOnly);
};
