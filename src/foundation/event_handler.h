// The game's local event bus: one multicast event per kind of happening, so components can
// announce things to each other without holding references. A component subscribes with itself
// as the owner when enabled (`vx_EventHandler::OnRoundEnd->Subscribe(this, [this] { ... })`) and
// unsubscribes when disabled (`vx_EventHandler::OnRoundEnd->Unsubscribe(this)`); another
// component calls the raise operation (`vx_EventHandler::OnRoundEndEvent()`). Handlers run in
// subscription order; a raise with no subscriber does nothing; a handler may unsubscribe itself
// (or another) while being called without disturbing the rest of the raise.
//
// The events belong to the current device (several devices in one process have separate buses)
// and are never cleared by the bus: subscribers remove their own handlers. Nothing here crosses
// the network.
#pragma once

#include <string>

#include "platform/engine/device.h"
#include "platform/engine/event.h"
#include "platform/engine/math.h"

struct DamageData;
struct vx_OnPickUpInfo;
struct LocalKillInfo;
namespace engine {
class Transform;
}

class vx_EventHandler {
 public:
  template <class... Args>
  using Bus = engine::DeviceLocal<engine::Event<Args...>>;

  // (m_amount)
  static inline Bus<float> OnFall;
  // (kl killer, kd killed, hw how, m_team team, gid gun id, hs headshot flag)
  static inline Bus<const std::string&, const std::string&, const std::string&, const std::string&, int, int> OnKillFeed;
  // (Amount)
  static inline Bus<int> OnPickUp;
  // (m_position, type)
  static inline Bus<engine::Vector3, int> OnKitAir;
  // (bullets, Clips, projectiles)
  static inline Bus<int, int, int> OnKitAmmo;
  // (localKill)
  static inline Bus<const LocalKillInfo&> OnKill;
  static inline Bus<> OnRoundEnd;
  static inline Bus<> OnSmallImpact;
  // (e)
  static inline Bus<const DamageData&> OnDamage;
  static inline Bus<> OnLocalPlayerDeath;
  static inline Bus<> OnLocalPlayerSpawn;
  // (amount, duration, intense, aim)
  static inline Bus<float, float, float, bool> OnLocalPlayerShake;
  // (chrab, anti, bloom, ssao, motionb): chromatic aberration, anti-aliasing, bloom, ambient
  // occlusion, motion blur
  static inline Bus<bool, bool, bool, bool, bool> OnEffectChange;
  // (e)
  static inline Bus<const vx_OnPickUpInfo&> OnPickUpGun;
  // (GunID)
  static inline Bus<int> OnChangeWeapon;
  // (actor, spawning, isRealPlayer)
  static inline Bus<engine::Transform*, bool, bool> RemoteActorsChange;

  static void EventFall(float m_amount) { OnFall->Raise(m_amount); }
  static void KillEvent(const std::string& kl, const std::string& kd, const std::string& hw, const std::string& m_team,
                        int gid, int hs) {
    OnKillFeed->Raise(kl, kd, hw, m_team, gid, hs);
  }
  static void PickUpEvent(int Amount) { OnPickUp->Raise(Amount); }
  static void KitAirEvent(engine::Vector3 m_position, int type) { OnKitAir->Raise(m_position, type); }
  static void OnAmmo(int bullets, int Clips, int projectiles) { OnKitAmmo->Raise(bullets, Clips, projectiles); }
  static void OnKillEvent(const LocalKillInfo& localKill) { OnKill->Raise(localKill); }
  static void OnRoundEndEvent() { OnRoundEnd->Raise(); }
  static void OnSmallImpactEvent() { OnSmallImpact->Raise(); }
  static void eDamage(const DamageData& e) { OnDamage->Raise(e); }
  static void PlayerLocalDeathEvent() { OnLocalPlayerDeath->Raise(); }
  static void PlayerLocalSpawnEvent() { OnLocalPlayerSpawn->Raise(); }
  // The five-flag form announces a change of the screen effects.
  static void PlayerLocalSpawnEvent(bool chrab, bool anti, bool bloom, bool ssao, bool motionb) {
    SetEffectChange(chrab, anti, bloom, ssao, motionb);
  }
  static void PlayerLocalShakeEvent(float amount, float duration, float intense, bool aim) {
    OnLocalPlayerShake->Raise(amount, duration, intense, aim);
  }
  static void SetEffectChange(bool chrab, bool anti, bool bloom, bool ssao, bool motionb) {
    OnEffectChange->Raise(chrab, anti, bloom, ssao, motionb);
  }
  static void ePickUpGun(const vx_OnPickUpInfo& e) { OnPickUpGun->Raise(e); }
  static void ChangeWeaponEvent(int GunID) { OnChangeWeapon->Raise(GunID); }
  static void OnRemoteActorChange(engine::Transform* actor, bool spawning, bool isRealPlayer) {
    RemoteActorsChange->Raise(actor, spawning, isRealPlayer);
  }
};
