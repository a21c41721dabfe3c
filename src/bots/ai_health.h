// A bot's health. The master client's copy is the authority: it applies every hit, decides the
// death and credits the killer (a bot through the roster, a player through his own device),
// writes the kill feed line and hands the body to the roster for the respawn. Hits that a
// player's weapon lands on another device's copy travel to the master client; a bot's own
// shots are applied by the master client's copy of the bullet only.
#pragma once

#include <cstdint>
#include <string>

#include "combat/combat_links.h"
#include "combat/weapon_links.h"
#include "match/network_helper.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/net/rpc.h"

class vx_AIShooterAgent;
namespace engine {
class GameObject;
}

// One hit on a bot: the damage after the hit box's multiplier and where it came from.
struct AIHit {
  int damage = 0;
  std::string weapon;
  engine::Vector3 direction;
  // The shooter's network view: a bot's body, or the player object of a player.
  int viewID = 0;
  bool fromBot = false;
  Team team = Team::None;
  bool headShot = false;
  // The attacker's name where the hit carries it (fire); otherwise found from the view.
  std::string from;
};

class vx_AIHealth : public vx_NetworkHelper, public vx_BotHitReceiver, public vx_BotBurnReceiver {
 public:
  // RPCs on the bot's networked object.
  static constexpr net::Rpc<std::int32_t, std::string, engine::Vector3, std::int32_t, std::int32_t, bool> kRpcAIDamage{
      "RpcAIDamage"};
  static constexpr net::Rpc<> kRpcAIDie{"RpcAIDie"};
  static constexpr net::Rpc<std::string, std::string, bool> kRpcAIKilled{"RpcAIKilled"};

  void Awake() override;
  void OnEnable() override;

  bool isAlive() const override { return !dead; }
  Team BotTeam() const override;
  void DoDamage(int damage, const std::string& wn, engine::Vector3 direction, int viewID, bool fromBot,
                Team team) override;
  void DoRepetingDamage(int damage, float each, const DamageData& info) override;
  void CancelRepetingDamage() override;

  // A hit on this copy (from a hit box or straight from a weapon).
  void GetHit(const AIHit& hit);
  bool isProtected() const;

  // ---- network calls
  void RpcAIDamage(std::int32_t damage, const std::string& weapon, engine::Vector3 direction, std::int32_t viewID,
                   std::int32_t team, bool headShot, const net::MessageInfo& info);
  void RpcAIDie();
  void RpcAIKilled(const std::string& botName, const std::string& weapon, bool headShot);

  float Health = 100;
  float MaxHealth = 100;
  float SpawnProtectedTime = 3;
  bool dead = false;
  // The object holding the hit boxes: switched off with the death so shots pass the body.
  engine::Handle<engine::GameObject> HitBoxes;

 private:
  vx_AIShooterAgent* Agent() const;
  // Applies the hit on the master client; `shooter` is the player whose weapon landed it.
  void Apply(const AIHit& hit, const net::Player* shooter);
  void Die(const AIHit& hit, const net::Player* shooter);
  void MarkDead();
  // The local player killed this bot: the kill credit every victim gets (kill_credit.h).
  void CreditLocalKill(const std::string& botName, const std::string& weapon, bool headShot);
  bool isFriendlyHit(const AIHit& hit) const;

  float protectedUntil_ = 0;
  AIHit burn_;
};
