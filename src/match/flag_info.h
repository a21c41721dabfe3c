// A capture-the-flag flag: owned (defended) by a team, taken by the other team, dropped where
// its carrier dies, returned home by a timer or by a defender's touch, captured in the
// enemy's zone. Drops and returns are decided by the master client, pick-ups and captures by
// the client that runs the touching body (the player's own; the master client for a bot); all
// travel as stored calls so late joiners see the flags where they are.
#pragma once

#include "match/flag_base.h"
#include "match/match_types.h"
#include "platform/engine/device.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/net/rpc.h"

class vx_FlagInfo : public vx_FlagBase {
 public:
  // RPCs of the flag's networked identity (all buffered).
  static constexpr net::Rpc<engine::Vector3> kOnDrop{"OnDrop"};
  static constexpr net::Rpc<> kOnReturn{"OnReturn"};
  static constexpr net::Rpc<net::PlayerRef> kOnCapture{"OnCapture"};

  // BlueFlag is the flag owned by Recon; RedFlag the other one.
  static inline engine::DeviceLocal<engine::Handle<vx_FlagInfo>> RedFlag;
  static inline engine::DeviceLocal<engine::Handle<vx_FlagInfo>> BlueFlag;
  // The flag `team` has to capture: Recon's for Delta, the other one for any other team.
  static vx_FlagInfo* GetFlag(::Team team);
  static ::Team GetOtherTeam(::Team team);

  void Awake() override;
  void OnLateUpdate() override;

  bool CanBePickedUpBy(const vx_FlagCarrier& player) const override;
  void OnPickup(vx_FlagCarrier& player) override;

  bool IsHome() const;
  void DropFlag();
  void ReturnFlag();
  void CaptureFlag();
  void HandleFlagCapture();
  vx_FlagCarrier* CarryingPlayer() const;

  ::Team Team = ::Team::Delta;
  float ReturnTime = 10.0f;
  float m_ReturnTimer = -1.0f;
  engine::Vector3 m_HomePosition;
  engine::Color IconColor = engine::Color::white();
  engine::Vector2 IconSize{7, 7};
  // The point the screen marker follows (the flag itself when unset).
  engine::Handle<engine::Transform> IconTarget;

  // The screen marker as drawn this frame: visible while a rendering camera has the target in
  // front of it; position in pixels from the bottom-left corner.
  struct Marker {
    bool visible = false;
    engine::Vector2 position;
    engine::Vector2 size;
    engine::Color color;
  };
  Marker ScreenMarker;

 protected:
  void OnLocalPickup(vx_FlagCarrier& player) override;
  bool isCarriedBy(const vx_FlagCarrier& player) const override;

 private:
  // Whether `player` is the local player's own body (not a bot this client runs).
  static bool isLocalPlayer(const vx_FlagCarrier& player);
  // A bot run by this client brought the flag home: the notice and its team's point.
  void CaptureByBot(vx_FlagCarrier& bot);
  void OnDrop(engine::Vector3 position);
  void OnReturn();
  void OnCapture(net::PlayerRef player);
  void DrawMarker();

  engine::Handle<engine::Component> m_CarryingPlayer;
};
