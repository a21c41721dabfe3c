/*
 * Registers the templates for weapons, bullets, hit marks and the death icon, then builds the
 * weapon models under a manager and the match's object pool. BuildWeapon layers its settings: code
 * defaults and catalogue info first, the template's JSON over them, the customizer last.
 * FirstPersonReplay derives the few values a remote copy needs without building a model, so it has
 * to follow the same layering. It and AddCombatPool register the templates on first use;
 * AddWeaponModels expects its caller to have done so.
 */
#include "app/templates/weapon_models.h"

#include "app/templates/weapon_attachments.h"

#include "combat/bullet.h"
#include "combat/death_icon.h"
#include "combat/gun.h"
#include "combat/gun_manager.h"
#include "combat/object_pooling.h"
#include "match/game_data.h"
#include "platform/engine/animator.h"
#include "platform/engine/audio.h"
#include "platform/engine/game_object.h"
#include "platform/engine/resources.h"
#include "platform/engine/transform.h"

namespace {

// Only Reload varies per weapon, following the catalogue's ReloadTime. Called before LoadStates,
// so the states in the template's data are applied after these lengths.
void SetAnimationLengths(engine::Animator& animator, const vx_GunInfo& info) {
  animator.SetStateLength(vx_GunAnimations::Draw, 0.5f);
  animator.SetStateLength(vx_GunAnimations::Hide, 0.3f);
  animator.SetStateLength(vx_GunAnimations::Fire, 0.1f);
  animator.SetStateLength(vx_GunAnimations::AimFire, 0.1f);
  animator.SetStateLength(vx_GunAnimations::Reload, info.ReloadTime);
  animator.SetStateLength(vx_GunAnimations::ReloadStart, 0.3f);
  animator.SetStateLength(vx_GunAnimations::ReloadInsert, 0.45f);
  animator.SetStateLength(vx_GunAnimations::ReloadEnd, 0.3f);
  animator.SetStateLength(vx_GunAnimations::Knife, 0.6f);
  animator.SetStateLength(vx_GunAnimations::QuickKnife, 0.5f);
  animator.SetStateLength(vx_GunAnimations::Throw, 1.2f);
  animator.SetStateLength(vx_GunAnimations::QuickThrow, 1.0f);
  animator.SetStateLength(vx_GunAnimations::ThrowRelease, 0.7f);
}

// Keeps `value` unless the key holds a number. A fraction read into an int is cut, 2.7 becoming 2.
// Bool and string arguments pick the exact overloads below instead, which they need because JSON
// true or text is not a number.
template <class T>
void Override(const nlohmann::json& data, const char* key, T& value) {
  if (auto it = data.find(key); it != data.end() && it->is_number()) value = it->get<T>();
}
// Accepts only true or false; a 1 or 0 in the data leaves the value unchanged.
void Override(const nlohmann::json& data, const char* key, bool& value) {
  if (auto it = data.find(key); it != data.end() && it->is_boolean()) value = it->get<bool>();
}
void Override(const nlohmann::json& data, const char* key, std::string& value) {
  if (auto it = data.find(key); it != data.end() && it->is_string()) value = it->get<std::string>();
}

// Leaves the root inactive on return. `data` need not be an object; if it is not, the weapon keeps
// its defaults and the catalogue's values.
void BuildWeapon(engine::GameObject& root, const nlohmann::json& data, int gunID) {
  const vx_GunInfo& info = vx_GameData::LoadedOrDefaults().GetWeapon(gunID);
  // Built inactive, so the weapon sets itself up only once it sits under its manager.
  root.SetActive(false);
  root.transform().SetLocalPosition({0.2f, -0.2f, 0.4f});
  engine::GameObject& muzzle = engine::GameObject::Create("Muzzle");
  muzzle.transform().SetParent(&root.transform(), false);
  muzzle.transform().SetLocalPosition({0, 0.05f, 0.6f});
  auto& animator = root.AddComponent<engine::Animator>();
  SetAnimationLengths(animator, info);
  if (data.is_object()) animator.LoadStates(data);
  auto& source = root.AddComponent<engine::AudioSource>();
  (void)source;
  auto& gun = root.AddComponent<vx_Gun>();
  gun.GunID = gunID;
  gun.Info = info;
  gun.muzzlePoint = &muzzle.transform();
  gun.AimPosition = {0, -0.15f, 0.3f};
  // Sound names are built from the catalogue name, so a weapon called X fires "X_fire".
  // FirstPersonReplay repeats this name and number and must change along with it.
  gun.FireSound = {info.Name + "_fire", 0.3f};
  gun.DryFireSound = {"dry_fire", 0.2f};
  // Takes the same ReloadTime as the Reload animation, so the two agree unless the template's data
  // changes the animation.
  gun.ReloadSound = {info.Name + "_reload", info.ReloadTime};
  // Keys that are absent keep vx_Gun's own defaults. An override added here for a field that
  // vx_MirroredGun carries is needed in FirstPersonReplay too, or remote copies would fire with
  // the old value.
  if (data.is_object()) {
    Override(data, "bulletsPerClip", gun.bulletsPerClip);
    Override(data, "numberOfClips", gun.numberOfClips);
    Override(data, "maxNumberOfClips", gun.maxNumberOfClips);
    Override(data, "baseSpread", gun.baseSpread);
    Override(data, "maxSpread", gun.maxSpread);
    Override(data, "pelletsPerShot", gun.pelletsPerShot);
    Override(data, "roundsPerBurst", gun.roundsPerBurst);
    Override(data, "lagBetweenShots", gun.lagBetweenShots);
    Override(data, "grenade", gun.grenade);
    Override(data, "bulletSpeed", gun.bulletSpeed);
    Override(data, "ThrowByAnimation", gun.ThrowByAnimation);
  }
  // Runs while the root is still inactive, so the options and modifiers are in place before the
  // weapon wakes.
  AddWeaponCustomizer(root, gunID, &gun, nullptr);
}

void BuildBullet(engine::GameObject& root) { root.AddComponent<vx_Bullet>(); }

}  // namespace

// The name also forms the path of the weapon's data, "templates/Weapon_3" for id 3.
std::string WeaponTemplateName(int gunID) { return "Weapon_" + std::to_string(gunID); }

void RegisterWeaponTemplates() {
  // The catalogue's weapon list of the shipped asset; every model is built on demand.
  constexpr int kCatalogueWeapons = 15;
  // Covers ids 0 to 14. For a higher id FirstPersonReplay finds no template and returns nothing.
  for (int id = 0; id < kCatalogueWeapons; ++id)
    engine::RegisterTemplate(WeaponTemplateName(id),
                             [id](engine::GameObject& root, const nlohmann::json& data) { BuildWeapon(root, data, id); });
  engine::RegisterTemplate("Bullet", [](engine::GameObject& root, const nlohmann::json&) { BuildBullet(root); });
  // The builders add nothing: a mark is a bare object that exists so the pool can refer to it by
  // name.
  for (const char* mark : {"Decal", "Blood"})
    engine::RegisterTemplate(mark, [](engine::GameObject&, const nlohmann::json&) {});
  engine::RegisterTemplate("DeathIcon",
                           [](engine::GameObject& root, const nlohmann::json&) { root.AddComponent<vx_DeathIcon>(); });
}

std::optional<vx_MirroredGun> FirstPersonReplay(int gunID) {
  // The same template and data as AddWeaponModels' Instantiate, and BuildWeapon's settings.
  if (!engine::HasTemplate(WeaponTemplateName(0))) RegisterWeaponTemplates();
  const std::string name = WeaponTemplateName(gunID);
  if (!engine::HasTemplate(name)) return std::nullopt;
  // Reads the defaults off a plain vx_Gun once per process, so they follow the class if its
  // initial values change. BulletName stays as found here because BuildWeapon does not override it
  // either.
  static const vx_MirroredGun defaults = [] {
    const vx_Gun gun;
    return vx_MirroredGun{gun.BulletName, gun.bulletSpeed, gun.maxSpread, {}};
  }();
  vx_MirroredGun replay = defaults;
  if (const nlohmann::json* data = engine::Resources::Cache().FindJson("templates/" + name); data && data->is_object()) {
    // Data with only a maxSpread of 3 gives a spread of 3 and the default bullet speed, as it
    // would on the built weapon.
    Override(*data, "maxSpread", replay.maxSpread);
    Override(*data, "bulletSpeed", replay.bulletSpeed);
  }
  replay.FireSound = {vx_GameData::LoadedOrDefaults().GetWeapon(gunID).Name + "_fire", 0.3f};
  return replay;
}

void AddWeaponModels(vx_GunManager& manager) {
  const vx_GameData* catalogue = vx_GameData::Instance();
  const int count = catalogue ? static_cast<int>(catalogue->AllWeapons.size()) : 0;
  for (int id = 0; id < count; ++id) {
    engine::GameObject* model = engine::Instantiate(WeaponTemplateName(id), &manager.transform());
    // A skipped model makes AllGuns shorter than the catalogue, so its positions are not ids; look
    // a weapon up by GunID.
    if (!model) continue;
    // Repeats the offset from BuildWeapon, now relative to the manager. This later assignment
    // wins, so changing only the one in BuildWeapon does not move these models.
    model->transform().SetLocalPosition({0.2f, -0.2f, 0.4f});
    model->transform().SetLocalRotation(engine::Quaternion::identity());
    if (auto* gun = model->GetComponent<vx_Gun>()) manager.AllGuns.push_back(gun);
  }
}

engine::GameObject& AddCombatPool() {
  // Testing one name is enough, as RegisterWeaponTemplates registers the weapons, the bullet, the
  // marks and the death icon together.
  if (!engine::HasTemplate("Bullet")) RegisterWeaponTemplates();
  engine::GameObject& object = engine::GameObject::Create("ObjectPooling");
  auto& pool = object.AddComponent<vx_ObjectPooling>();
  // Pairs each pool key with a template name, which must be one registered above. Six keys share
  // "Decal", so they differ only by key and number, not by what is built.
  pool.RegistreOnStart = {{"bullet", "Bullet", 64}, {"decal", "Decal", 16},  {"decalw", "Decal", 8},
                          {"decalc", "Decal", 8},   {"decalm", "Decal", 8},   {"decals", "Decal", 8},
                          {"decalwt", "Decal", 8},  {"blood", "Blood", 16},   {"deathicon", "DeathIcon", 4}};
  return object;
}
