/*
 * Keeps sixteen weapon ids (four classes of four slots), a chosen class and a kit in memory, and
 * moves them between a JSON asset, the key store and callers. One table of member pointers,
 * kSlots, runs parallel to kWeaponKeys, so a single index reaches the current value, its fallback
 * and its stored key. Defaults have to be loaded before GetID runs, because GetID copies a
 * fallback into each slot that has no stored key. After that the Store methods change a field and
 * its key together, while SaveClass writes the weapon ids in bulk.
 */
#include "economy/class_manager.h"

#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "economy/device_key_store.h"
#include "platform/engine/log.h"

namespace {

engine::DeviceLocal<std::shared_ptr<vx_ClassManager>> instance;

const std::map<std::string, PlayerClass> kClassNames = {
    {"Assault", PlayerClass::Assault}, {"Recon", PlayerClass::Recon},
    {"Support", PlayerClass::Support}, {"Engineer", PlayerClass::Engineer}};

}  // namespace

// The order is a contract with kWeaponKeys and with kDefaultNames in LoadAsset: class in stored
// order, then primary, secondary, knife, grenade. Moving a row here alone would load and save ids
// under another slot's key.
const std::array<vx_ClassManager::Slot, 16> vx_ClassManager::kSlots = {{
    {&vx_ClassManager::PrimaryAssault, &vx_ClassManager::DefaulPrimaryAssault},
    {&vx_ClassManager::SecundaryAssault, &vx_ClassManager::DefaulSecundaryAssault},
    {&vx_ClassManager::KnifeAssault, &vx_ClassManager::DefaulKnifeAssault},
    {&vx_ClassManager::GrenadeAssault, &vx_ClassManager::DefaulGrenadeAssault},
    {&vx_ClassManager::PrimaryEnginner, &vx_ClassManager::DefaulPrimaryEnginner},
    {&vx_ClassManager::SecundaryEnginner, &vx_ClassManager::DefaulSecundaryEnginner},
    {&vx_ClassManager::KnifeEnginner, &vx_ClassManager::DefaulKnifeEnginner},
    {&vx_ClassManager::GrenadeEnginner, &vx_ClassManager::DefaulGrenadeEnginner},
    {&vx_ClassManager::PrimarySupport, &vx_ClassManager::DefaulPrimarySupport},
    {&vx_ClassManager::SecundarySupport, &vx_ClassManager::DefaulSecundarySupport},
    {&vx_ClassManager::KnifeSupport, &vx_ClassManager::DefaulKnifeSupport},
    {&vx_ClassManager::GrenadeSupport, &vx_ClassManager::DefaulGrenadeSupport},
    {&vx_ClassManager::PrimaryRecon, &vx_ClassManager::DefaulPrimaryRecon},
    {&vx_ClassManager::SecundaryRecon, &vx_ClassManager::DefaulSecundaryRecon},
    {&vx_ClassManager::KnifeRecon, &vx_ClassManager::DefaulKnifeRecon},
    {&vx_ClassManager::GrenadeRecon, &vx_ClassManager::DefaulGrenadeRecon},
}};

vx_ClassManager::vx_ClassManager(vx_IntKeyStore& store) : store_(store) {}

vx_ClassManager& vx_ClassManager::Instance() {
  std::shared_ptr<vx_ClassManager>& current = instance.get();
  // Created on first use, unless SetInstance has already put a manager here. The result of
  // LoadAsset is not needed: when the file can't be read, the initial values of the Defaul fields
  // serve as fallbacks for Init.
  if (!current) {
    current = std::make_shared<vx_ClassManager>(DeviceKeyStore());
    current->LoadAsset((engine::Device::Current().options().dataDir / "ClassManager.json").string());
    current->Init();
  }
  return *current;
}

void vx_ClassManager::SetInstance(std::shared_ptr<vx_ClassManager> manager) { instance = std::move(manager); }

bool vx_ClassManager::LoadAsset(const std::string& path) {
  std::ifstream in(path);
  if (!in) return false;
  // With exceptions turned off, malformed text gives a discarded value, which is not an object and
  // so ends in the error branch below. A file that can't be opened returns earlier, without a log
  // entry.
  const nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
  if (!json.is_object()) {
    engine::Debug::LogError("Class manager asset is not readable: " + path);
    return false;
  }
  if (auto it = json.find("m_Class"); it != json.end() && it->is_string())
    if (auto named = kClassNames.find(it->get<std::string>()); named != kClassNames.end()) m_Class = named->second;
  static constexpr std::array<const char*, 16> kDefaultNames = {
      "DefaulPrimaryAssault", "DefaulSecundaryAssault", "DefaulKnifeAssault", "DefaulGrenadeAssault",
      "DefaulPrimaryEnginner", "DefaulSecundaryEnginner", "DefaulKnifeEnginner", "DefaulGrenadeEnginner",
      "DefaulPrimarySupport", "DefaulSecundarySupport", "DefaulKnifeSupport", "DefaulGrenadeSupport",
      "DefaulPrimaryRecon", "DefaulSecundaryRecon", "DefaulKnifeRecon", "DefaulGrenadeRecon"};
  // A field that is absent or not an integer, such as 4.0 or "4", leaves its fallback as it was.
  // The current values are not touched until GetID runs.
  for (std::size_t i = 0; i < kSlots.size(); ++i)
    if (auto it = json.find(kDefaultNames[i]); it != json.end() && it->is_number_integer())
      this->*kSlots[i].fallback = it->get<int>();
  return true;
}

void vx_ClassManager::GetID() {
  // A stored value outside 0 to 3 leaves m_Class as it is, while a missing key sets Assault, even
  // over a class read from the asset.
  if (store_.HasKey(kClassIDKey)) {
    switch (store_.GetInt(kClassIDKey, 0)) {
      case 0: m_Class = PlayerClass::Assault; break;
      case 1: m_Class = PlayerClass::Engineer; break;
      case 2: m_Class = PlayerClass::Support; break;
      case 3: m_Class = PlayerClass::Recon; break;
      default: break;
    }
  } else {
    m_Class = PlayerClass::Assault;
  }
  ClassKit = store_.GetInt(kClassKitKey, 0);
  // HasKey decides, not the value, so a stored id of 0 counts as a choice and is not replaced by
  // the fallback.
  for (std::size_t i = 0; i < kSlots.size(); ++i)
    this->*kSlots[i].value = store_.HasKey(kWeaponKeys[i]) ? store_.GetInt(kWeaponKeys[i], 0) : this->*kSlots[i].fallback;
}

void vx_ClassManager::SaveClass() {
  for (std::size_t i = 0; i < kSlots.size(); ++i) store_.SetInt(kWeaponKeys[i], this->*kSlots[i].value);
  engine::Debug::Log("Class saved!");
}

// Removes the weapon keys but leaves the class and kit keys. The fields in memory keep their
// values until GetID is called again, which then takes the fallbacks.
void vx_ClassManager::DeleteKeys() {
  // Per slot: Assault and Engineer, then Recon and Support.
  for (std::size_t slot = 0; slot < 4; ++slot)
    for (std::size_t classIndex : {0u, 1u, 3u, 2u}) store_.DeleteKey(kWeaponKeys[classIndex * 4 + slot]);
  engine::Debug::Log("Keys Cleaned!");
}

PlayerClassLoadOut vx_ClassManager::LoadOutOf(PlayerClass playerClass) const {
  // The class's stored value times four is its first row: Recon is 3, so its rows are 12 to 15.
  // The row order matches the field order of PlayerClassLoadOut, which the braces fill by
  // position.
  const std::size_t first = static_cast<std::size_t>(StoredClassValue(playerClass)) * 4;
  return {this->*kSlots[first].value, this->*kSlots[first + 1].value, this->*kSlots[first + 2].value,
          this->*kSlots[first + 3].value};
}

int vx_ClassManager::WeaponId(PlayerClass playerClass, int slot) const {
  // The mask keeps the slot within 0 to 3, so 5 is read as 1. For Support and slot 1 the index is
  // 2 * 4 + 1 = 9, the secondary weapon of Support.
  return this->*kSlots[static_cast<std::size_t>(StoredClassValue(playerClass) * 4 + (slot & 3))].value;
}

const char* vx_ClassManager::WeaponKey(PlayerClass playerClass, int slot) {
  return kWeaponKeys[static_cast<std::size_t>(StoredClassValue(playerClass) * 4 + (slot & 3))];
}

void vx_ClassManager::StoreWeapon(PlayerClass playerClass, int slot, int weaponId) {
  this->*kSlots[static_cast<std::size_t>(StoredClassValue(playerClass) * 4 + (slot & 3))].value = weaponId;
  store_.SetInt(WeaponKey(playerClass, slot), weaponId);
}

void vx_ClassManager::StoreClass(PlayerClass playerClass) {
  m_Class = playerClass;
  store_.SetInt(kClassIDKey, StoredClassValue(playerClass));
}

void vx_ClassManager::StoreKit(int kit) {
  ClassKit = kit;
  store_.SetInt(kClassKitKey, kit);
}

// Maps by name instead of casting, so stored values and table rows don't depend on how PlayerClass
// is numbered. A value outside the enumerators gives 0, which keeps the derived indexes inside the
// tables.
int vx_ClassManager::StoredClassValue(PlayerClass playerClass) {
  switch (playerClass) {
    case PlayerClass::Assault: return 0;
    case PlayerClass::Engineer: return 1;
    case PlayerClass::Support: return 2;
    case PlayerClass::Recon: return 3;
  }
  return 0;
}
