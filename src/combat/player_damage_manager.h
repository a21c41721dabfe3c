// Health, damage and death of one player object. A hit is computed on the device that fired
// and becomes one buffered "SyncDamage" on the victim's view; every copy applies it to its own
// health. The victim's own copy decides the death: it counts it, starts the respawn and sends
// "SyncDeath" to the other copies; the device whose nickname matches the last attacker credits
// the kill, the score and the team score.
#pragma once

#include <string>
#include <vector>

#include "combat/damage_data.h"
#include "match/network_helper.h"
#include "platform/engine/audio.h"
#include "platform/engine/math.h"
#include "platform/net/network_view.h"

class vx_BodyPartManager;
class vx_DamageIndicator;

// Driven by the scene's dispatcher (OnUpdate: the hurt overlay, regeneration and its health
// broadcasts, on the owner copy). The local player's copy alone writes the match manager's
// m_view and isAlive: both as it is enabled, isAlive false again at its death (or when the
// player gives up). The owner copy takes the local game events while enabled:
// OnPickUp heals, OnRoundEnd turns damage off, OnDamage is a damage request, and a player who
// enters the room is sent the current health.
class vx_PlayerDamageManager : public vx_NetworkHelper {
 public:
  // RPCs on the player's networked object. The cause travels as its int (DamageCauseFromInt).
  static constexpr net::Rpc<float, std::string, std::int32_t, engine::Vector3, bool, std::int32_t, net::PlayerRef> kSyncDamage{
      "SyncDamage"};
  static constexpr net::Rpc<std::string, bool, std::int32_t, std::int32_t, engine::Vector3, net::PlayerRef> kSyncDeath{
      "SyncDeath"};
  static constexpr net::Rpc<float> kPickUpHealth{"PickUpHealth"};
  static constexpr net::Rpc<float> kRpcSyncHealth{"RpcSyncHealth"};

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnUpdate() override;

  void GetDamage(const DamageData& e);
  void GetFallDamage(float damage);
  void GetCarDamage(float damage);
  void SyncDamage(float damage, const std::string& killer, DamageCause cause, engine::Vector3 m_direction,
                  bool isHeatShot, int weaponID, net::PlayerRef m_sender);
  // The owner's word that this player died (remote copies only).
  void SyncDeath(const std::string& killer, bool isHeatShot, DamageCause cause, int weaponID,
                 engine::Vector3 m_direction, net::PlayerRef m_sender);
  void Die(const std::string& killer, bool isHeat, DamageCause cause, int gunID, engine::Vector3 hitPos,
           net::PlayerRef sender);
  void AddKill(bool m_heat, const std::string& m_weapon, int W_id);
  void AddDeath();
  void Suicide();
  // The local player gives the match up (he leaves after his third suicide): he no longer
  // counts as alive.
  void GiveUp();
  void DoRepetingDamage(int damage, float each, const DamageData* info);
  void CancelRepetingDamage();
  void PickUpHealth(float t_amount);
  void RpcSyncHealth(float _h, const net::MessageInfo& info);
  void OnPickUp(int amount);
  void OnRoundEnd();

  bool IsInvulnerable() const { return isInvulnerable_; }
  void SetInvulnerable(bool value) { isInvulnerable_ = value; }
  bool isProtectionEnable() const { return protecTime > 0; }

  // ---- settings
  bool DamageEnabled = true;
  float health = 100;
  float maxHealth = 100;
  float StartRegenerateIn = 4;
  float RegenerationSpeed = 3;
  int SpawnProtectedTime = 3;
  float DeathIconShowTime = 5;
  float ShakeTime = 0.07f;
  float ShakeAmount = 2.5f;
  // One is played at random on an ordinary hit; none when empty.
  std::vector<engine::AudioClip> HitsSound;
  // One is played at random on fall or fire damage.
  std::vector<engine::AudioClip> InjuredSounds;
  // The icon a team-mate's death leaves on the "deathicon" pool object.
  std::string DeathIcon = "death_icon";
  // The template of the camera that follows the owner's death (none when empty).
  std::string KillCameraTemplate;
  engine::Handle<vx_BodyPartManager> BodyManager;

  // ---- state
  bool dead = false;
  std::string m_LastShot;
  int protecTime = 3;
  float TimeToRegenerate = 4;
  bool HealthRegeneration = true;
  int m_RepetingDamage = 1;
  bool hasRepetingDamageInfo = false;
  DamageData RepetingDamageInfo;
  float damageAlphaValue = 0;
  float nextHealthSend = 0;
  bool isSuscribed = false;
  engine::Color CurColor = engine::Color::white();

  // ---- what the player's HUD and the copy show
  std::string HealthText;
  float HealthBarFill = 1;
  float HurtOverlayAlpha = 0;
  std::string SpawnCounterText;
  // Hit reactions this copy played ("Left Hit" / "Right Hit").
  std::vector<std::string> HitReactions;

 private:
  void UpdateUI();
  void Subscribe();
  void Unsubscribe();
  void PlayHurtSound(DamageCause cause);
  void ShowDeathIcon();
  void SpawnKillCamera(net::PlayerRef sender, DamageCause cause, const std::string& killer, int gunID);
  void OnProtectCount();
  void OnGetHit();
  void MakeDamageRepeting();
  bool RefusesDamage() const;
  engine::Vector3 FallDirection() const;
  void SendSyncDamage(float damage, const std::string& from, DamageCause cause, engine::Vector3 direction,
                      bool headshot, int gunId);
  engine::Routine DestroyThis();
  net::NetworkView* view() const { return view_.get(); }

  engine::Handle<net::NetworkView> view_;
  engine::Handle<vx_DamageIndicator> damageIndicator_;
  bool isInvulnerable_ = false;
};
