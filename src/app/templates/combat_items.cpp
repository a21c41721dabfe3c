/*
 * Builds the objects of combat other than the players: thrown projectiles and what they leave
 * behind, kits, weapon pick-ups, drops, ladders and trigger zones. Small builders put colliders
 * and behaviours on an object; they are registered as templates to be created by name during play,
 * and some are also called directly for objects the map places. AddCombatSceneObjects is the entry
 * for a scene: it makes sure the templates exist, then adds the networked managers and the map's
 * placements.
 */
#include "app/templates/combat_items.h"

#include <algorithm>

#include "app/templates/weapon_models.h"

#include "combat/ammo_kit.h"
#include "combat/blast.h"
#include "combat/damage_area.h"
#include "combat/death_zone.h"
#include "combat/gun_pick_up.h"
#include "combat/item_manager.h"
#include "combat/jump_platform.h"
#include "combat/kit_call_in.h"
#include "combat/ladder.h"
#include "combat/medical_kit.h"
#include "combat/projectile.h"
#include "combat/smoke_cloud.h"
#include "combat/weapon_mobile_switcher.h"
#include "match/game_data.h"
#include "platform/engine/game_object.h"
#include "platform/engine/resources.h"
#include "platform/engine/transform.h"
#include "platform/net/network_view.h"
#include "platform/physics/collider.h"
#include "platform/physics/layers.h"
#include "platform/physics/rigidbody.h"

namespace {

using namespace CombatTemplates;

constexpr engine::Vector3 kKitSize{0.8f, 0.8f, 0.8f};
constexpr float kPickUpRadius = 1.0f;
constexpr float kFireRadius = 2.5f;
constexpr int kFireDamage = 10;

// The child starts at the parent's origin with no offset; callers that need another place set it
// afterwards.
engine::GameObject& Child(engine::Transform& parent, const std::string& name) {
  engine::GameObject& child = engine::GameObject::Create(name);
  child.transform().SetParent(&parent, false);
  return child;
}

// A trigger reports overlaps without blocking movement, so players can walk into the volume. The
// behaviour that reacts to them is added by the caller.
void AddTriggerBox(engine::GameObject& object, engine::Vector3 size) {
  object.SetLayer(physics::kTriggerLayer);
  auto& box = object.AddComponent<physics::BoxCollider>();
  box.SetSize(size);
  box.SetTrigger(true);
}

void AddTriggerSphere(engine::GameObject& object, float radius) {
  object.SetLayer(physics::kTriggerLayer);
  auto& sphere = object.AddComponent<physics::SphereCollider>();
  sphere.SetRadius(radius);
  sphere.SetTrigger(true);
}

// A small physics body that flies, bounces and rolls.
void AddThrownBody(engine::GameObject& object, float radius) {
  object.SetLayer(physics::kProjectileLayer);
  object.AddComponent<physics::SphereCollider>().SetRadius(radius);
  auto& body = object.AddComponent<physics::Rigidbody>();
  body.SetMass(0.5f);
  body.SetAngularDrag(0.5f);
}

// The arguments are the whole difference between the throwables: fuse goes to TimeToExploit, onHit
// to OnHit, and explosion is the name of the template for the effect, which has to be registered
// too.
void BuildProjectile(engine::GameObject& root, ProjectileType type, bool onHit, int fuse, const char* explosion) {
  root.SetTag(vx_Projectile::kTag);
  AddThrownBody(root, 0.08f);
  auto& projectile = root.AddComponent<vx_Projectile>();
  projectile.m_Type = type;
  projectile.OnHit = onHit;
  projectile.TimeToExploit = fuse;
  projectile.explosion = explosion;
}

void BuildMedicalKit(engine::GameObject& root) {
  AddTriggerBox(root, kKitSize);
  root.AddComponent<vx_MedicalKit>();
}

void BuildAmmoKit(engine::GameObject& root) {
  AddTriggerBox(root, kKitSize);
  root.AddComponent<vx_AmmoKit>();
}

void BuildPickUp(engine::GameObject& root, int gunID) {
  AddTriggerSphere(root, kPickUpRadius);
  auto& pickUp = root.AddComponent<vx_GunPickUp>();
  pickUp.GunID = gunID;
  // Headless players have no aim to point at a weapon: standing on it is enough.
  pickUp.m_DetectMode = DetectMode::Trigger;
}

// A weapon's id is its index in AllWeapons, so reordering the catalogue changes which gun a
// pick-up gives. Weapons without a prefab name get no template, and without a catalogue none are
// registered.
void RegisterPickUps() {
  const vx_GameData* catalogue = vx_GameData::Instance();
  if (!catalogue) return;
  for (std::size_t id = 0; id < catalogue->AllWeapons.size(); ++id) {
    const std::string& name = catalogue->AllWeapons[id].PickUpPrefab;
    if (name.empty()) continue;
    const int gunID = static_cast<int>(id);
    // gunID is captured by value because the builder runs later, long after this loop has ended.
    engine::RegisterTemplate(name, [gunID](engine::GameObject& root, const nlohmann::json&) { BuildPickUp(root, gunID); });
  }
}

void AddKits(engine::Scene& scene, const std::vector<map::Kit>& kits) {
  engine::GameObject& holder = scene.CreateGameObject("ItemManager");
  holder.SetTag(vx_ItemManager::kTag);
  holder.AddComponent<net::NetworkView>().SetSceneViewId(CombatSceneIds::ItemManager);
  // Zeroed only when there are kits, so that the manager's own default does not take part in the
  // maximum: kits asking for 10 and 30 give 30. A map without kits keeps the default.
  auto& manager = holder.AddComponent<vx_ItemManager>();
  // The manager keeps one return time for all its kits: the longest the map asks for.
  if (!kits.empty()) manager.TimeToRespawn = 0;
  for (const map::Kit& kit : kits) manager.TimeToRespawn = std::max(manager.TimeToRespawn, kit.returnTime);
  for (const map::Kit& kit : kits) {
    // Any type other than "health" becomes an ammunition kit.
    const bool health = kit.type == "health";
    engine::GameObject& object = Child(holder.transform(), health ? "MapMedicalKit" : "MapAmmoKit");
    object.transform().SetPositionAndRotation(kit.pose.position, kit.pose.quaternion());
    health ? BuildMedicalKit(object) : BuildAmmoKit(object);
  }
}

// points holds bottom, middle and top in that order, in world coordinates. The bottom one is also
// the ladder's own position.
void AddLadder(engine::Scene& scene, const map::Ladder& placement) {
  engine::GameObject& object = scene.CreateGameObject(placement.name.empty() ? "Ladder" : placement.name);
  // The ladder's forward axis is the climb: from the bottom point up to the middle one.
  const engine::Vector3 climb = placement.points[1] - placement.points[0];
  // The climb is close to vertical, so world up would be a poor up hint. The horizontal way from
  // the top back to the bottom serves instead: with points (0,0,0), (0,3,0) and (0,3,1), forward
  // is (0,3,0) and the hint (0,0,-1), facing away from the ledge.
  const engine::Vector3 away = placement.points[0] - placement.points[2];
  object.transform().SetPositionAndRotation(placement.points[0],
                                            engine::Quaternion::LookRotation(climb, {away.x, 0, away.z}));
  auto& ladder = object.AddComponent<vx_Ladder>();
  static constexpr const char* kPointNames[] = {"Bottom", "Middle", "Top"};
  for (int i = 0; i < 3; ++i) {
    engine::GameObject& point = Child(object.transform(), kPointNames[i]);
    // Set in world space, since the parent is already turned to face along the climb and would
    // rotate a local offset.
    point.transform().SetPosition(placement.points[i]);
    ladder.Points[static_cast<std::size_t>(i)] = &point.transform();
  }
  const auto addTrigger = [&](const map::Zone& zone, const char* name) -> physics::Collider& {
    engine::GameObject& trigger = Child(object.transform(), name);
    trigger.transform().SetPositionAndRotation(zone.pose.position, zone.pose.quaternion());
    AddTriggerBox(trigger, zone.size);
    // AddTriggerBox has just added the collider, so the lookup finds it.
    return *trigger.GetComponent<physics::BoxCollider>();
  };
  // The child names are vx_Ladder's own constants, which keeps both sides in step if they are
  // renamed.
  ladder.BottomCollider = &addTrigger(placement.bottomTrigger, vx_Ladder::kBottomTriggerName);
  ladder.TopCollider = &addTrigger(placement.topTrigger, vx_Ladder::kTopTriggerName);
}

// Returns the object so that the caller can attach the behaviour that gives the zone its effect.
engine::GameObject& AddZone(engine::Scene& scene, const char* name, const map::Zone& zone) {
  engine::GameObject& object = scene.CreateGameObject(name);
  object.transform().SetPositionAndRotation(zone.pose.position, zone.pose.quaternion());
  AddTriggerBox(object, zone.size);
  return object;
}

}  // namespace

// Turns a grenade's catalogue name into a template name by removing the spaces: "Smoke Grenade"
// gives "SmokeGrenade". Renaming such a weapon therefore changes which template is looked up.
// Other weapon types give an empty string.
std::string ProjectileTemplateOf(const vx_GunInfo& weapon) {
  if (weapon.Type != GunType::Grenade) return {};
  std::string name = weapon.Name;
  std::erase(name, ' ');
  return name;
}

void RegisterCombatItemTemplates() {
  // One name stands for the whole set, so later calls do nothing. The pick-ups are covered by the
  // same test and thus reflect the catalogue as it was at the first full call.
  if (engine::HasTemplate(DropCaller)) return;
  // Adapts a builder that takes only the object to the template signature, ignoring the JSON
  // argument. The builder is copied into the stored function.
  const auto add = [](const char* name, auto build) {
    engine::RegisterTemplate(name, [build](engine::GameObject& root, const nlohmann::json&) { build(root); });
  };
  add(FragGrenade, [](engine::GameObject& root) { BuildProjectile(root, ProjectileType::Grenade, false, 3, Explosion); });
  add(SmokeGrenade, [](engine::GameObject& root) { BuildProjectile(root, ProjectileType::Smoke, false, 2, SmokeCloud); });
  // The only one of the three with OnHit set.
  add(Molotov, [](engine::GameObject& root) { BuildProjectile(root, ProjectileType::Molotov, true, 10, MolotovFire); });
  add(Explosion, [](engine::GameObject& root) { root.AddComponent<vx_Blast>(); });
  add(MolotovFire, [](engine::GameObject& root) {
    AddTriggerSphere(root, kFireRadius);
    auto& area = root.AddComponent<vx_DamageArea>();
    area.m_Type = AreaType::Repeting;
    area.Damage = kFireDamage;
    // Scheduled while the fire is being built, so each one removes itself after kFireLifetime with
    // no other owner to clean it up.
    engine::Destroy(root, kFireLifetime);
  });
  add(SmokeCloud, [](engine::GameObject& root) { root.AddComponent<vx_SmokeCloud>(); });
  // The same builders serve the kits placed by the map, so a change to them affects both.
  add(MedicalKit, BuildMedicalKit);
  add(AmmoKit, BuildAmmoKit);
  add(DropCaller, [](engine::GameObject& root) {
    AddThrownBody(root, 0.1f);
    root.AddComponent<vx_DropCaller>();
  });
  add(DropDelivery, [](engine::GameObject& root) {
    auto& delivery = root.AddComponent<vx_DropDelivery>();
    // The two children are empty transforms at the root's origin, handed to the delivery by
    // pointer.
    delivery.PackageHolder = &Child(root.transform(), "Package").transform();
    delivery.CircleTransform = &Child(root.transform(), "Circle").transform();
  });
  RegisterPickUps();
}

void AddCombatSceneObjects(engine::Scene& scene, const map::MapData& map) {
  RegisterCombatItemTemplates();
  // The bullets, decals, blood and death icons every weapon takes from.
  AddCombatPool();
  AddKits(scene, map.kits);

  engine::GameObject& pickUps = scene.CreateGameObject("PickGunManager");
  // The view id is a constant, so every device that builds this scene gives the object the same
  // one. It must stay unique among the scene's views.
  pickUps.AddComponent<net::NetworkView>().SetSceneViewId(CombatSceneIds::PickGunManager);
  pickUps.AddComponent<vx_PickGunManager>();

  engine::GameObject& drops = scene.CreateGameObject("DropDispacher");
  drops.AddComponent<net::NetworkView>().SetSceneViewId(CombatSceneIds::DropDispacher);
  auto& dispatcher = drops.AddComponent<vx_DropDispacher>();
  dispatcher.DropDeliveryPrefab = DropDelivery;
  // By the class's kit id: 0 health, 1 ammunition.
  dispatcher.AvailableDrops = {{"Health", MedicalKit}, {"Ammo", AmmoKit}};

  // The phone's weapon button on the HUD.
  scene.CreateGameObject("WeaponMobileSwitcher").AddComponent<vx_WeaponMobileSwitcher>();

  for (const map::Ladder& ladder : map.ladders) AddLadder(scene, ladder);
  // The force is set per pad, whereas death zones need nothing beyond their volume.
  for (const map::JumpPad& pad : map.jumpPads) AddZone(scene, "JumpPad", pad.zone).AddComponent<vx_JumpPlatform>().JumpForce = pad.force;
  for (const map::DeathZone& zone : map.deathZones) AddZone(scene, "DeathZone", zone.zone).AddComponent<vx_DeathZone>();
  for (const map::DamageArea& placement : map.damageAreas) {
    engine::GameObject& object = scene.CreateGameObject("DamageArea");
    object.transform().SetPosition(placement.position);
    AddTriggerSphere(object, placement.radius);
    auto& area = object.AddComponent<vx_DamageArea>();
    // The text has to match exactly; any other value, an empty one included, gives OneTime. Unlike
    // a Molotov's fire, these areas are given no lifetime here.
    area.m_Type = placement.type == "Repeting" ? AreaType::Repeting : AreaType::OneTime;
    area.Damage = placement.damage;
  }
}
