// A thrown grenade: a spinning physics object that detonates when its fuse has counted down
// (whole seconds) or, for impact-fused types, on its first collision. It then creates its
// explosion object: a blast, a burning damage area or a smoke cloud. Only the thrower's copy
// deals damage; replay copies (isNetwork) only show the effect.
#pragma once

#include <string>

#include "combat/bullet_data.h"
#include "combat/weapon_links.h"
#include "platform/engine/component.h"
#include "platform/engine/math.h"

enum class ProjectileType : int { Grenade = 0, Molotov = 1, Smoke = 2 };

class vx_Projectile : public engine::Behaviour, public vx_ThrownProjectile {
 public:
  static constexpr const char* kTag = "Projectile";

  void SetUp(const BulletData& s) override;
  void AISetUp(int viewID, Team team, const std::string& botName);
  void FixedUpdate() override;
  void OnCollisionEnter(const physics::Collision& collision) override;

  int ID() const { return id_; }
  const std::string& mName() const { return name_; }
  bool AIFrom() const { return aiFrom_; }
  int AIViewID() const { return aiViewId_; }

  ProjectileType m_Type = ProjectileType::Grenade;
  bool OnHit = false;
  int TimeToExploit = 10;
  bool isNetwork = false;
  float speed = 75;
  engine::Vector3 velocity;
  engine::Vector3 direction;
  float impactForce = 0;
  Team AITeam = Team::All;
  std::string BotName;
  // Template of the explosion object.
  std::string explosion;
  float damage = 0;

 private:
  void Counter();
  void Detonate(engine::Vector3 position, engine::Quaternion rotation);

  int id_ = 0;
  std::string name_;
  bool aiFrom_ = false;
  int aiViewId_ = 0;
  bool detonated_ = false;
};
