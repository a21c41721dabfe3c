#include "app/templates/player_combat.h"

#include "app/templates/weapon_models.h"
#include "combat/body_part.h"
#include "combat/damage_indicator.h"
#include "combat/gun_manager.h"
#include "combat/kill_camera.h"
#include "combat/player_damage_manager.h"
#include "combat/recoil.h"
#include "platform/engine/animator.h"
#include "platform/engine/audio.h"
#include "platform/engine/camera.h"
#include "platform/engine/resources.h"
#include "platform/net/view_directory.h"
#include "platform/physics/collider.h"
#include "platform/physics/layers.h"
#include "platform/physics/rigidbody.h"

namespace {

struct HitBoxShape {
  const char* name;
  engine::Vector3 position;  // local to the ragdoll root (the player's feet)
  engine::Vector3 size;
  float bonus;  // added to the weapon's damage
  bool head;
};

// A standing body about 1.8 m tall.
constexpr HitBoxShape kHitBoxes[] = {
    {"Head", {0, 1.65f, 0}, {0.25f, 0.28f, 0.25f}, 20, true},
    {"Spine", {0, 1.2f, 0}, {0.45f, 0.6f, 0.3f}, 4, false},
    {"Pelvis", {0, 0.85f, 0}, {0.4f, 0.2f, 0.28f}, 2, false},
    {"LeftArm", {-0.32f, 1.2f, 0}, {0.14f, 0.6f, 0.14f}, 1, false},
    {"RightArm", {0.32f, 1.2f, 0}, {0.14f, 0.6f, 0.14f}, 1, false},
    {"LeftLeg", {-0.12f, 0.4f, 0}, {0.18f, 0.8f, 0.18f}, 1, false},
    {"RightLeg", {0.12f, 0.4f, 0}, {0.18f, 0.8f, 0.18f}, 1, false},
};

// Engineers carry more armour plates, recon scouts less.
float MaxHealthOf(PlayerClass playerClass) {
  switch (playerClass) {
    case PlayerClass::Engineer: return 110;
    case PlayerClass::Recon: return 90;
    default: return 100;
  }
}

constexpr float kEyeHeight = 1.6f;

// The camera that follows the owner's death.
void RegisterKillCamera() {
  engine::RegisterTemplate(vx_KillCamera::kTemplateName, [](engine::GameObject& root, const nlohmann::json&) {
    root.AddComponent<engine::Camera>();
    root.AddComponent<vx_KillCamera>();
  });
}

// The first-person part: the camera holder (recoil) with the camera, under it the weapon
// manager with every weapon model and the throw point. Built inactive and woken once complete,
// so the manager finds all its weapons when it hands out the loadout.
void AddFirstPersonWeapons(engine::GameObject& playerRoot) {
  if (!engine::HasTemplate(WeaponTemplateName(0))) RegisterWeaponTemplates();
  engine::GameObject& holder = engine::GameObject::Create("CameraHolder");
  holder.SetActive(false);
  holder.transform().SetParent(&playerRoot.transform(), false);
  holder.transform().SetLocalPosition({0, kEyeHeight, 0});
  auto& recoil = holder.AddComponent<vx_Recoil>();
  engine::GameObject& eye = engine::GameObject::Create("PlayerCamera");
  eye.transform().SetParent(&holder.transform(), false);
  eye.AddComponent<engine::Camera>();
  engine::GameObject& weapons = engine::GameObject::Create("WeaponManager");
  weapons.transform().SetParent(&eye.transform(), false);
  auto& manager = weapons.AddComponent<vx_GunManager>();
  manager.HeadAnimator = &weapons.AddComponent<engine::Animator>();
  manager.ASource = &weapons.AddComponent<engine::AudioSource>();
  manager.SwitchFireAudioClip = {"switch_fire_mode", 0.2f};
  engine::GameObject& throwPoint = engine::GameObject::Create("TrowPoint");
  throwPoint.transform().SetParent(&weapons.transform(), false);
  throwPoint.transform().SetLocalPosition({0, -0.3f, 0.8f});
  manager.TrowPoint = &throwPoint.transform();
  AddWeaponModels(manager);
  recoil.GunManager = &manager;
  holder.SetActive(true);
}

}  // namespace

vx_PlayerDamageManager& AddPlayerCombat(engine::GameObject& playerRoot, PlayerClass playerClass) {
  engine::GameObject& ragdoll = engine::GameObject::Create("Ragdoll");
  ragdoll.transform().SetParent(&playerRoot.transform(), false);
  auto& body = ragdoll.AddComponent<vx_BodyPartManager>();
  for (const HitBoxShape& part : kHitBoxes) {
    engine::GameObject& box = engine::GameObject::Create(part.name);
    box.transform().SetParent(&ragdoll.transform(), false);
    box.transform().SetLocalPosition(part.position);
    box.SetTag(vx_BodyPartManager::HitBoxTag);
    box.SetLayer(physics::kBodyPartLayer);
    auto& collider = box.AddComponent<physics::BoxCollider>();
    collider.SetSize(part.size);
    auto& rigidbody = box.AddComponent<physics::Rigidbody>();
    rigidbody.SetKinematic(true);
    body.HitBoxs.push_back({part.name, &collider, part.bonus, part.head});
    body.mRigidBody.emplace_back(&rigidbody);
    if (std::string_view(part.name) == "RightArm") body.RightHand = &box.transform();
    if (std::string_view(part.name) == "Pelvis") body.PelvisBone = &box.transform();
  }
  playerRoot.AddComponent<vx_DamageIndicator>();
  auto& health = playerRoot.AddComponent<vx_PlayerDamageManager>();
  health.maxHealth = MaxHealthOf(playerClass);
  health.health = health.maxHealth;
  health.BodyManager = &body;
  health.HitsSound = {{"hit_flesh_1", 0.3f}, {"hit_flesh_2", 0.3f}, {"hit_flesh_3", 0.35f}};
  health.InjuredSounds = {{"injured_1", 0.6f}, {"injured_2", 0.7f}};
  if (!engine::HasTemplate(vx_KillCamera::kTemplateName)) RegisterKillCamera();
  health.KillCameraTemplate = vx_KillCamera::kTemplateName;
  // Another device's player never uses its first-person camera and weapons here (its start
  // switches them off), so its copy is built without them.
  if (!net::BuildingRemoteCopy()) AddFirstPersonWeapons(playerRoot);
  return health;
}
