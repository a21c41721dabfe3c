// An explosion: on the thrower's device it damages the players, bots and vehicles in its radius
// (linear fall-off, team rules of blast_rules.h) and shakes the local player's camera; on every
// device it shows and disappears after DisappearIn seconds.
#pragma once

#include <string>
#include <vector>

#include "match/network_helper.h"

enum class ExplosionType : int { Normal = 0, Shake = 1 };

class vx_PlayerDamageManager;
struct BlastSource;

class vx_Blast : public vx_NetworkHelper {
 public:
  void Start() override;

  void AISetUp(int viewID, Team team, const std::string& botName);
  void DoDamage();
  void ApplyShake();
  // The damage to a player's object (null for a bot or a vehicle): the team rule, then the fall-off.
  int CalculatePlayerDamage(const engine::Transform& target, const net::Player* player);
  // The room's players the blast reaches, by the team rules.
  std::vector<const net::Player*> GetPlayersInRange();
  bool isMyInRange() const;

  int WeaponID() const { return weaponId_; }
  void SetWeaponID(int id) { weaponId_ = id; }
  bool isNetwork() const { return isNetwork_; }
  void SetNetwork(bool network) { isNetwork_ = network; }

  ExplosionType m_Type = ExplosionType::Normal;
  float explosionDamage = 50;
  float explosionRadius = 50;
  float DisappearIn = 3;
  bool isFromBot = false;
  int AIViewID = 0;
  std::string BotName;
  Team AITeam = Team::All;

 private:
  BlastSource Source();
  void DamageBotsAndVehicles();

  int weaponId_ = 0;
  bool isNetwork_ = false;
};

// The damage manager of a player's body in the scene (own or remote copy), or null.
vx_PlayerDamageManager* FindPlayerBody(const net::Player& player);
