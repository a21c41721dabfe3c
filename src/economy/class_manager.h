// The class chosen for the next spawn, the four weapon ids of each class and the supply kit:
// loaded from the device's key-value store, saved back, and handed to a weapon manager when a
// player is set up. One per device, created on first use from the "ClassManager" asset.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "economy/key_store.h"
#include "match/match_types.h"
#include "platform/engine/device.h"

// Weapon ids of one class: primary, secondary, knife and the special (grenade) slot.
struct PlayerClassLoadOut {
  int primary = 0;
  int secondary = 1;
  int Knife = 2;
  int Special = 3;
};

class vx_ClassManager {
 public:
  // Stored keys in load order: classes Assault, Engineer, Support, Recon; slots primary,
  // secondary, knife, grenade. The spellings (and the Support keys' trailing blank) are what
  // stored installs hold.
  static constexpr std::array<const char*, 16> kWeaponKeys = {
      "PrimaryIDAssault",   "SecundaryIDAssault",   "KnifeIDAssault",   "GrenadeIDAssault",
      "PrimaryIDEnginner",  "SecundaryIDEnginner",  "KnifeIDEnginner",  "GrenadeIDEnginner",
      "PrimaryIDSupport ",  "SecundaryIDSupport ",  "KnifeIDSupport ",  "GrenadeIDSupport ",
      "PrimaryIDRecon",     "SecundaryIDRecon",     "KnifeIDRecon",     "GrenadeIDRecon",
  };
  // The stored class, in its own order: 0 Assault, 1 Engineer, 2 Support, 3 Recon.
  static constexpr const char* kClassIDKey = "ClassID";
  static constexpr const char* kClassKitKey = "class.kit.id";

  explicit vx_ClassManager(vx_IntKeyStore& store);

  // The device's instance: the asset's defaults, then everything stored (GetID).
  static vx_ClassManager& Instance();
  // Replaces the device's instance (a device with its own store, tests).
  static void SetInstance(std::shared_ptr<vx_ClassManager> manager);

  // Reads the defaults of an asset file ({"m_Class": "Recon", "DefaulPrimaryAssault": 4, ...});
  // absent fields keep theirs. False, with the defaults untouched, when the file is unreadable.
  bool LoadAsset(const std::string& path);

  void Init() { GetID(); }
  void GetID();
  void SaveClass();
  void DeleteKeys();

  // Hands the loadouts to a weapon manager: its four class loadouts, and its equipment list
  // from the loadout of `matchClass` (the match's current class): primary, secondary, grenade,
  // knife.
  template <class GunManager>
  void SetUpClasses(GunManager& gm, PlayerClass matchClass) const;

  PlayerClassLoadOut LoadOutOf(PlayerClass playerClass) const;
  // One weapon id of a class (slot 0 primary, 1 secondary, 2 knife, 3 grenade) and its key.
  int WeaponId(PlayerClass playerClass, int slot) const;
  static const char* WeaponKey(PlayerClass playerClass, int slot);
  // Sets one weapon id and stores it at once under its key.
  void StoreWeapon(PlayerClass playerClass, int slot, int weaponId);
  // Sets the class for the next spawn and stores it under "ClassID" (in its own order).
  void StoreClass(PlayerClass playerClass);
  // Sets the kit and stores it under "class.kit.id".
  void StoreKit(int kit);
  // The stored class value for a class and back (none for a value outside 0..3).
  static int StoredClassValue(PlayerClass playerClass);

  PlayerClass m_Class = PlayerClass::Assault;
  int DefaulPrimaryAssault = 0, DefaulSecundaryAssault = 1, DefaulKnifeAssault = 2, DefaulGrenadeAssault = 3;
  int DefaulPrimaryEnginner = 0, DefaulSecundaryEnginner = 1, DefaulKnifeEnginner = 2, DefaulGrenadeEnginner = 3;
  int DefaulPrimarySupport = 0, DefaulSecundarySupport = 1, DefaulKnifeSupport = 2, DefaulGrenadeSupport = 3;
  int DefaulPrimaryRecon = 0, DefaulSecundaryRecon = 1, DefaulKnifeRecon = 2, DefaulGrenadeRecon = 3;
  int PrimaryAssault = 0, SecundaryAssault = 1, KnifeAssault = 2, GrenadeAssault = 3;
  int PrimaryEnginner = 0, SecundaryEnginner = 1, KnifeEnginner = 2, GrenadeEnginner = 3;
  int PrimarySupport = 0, SecundarySupport = 1, KnifeSupport = 2, GrenadeSupport = 3;
  int PrimaryRecon = 0, SecundaryRecon = 1, KnifeRecon = 2, GrenadeRecon = 3;
  int ClassKit = 0;

 private:
  struct Slot {
    int vx_ClassManager::*value;
    int vx_ClassManager::*fallback;
  };
  // In the order of kWeaponKeys.
  static const std::array<Slot, 16> kSlots;

  vx_IntKeyStore& store_;
};

template <class GunManager>
void vx_ClassManager::SetUpClasses(GunManager& gm, PlayerClass matchClass) const {
  gm.m_AssaultClass = LoadOutOf(PlayerClass::Assault);
  gm.m_EngineerClass = LoadOutOf(PlayerClass::Engineer);
  gm.m_SupportClass = LoadOutOf(PlayerClass::Support);
  gm.m_ReconClass = LoadOutOf(PlayerClass::Recon);
  const PlayerClassLoadOut loadout = LoadOutOf(matchClass);
  gm.PlayerEquip.assign(4, nullptr);
  gm.PlayerEquip[0] = gm.GetGunOnListById(loadout.primary);
  gm.PlayerEquip[1] = gm.GetGunOnListById(loadout.secondary);
  gm.PlayerEquip[2] = gm.GetGunOnListById(loadout.Special);
  gm.PlayerEquip[3] = gm.GetGunOnListById(loadout.Knife);
}
