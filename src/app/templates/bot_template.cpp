/*
 * Registers two templates that run the same builder and differ only in the weapon id they pass,
 * and fills a match scene with what bots need around them. The builder assembles a body from
 * components on the root and from child objects, then links them by pointer: hit boxes to the
 * health, the brain to the aim target, the weapon to its fire point. The scene part runs
 * separately, once per call, and does not create bodies itself.
 */
#include "app/templates/bot_template.h"

#include <string>

#include "bots/ai_animation.h"
#include "bots/ai_health.h"
#include "bots/ai_hit_box.h"
#include "bots/ai_mananger.h"
#include "bots/ai_name_tag.h"
#include "bots/ai_shooter_agent.h"
#include "bots/ai_weapon.h"
#include "bots/cover_point_manager.h"
#include "match/properties_keys.h"
#include "platform/engine/animator.h"
#include "platform/engine/audio.h"
#include "platform/engine/resources.h"
#include "platform/engine/transform.h"
#include "platform/nav/nav_mesh_agent.h"
#include "platform/net/network_view.h"
#include "platform/physics/collider.h"
#include "platform/physics/layers.h"
#include "platform/physics/rigidbody.h"

namespace {

constexpr const char* kAITag = "AI";
constexpr float kWalkSpeed = 4.0f;
// The catalogue weapons the two teams carry (M4A1 and AK-47).
constexpr int kDeltaGun = 0;
constexpr int kReconGun = 1;

struct BotHitBoxShape {
  const char* name;
  engine::Vector3 position;
  engine::Vector3 size;
  bool head;
};

// Positions are centres above the feet. With sizes as full extents the boxes stack without
// overlap: legs 0 to 0.9, chest 0.9 to 1.5, head 1.51 to 1.79, just inside the agent's height of
// 1.8. Change one and check its neighbours.
constexpr BotHitBoxShape kBotHitBoxes[] = {
    {"Head", {0, 1.65f, 0}, {0.26f, 0.28f, 0.26f}, true},
    {"Chest", {0, 1.2f, 0}, {0.5f, 0.6f, 0.32f}, false},
    {"Legs", {0, 0.45f, 0}, {0.4f, 0.9f, 0.28f}, false},
};

// Parents without keeping the world pose, so localPosition is read in the parent's space.
engine::GameObject& Child(engine::GameObject& parent, const char* name, engine::Vector3 localPosition) {
  engine::GameObject& child = engine::GameObject::Create(name);
  child.transform().SetParent(&parent.transform(), false);
  child.transform().SetLocalPosition(localPosition);
  return child;
}

void BuildBot(engine::GameObject& root, int gunID) {
  root.SetTag(kAITag);
  root.SetLayer(physics::kAILayer);
  root.AddComponent<net::NetworkView>();
  auto& agent = root.AddComponent<nav::NavMeshAgent>();
  agent.SetSpeed(kWalkSpeed);
  agent.SetRadius(0.4f);
  agent.SetHeight(1.8f);
  agent.angularSpeed = 360.0f;
  root.AddComponent<engine::Animator>();
  root.AddComponent<engine::AudioSource>();
  auto& animation = root.AddComponent<vx_AIAnimation>();
  animation.FootStepClips = {{"footstep_concrete_1", 0.3f}, {"footstep_concrete_2", 0.3f}, {"footstep_concrete_3", 0.3f}};
  auto& health = root.AddComponent<vx_AIHealth>();

  // The holder sits at the root's origin, so the offsets in kBotHitBoxes count from the feet.
  engine::GameObject& boxes = Child(root, "HitBoxes", engine::Vector3::zero());
  health.HitBoxes = &boxes;
  for (const BotHitBoxShape& part : kBotHitBoxes) {
    engine::GameObject& box = Child(boxes, part.name, part.position);
    box.SetTag(kAITag);
    box.SetLayer(physics::kAILayer);
    box.AddComponent<physics::BoxCollider>().SetSize(part.size);
    // Kinematic, so the box follows the body's transform instead of falling or being pushed by the
    // physics.
    box.AddComponent<physics::Rigidbody>().SetKinematic(true);
    auto& hitBox = box.AddComponent<vx_AIHitBox>();
    // Every box points to the one health component of its own body, which therefore has to be
    // added before this loop.
    hitBox.AI = &health;
    hitBox.isHead = part.head;
  }

  engine::GameObject& aim = Child(root, "AimTarget", {0, 1.3f, 0});
  engine::GameObject& weaponObject = Child(root, "Weapon", {0.2f, 1.4f, 0.2f});
  auto& weapon = weaponObject.AddComponent<vx_AIWeapon>();
  weapon.GunID = gunID;
  // Offsets add up through the parents: 0.2 for the weapon and 0.55 here put the muzzle at (0.2,
  // 1.4, 0.75) in the root's space.
  weapon.FirePoint = &Child(weaponObject, "FirePoint", {0, 0, 0.55f}).transform();
  Child(root, "NameTag", {0, 2.1f, 0}).AddComponent<vx_AINameTag>();

  auto& brain = root.AddComponent<vx_AIShooterAgent>();
  brain.AimTarget = &aim.transform();
}

}  // namespace

void RegisterBotTemplates() {
  engine::RegisterTemplate("BotTeam1", [](engine::GameObject& root, const nlohmann::json&) { BuildBot(root, kDeltaGun); });
  engine::RegisterTemplate("BotTeam2", [](engine::GameObject& root, const nlohmann::json&) { BuildBot(root, kReconGun); });
}

// The room is tested first, so its properties are read only while in one. The cover points are
// created either way, and a map without any still gets the empty holder with its manager.
void AddBotComponents(engine::Scene& scene, engine::GameObject& matchObject, const map::MapData& map) {
  // A room without bots has no roster: the match rules then skip every bot test.
  if (net::InRoom() && net::RoomProperties().Get(PropertiesKeys::WithBots).AsBool()) matchObject.AddComponent<vx_AIMananger>();
  engine::GameObject& covers = scene.CreateGameObject("CoverPoints");
  int index = 0;
  for (const map::CoverPoint& point : map.coverPoints) {
    engine::GameObject& cover = scene.CreateGameObject("CoverPoint " + std::to_string(index++));
    cover.transform().SetParent(&covers.transform(), false);
    // A world position, set after parenting, so the map's coordinates hold wherever the holder
    // stands.
    cover.transform().SetPosition(point.position);
    cover.AddComponent<vx_CoverPoint>();
  }
  // Added after the loop, when all the points are already children of the holder.
  covers.AddComponent<vx_CoverPointManager>();
}
