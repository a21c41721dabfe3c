// The player's continuous state from the owner to every remote copy: the transform view's
// position and rotation blocks, then the PlayerSyncRecord, at the service's send rate. On a copy
// it applies the interpolated pose, the head target and the animation each frame, shows the
// owner's weapon, replays shots, grenades and weapon blocking, and applies the team-mate or
// enemy rule (friendly fire, name label, minimap marker).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "match/gun_info.h"
#include "combat/player_sync_record.h"
#include "foundation/driven_behaviour.h"
#include "match/match_types.h"
#include "platform/engine/object.h"
#include "platform/net/network_view.h"
#include "platform/net/transform_view.h"

class vx_NetworkGun;
class vx_PlayerAnimations;
class vx_PlayerDamageManager;
class vx_FirstPersonController;
class vx_GunManager;

class vx_PlayerSync : public vx_DrivenBehaviour, public net::Observed {
 public:
  // RPCs on the player's networked object.
  static constexpr net::Rpc<int, engine::Vector3> kFireSync{"FireSync"};
  static constexpr net::Rpc<float, engine::Vector3, engine::Quaternion, engine::Vector3> kFireGrenadeRpc{"FireGrenadeRpc"};
  static constexpr net::Rpc<bool> kSyncOffAmmoGrenade{"SyncOffAmmoGrenade"};
  static constexpr net::Rpc<bool> kRPCSetWBlocked{"RPCSetWBlocked"};
  static constexpr net::Rpc<int, std::string> kSyncCustomizer{"SyncCustomizer"};
  static constexpr net::Rpc<int> kSyncSkin{"SyncSkin"};

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnUpdate() override;
  void OnSerializeView(net::Stream& stream, const net::MessageInfo& info) override;

  // ---- the owner's side (called through vx_SyncWeapon)
  void IsFire(GunType type, engine::Vector3 hitPosition);
  void IsFireGrenade(float spread, engine::Vector3 position, engine::Quaternion rotation, engine::Vector3 angular);
  void SetActiveGrenade(bool active);
  void SetWeaponBlocked(bool blocked);

  // ---- handlers on the copies
  void FireSync(int type, engine::Vector3 hitPosition);
  void FireGrenadeRpc(float spread, engine::Vector3 position, engine::Quaternion rotation, engine::Vector3 angular);
  void SyncOffAmmoGrenade(bool active);
  void RPCSetWBlocked(bool blocked);
  void SyncCustomizer(int weaponId, const std::string& attachments, const net::MessageInfo& info);
  void SyncSkin(int skinId);

  void SlowLoop();
  // Unless guns are dropped on death, shows the current weapon model first; the models' parent.
  engine::Transform* NetGunsRoot();

  Team RemoteTeam() const { return remoteTeam_; }
  bool isFriend() const { return isFriend_; }
  vx_NetworkGun* CurrenGun() const { return currentGun_.get(); }
  // The current weapon model while it is shown (none while hidden, e.g. blocked).
  vx_NetworkGun* ShownGun() const;
  bool isOwner() const { return owner_; }
  // The weapon id the owner streams: the inventory's current weapon, −1 without one.
  int CurrentGunID() const;

  // ---- settings and state
  PlayerFPState FPState = PlayerFPState::Idle;
  engine::Handle<engine::Transform> HeatTarget;
  float SmoothingDelay = 8;
  std::vector<engine::Handle<vx_NetworkGun>> NetworkGuns;
  engine::Handle<engine::Transform> NetGunsParent;
  net::TransformViewSettings PositionModel;
  bool SyncPosition = true;
  bool SyncRotation = true;
  bool m_ReceivedNetworkUpdate = false;
  engine::Handle<vx_PlayerAnimations> m_PlayerAnimation;
  engine::Handle<vx_FirstPersonController> Controller;
  engine::Handle<vx_PlayerDamageManager> PDM;
  bool FrienlyFire = false;
  bool isWeaponBlocked = false;
  // The nickname label above the body and the minimap marker.
  bool DrawNameVisible = false;
  std::string DrawNameText;
  bool MiniMapVisible = true;
  bool MiniMapEnabled = true;
  PlayerSyncRecord Received;
  std::string RemotePlayerName;
  int SkinID = -1;
  // Debug lines of the estimated-position error on a copy: the last one's length.
  float EstimatedPositionError = 0;

 private:
  void ApplyTeamRule();
  void ShowCurrentGun();
  void IgnoreLocalPlayerCollisions();
  void OnPlayerEntered(const net::Player& player);
  bool InRoomCopy() const;
  net::NetworkView* view() const { return view_.get(); }

  engine::Handle<net::NetworkView> view_;
  engine::Handle<vx_NetworkGun> currentGun_;
  mutable engine::Handle<vx_GunManager> gunManager_;  // the local weapon manager, found on first use
  net::TransformView transformView_;
  Team remoteTeam_ = Team::None;
  bool isFriend_ = false;
  bool owner_ = false;
  bool ignoredLocalPlayer_ = false;
  // The weapon id the models were last set for by ShowCurrentGun (none: set them again).
  std::optional<int> gunsShownFor_;
};
