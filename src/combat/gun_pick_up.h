// Weapons lying on the ground. The scene's vx_PickGunManager creates them on every device when
// a player drops one ("TrowGunRPC") and hands one to the player who takes it ("PickUp"); a
// vx_GunPickUp is collectable 2 s after it appears, by standing in its trigger (Trigger mode)
// or by also looking at it through the camera's vx_CameraRay (Raycast mode), and goes after
// DestroyIn seconds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "match/gun_info.h"
#include "combat/weapon_links.h"
#include "foundation/driven_behaviour.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/net/room_types.h"
#include "platform/engine/routine.h"
#include "platform/net/rpc.h"

namespace net {
class NetworkView;
}  // namespace net
class vx_PickGunManager;
class vx_CombatHud;

enum class DetectMode : int { Raycast = 0, Trigger = 1 };

struct GunPickUpInfo {
  int Clips = 0;
  int Bullets = 0;
};

class vx_GunPickUp : public vx_DrivenBehaviour {
 public:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  void OnUpdate() override;
  void OnTriggerEnter(physics::Collider& other) override;
  void OnTriggerExit(physics::Collider& other) override;

  void Pickup();
  void FocusThis(bool focus);

  int GunID = 0;
  DetectMode m_DetectMode = DetectMode::Raycast;
  bool PickupOnCollide = true;
  bool SentPickup = false;
  bool AutoDestroy = true;
  float DestroyIn = 15;
  bool Into = false;
  engine::Handle<vx_PickGunManager> PUM;
  GunPickUpInfo Info;
  vx_GunInfo CacheGun;
  bool Equiped = false;
  bool isFocus = false;
  engine::Handle<net::NetworkView> localPlayerIn;
  std::uint8_t uniqueLocal = 0;

 private:
  engine::Routine Life();
  void Leave();
};

class vx_PickGunManager : public engine::Behaviour, public vx_GunThrower {
 public:
  // RPCs on the manager's networked object.
  static constexpr net::Rpc<int, engine::Vector3, std::string, std::vector<int>, bool> kTrowGunRPC{"TrowGunRPC"};
  static constexpr net::Rpc<std::string, int, std::vector<int>> kPickUp{"PickUp"};

  static constexpr float kNotCollectableFor = 2.0f;

  void Awake() override;

  void TrownGun(int id, engine::Vector3 point, const std::vector<int>& info, bool AutoDestroy);
  // The weapon inventory's drop: info = {clips, bullets}.
  void TrownGun(int gunID, engine::Vector3 position, ThrownAmmo ammo, bool autoDestroy) override {
    TrownGun(gunID, position, std::vector<int>{ammo.reserve, ammo.magazine}, autoDestroy);
  }
  void SendPickUp(const std::string& n, int id, const GunPickUpInfo& gp);
  void TrowGunRPC(int id, engine::Vector3 point, const std::string& prefix, const std::vector<int>& info,
                  bool AutoDestroy);
  void PickUp(const std::string& mName, int id, const std::vector<int>& info, const net::MessageInfo& message);

  vx_GunPickUp* LastTrigger() const { return lastTrigger_.get(); }
  void SetLastTrigger(vx_GunPickUp* pickUp) { lastTrigger_ = pickUp; }

  float ForceImpulse = 350;

 private:
  engine::Handle<vx_GunPickUp> lastTrigger_;
};

class vx_CameraRay : public engine::Behaviour {
 public:
  void Update() override;
  void SetActiver(bool add, std::uint8_t id);
  bool Checking() const { return checking_; }

  int CheckFrameRate = 5;
  float DistanceCheck = 2;
  std::uint32_t DetectLayers = 0xFFFFFFFFu;
  engine::Handle<vx_GunPickUp> gunPickup;
  std::vector<std::uint8_t> activers;

 private:
  void Check();
  bool checking_ = false;
  int frames_ = 0;
};
