/*
 * Gives a player root its movement, look, state sync and remote body, then files the parts in the
 * player settings by whether they serve the local or the remote copy. AddPlayerMovement looks up
 * the camera chain by name, so the combat parts must already be in place; a missing link becomes
 * null and the later steps branch on it. Tuning numbers pass through Section and Read, which keep
 * a component's own default wherever the data has no usable value. AddRemoteBody builds the
 * third-person weapons and hands the sync component its pointers to them.
 */
#include "app/templates/player_movement.h"

#include "app/templates/weapon_attachments.h"

#include <string>

#include "app/templates/combat_items.h"
#include "app/templates/weapon_models.h"
#include "combat/custom_skin.h"
#include "combat/first_person_controller.h"
#include "combat/gun.h"
#include "combat/gun_bob.h"
#include "combat/gun_manager.h"
#include "combat/gun_pick_up.h"
#include "combat/kit_call_in.h"
#include "combat/mouse_controller.h"
#include "combat/network_gun.h"
#include "combat/player_animations.h"
#include "combat/player_settings.h"
#include "combat/player_sync.h"
#include "combat/sync_weapon.h"
#include "match/game_data.h"
#include "platform/engine/animator.h"
#include "platform/engine/resources.h"
#include "platform/engine/transform.h"
#include "platform/net/view_directory.h"
#include "platform/physics/layers.h"

namespace {

// Matches the centre of the Head hit box in the combat parts, also 1.65 above the feet.
constexpr float kHeadHeight = 1.65f;

// Writes `value` only if the key holds a number, so a null section, a missing key or a string
// leaves the default the component was built with. Whole numbers are accepted for float fields: 5
// is read as 5.0.
template <class T>
void Read(const nlohmann::json* section, const char* key, T& value) {
  if (!section || !section->is_object()) return;
  if (auto it = section->find(key); it != section->end() && it->is_number()) value = it->get<T>();
}

// The result points into `data` and is valid only as long as that document. The section's own type
// is not checked here, since Read ignores anything that is not an object.
const nlohmann::json* Section(const nlohmann::json* data, const char* name) {
  if (!data || !data->is_object()) return nullptr;
  auto it = data->find(name);
  return it != data->end() ? &*it : nullptr;
}

// Reuses a child that already has this name and leaves it where it is; `localPosition` applies
// only to one created here.
engine::GameObject& Child(engine::Transform& parent, const std::string& name, engine::Vector3 localPosition) {
  if (engine::Transform* found = parent.Find(name)) return found->gameObject();
  engine::GameObject& child = engine::GameObject::Create(name);
  child.transform().SetParent(&parent, false);
  child.transform().SetLocalPosition(localPosition);
  return child;
}

// Draws on two separate sections, "controller" and "fall". Data with nothing but a
// SafeFallDistance under "fall" changes that one value and leaves the speeds alone.
void ConfigureController(vx_FirstPersonController& controller, const nlohmann::json* data) {
  const nlohmann::json* values = Section(data, "controller");
  Read(values, "WalkSpeed", controller.WalkSpeed);
  Read(values, "m_RunSpeed", controller.m_RunSpeed);
  Read(values, "m_CrouchSpeed", controller.m_CrouchSpeed);
  Read(values, "m_ClimbSpeed", controller.m_ClimbSpeed);
  Read(values, "m_JumpSpeed", controller.m_JumpSpeed);
  Read(values, "AirControlMultiplier", controller.AirControlMultiplier);
  Read(values, "m_StickToGroundForce", controller.m_StickToGroundForce);
  Read(values, "m_GravityMultiplier", controller.m_GravityMultiplier);
  Read(values, "FootStepVolume", controller.FootStepVolume);
  const nlohmann::json* fall = Section(data, "fall");
  Read(fall, "SafeFallDistance", controller.Fall.SafeFallDistance);
  Read(fall, "DeathFallDistance", controller.Fall.DeathFallDistance);
}

void ConfigureBob(vx_GunBob& bob, const nlohmann::json* data) {
  const nlohmann::json* values = Section(data, "bob");
  Read(values, "WalkMultiplier", bob.WalkMultiplier);
  Read(values, "RunMultiplier", bob.RunMultiplier);
  Read(values, "IdleSpeed", bob.IdleSpeed);
}

// The "sync" section is flat, although its values land in two places: SmoothingDelay on the
// component itself, the other three in its PositionModel.
void ConfigureSync(vx_PlayerSync& sync, const nlohmann::json* data) {
  const nlohmann::json* values = Section(data, "sync");
  Read(values, "SmoothingDelay", sync.SmoothingDelay);
  Read(values, "interpolationDelay", sync.PositionModel.interpolationDelay);
  Read(values, "maxExtrapolation", sync.PositionModel.maxExtrapolation);
  Read(values, "teleportDistance", sync.PositionModel.teleportDistance);
}

// The third-person body other devices see: its animator and a model per catalogue weapon, each
// shown while the owner holds that weapon.
// The first-person weapon of that catalogue id under the weapon manager, if any.
const vx_Gun* FirstPersonGun(const vx_GunManager* weapons, int id) {
  if (!weapons) return nullptr;
  // Searches by GunID because a position in AllGuns need not equal the catalogue id:
  // AddWeaponModels skips a weapon whose model could not be built.
  for (const vx_Gun* gun : weapons->AllGuns)
    if (gun && gun->GunID == id) return gun;
  return nullptr;
}

// Adds one entry to NetworkGuns for every catalogue id, in ascending order and without skipping,
// so on a fresh sync component entry 3 is the weapon with WeaponID 3. Keep that if a weapon ever
// needs special treatment here. `weapons` is null when the player has no first-person part.
engine::GameObject& AddRemoteBody(engine::GameObject& root, vx_PlayerSync& sync, const vx_GunManager* weapons) {
  engine::GameObject& body = Child(root.transform(), "RemoteBody", engine::Vector3::zero());
  auto& animations = body.AddComponent<vx_PlayerAnimations>();
  animations.m_Animator = &body.AddComponent<engine::Animator>();
  engine::GameObject& guns = Child(body.transform(), "NetGuns", {0.3f, 1.2f, 0.3f});
  sync.NetGunsParent = &guns.transform();
  const vx_GameData* catalogue = vx_GameData::Instance();
  // Without a catalogue the loop does not run; the body still gets its animator and head target,
  // so the pointers in `sync` are set either way.
  const int count = catalogue ? static_cast<int>(catalogue->AllWeapons.size()) : 0;
  for (int id = 0; id < count; ++id) {
    engine::GameObject& model = engine::GameObject::Create("NetGun_" + std::to_string(id));
    model.transform().SetParent(&guns.transform(), false);
    // Switched off before its components are added, so they do not wake while the model is still
    // being filled in.
    model.SetActive(false);
    auto& gun = model.AddComponent<vx_NetworkGun>();
    gun.WeaponID = id;
    gun.Bullet = ProjectileTemplateOf(catalogue->GetWeapon(id));
    gun.Source = &model.AddComponent<engine::AudioSource>();
    // The copy fires with the values of the owner's weapon. They come from the first-person gun if
    // it was built, else, on a remote copy, from FirstPersonReplay, which works them out without a
    // model. In the remaining cases LocalGun keeps its initial value.
    if (const vx_Gun* mirrored = FirstPersonGun(weapons, id))
      gun.LocalGun = vx_MirroredGun{mirrored->BulletName, mirrored->bulletSpeed, mirrored->maxSpread, mirrored->FireSound};
    else if (!weapons && net::BuildingRemoteCopy())
      gun.LocalGun = FirstPersonReplay(id);
    AddWeaponCustomizer(model, id, nullptr, &gun);
    sync.NetworkGuns.emplace_back(&gun);
  }
  engine::GameObject& head = Child(body.transform(), "HeadTarget", {0, kHeadHeight, 0});
  sync.HeatTarget = &head.transform();
  sync.m_PlayerAnimation = &animations;
  return body;
}

}  // namespace

void AddPlayerMovement(engine::GameObject& root) {
  // Comes first because the kit thrower below refers to the DropCaller template by name.
  RegisterCombatItemTemplates();
  const nlohmann::json* data = engine::Resources::Cache().FindJson("templates/PlayerMovement");
  engine::Transform& rootTransform = root.transform();
  // On a remote copy built without the first-person part all three pointers end up null, each
  // lookup depending on the one before.
  engine::Transform* cameraHolder = rootTransform.Find("CameraHolder");
  engine::Transform* camera = cameraHolder ? cameraHolder->Find("PlayerCamera") : nullptr;
  engine::Transform* weapons = camera ? camera->Find("WeaponManager") : nullptr;

  auto& settings = root.AddComponent<vx_PlayerSettings>();
  auto& controller = root.AddComponent<vx_FirstPersonController>();
  ConfigureController(controller, data);
  controller.CameraRoot = cameraHolder;
  auto& look = root.AddComponent<MouseController>();
  look.CameraTransform = camera;

  auto& sync = root.AddComponent<vx_PlayerSync>();
  ConfigureSync(sync, data);
  root.AddComponent<CustomSkin>();
  sync.Controller = &controller;
  // Needs the weapon manager's AllGuns already filled, since the third-person models copy their
  // firing values from it.
  engine::GameObject& remoteBody =
      AddRemoteBody(root, sync, weapons ? weapons->gameObject().GetComponent<vx_GunManager>() : nullptr);

  // The relay and the bob belong to the first-person weapons, which a remote copy is built without.
  if (weapons || !net::BuildingRemoteCopy()) {
    // A player built on this device without a weapon manager still gets the relay and the bob, on
    // the root instead.
    engine::GameObject& relayHolder = weapons ? weapons->gameObject() : root;
    relayHolder.AddComponent<vx_SyncWeapon>().PlayerSync = &sync;
    auto& bob = relayHolder.AddComponent<vx_GunBob>();
    ConfigureBob(bob, data);
    bob.Controller = &controller;
  }

  auto& thrower = root.AddComponent<vx_ThrowKits>();
  thrower.DropCallerPrefab = CombatTemplates::DropCaller;
  // The origin falls back step by step from the throw point to the camera to the root, so it is
  // never left null.
  thrower.InstancePoint = weapons ? weapons->Find("TrowPoint") : nullptr;
  if (!thrower.InstancePoint) thrower.InstancePoint = camera ? camera : &rootTransform;

  settings.RemoteObjects.emplace_back(&remoteBody);
  settings.RemoteOnlyScripts.emplace_back(remoteBody.GetComponent<vx_PlayerAnimations>());
  settings.LocalOnlyScripts.emplace_back(&controller);
  settings.LocalOnlyScripts.emplace_back(&look);
  settings.LocalOnlyScripts.emplace_back(&thrower);
  // The pick-up ray exists only where there is a camera, and these checks keep null entries out of
  // the settings' lists.
  if (camera) {
    settings.PlayerCamera = &camera->gameObject();
    auto& ray = camera->gameObject().AddComponent<vx_CameraRay>();
    settings.LocalOnlyScripts.emplace_back(&ray);
  }
  if (cameraHolder) settings.LocalObjects.emplace_back(&cameraHolder->gameObject());
}
