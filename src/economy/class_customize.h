// The class screen: the class for the next spawn, the four weapons of each class, the supply kit
// and the skin of each class. Weapons not bought in the shop or above the player's level are
// shown locked; skins other than the first are locked until a rewarded advertisement pays out.
// Every choice is stored at once through the loadout store.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "economy/skin_data.h"
#include "match/gun_info.h"
#include "platform/engine/component.h"
#include "services/rewarded_video_receiver.h"

// One weapon offered to a class.
struct ClassInfo {
  int ID = 0;  // catalogue weapon id
  // The catalogue's record; null for an id outside the catalogue.
  const vx_GunInfo* Info() const;
};

// The weapon types a slot accepts; Burst weapons never.
struct ClassAllowedWeaponsType {
  bool AllowMachineGuns = false, AllowPistols = false, AllowShotguns = false, AllowSnipers = false,
       AllowKnifes = false, AllowGrenades = false;
  bool Allows(GunType type) const;
};

// One slot's display.
struct HudClassContent {
  std::string Icon, WeaponNameText = "None";
  float DamageSlider = 0, AccuracySlider = 0, RateSlider = 0;
};

// One entry of the weapon list.
struct vx_ClassInfoUI {
  std::string Icon, NameText;
  int ID = 0;
  bool LevelLock = false;
  std::string LevelLockText;
  bool selectable = true;
  int ClassId = 0;  // the slot
  int ListID = 0;   // the index in the class list
  float FadeInDelay = 0;
};

// One skin entry.
struct CamoButton {
  std::string m_Text, CamoImg;
  bool adImage = false;  // the lock mark
  bool selectable = true;
  int ID = 0;
  SkinInfo info;
  float FadeInDelay = 0;
};

class vx_ClassCustomize : public engine::Behaviour, public vx_RewardedVideoReceiver {
 public:
  static constexpr int kSlots = 4;  // primary, secondary, knife, grenade

  static vx_ClassCustomize* Instance();

  PlayerClass m_Class = PlayerClass::Assault;
  std::string SceneToReturn;
  std::string weaponScene = "Customizer";
  bool CloseListOnChangeWeapon = true;
  // The weapons offered to each class, by PlayerClass value (scene values; built from the
  // catalogue when empty: the class's own weapons and those of every class, in catalogue order).
  std::array<std::vector<ClassInfo>, 4> ClassLists;
  std::array<ClassAllowedWeaponsType, kSlots> AllowedWeapons;
  int CurrentSlot = 0;

  // Widgets.
  std::array<HudClassContent, kSlots> HUD;
  std::string ClassText;
  PlayerClass TallClassButton = PlayerClass::Assault;  // drawn 10 units taller
  std::vector<vx_ClassInfoUI> PanelWeaponList;
  int ShownSoldier = 0;  // 0 Assault, 1 Engineer, 2 Recon
  std::array<int, kSlots> DressedWeapons{};
  std::vector<CamoButton> cacheButtons;
  std::optional<CamoButton> infoBut;
  bool adButton = false;
  SkinArray m_skins{};
  std::array<int, 4> SkinRender{};  // the skin each class's soldier wears

  vx_ClassCustomize();
  void Awake() override;
  void Start() override;

  void ChangeClass(PlayerClass newclass);
  void InitSkin();
  void ShowList(int slot);
  void ChangeSlotClass(int id, int slot, int listid);
  void ChangeKit(int kit);
  void SaveClass();
  void ReturnToScene();
  void WeaponScene();
  void ShowSkins();
  void OnSelectSkin(int ID, bool save, const CamoButton& button);
  void ClearSkinList();
  void ADButton();
  void Reward();
  void OnRewardedVideo(int rewardType) override;

  // The entry press of the weapon list (nothing for a locked entry).
  void Press(const vx_ClassInfoUI& entry);
  int GetListId(PlayerClass clas, int id) const;
  bool isAllowedWeapon(const vx_GunInfo& weapon, int slot) const;
  void UpdateClassUI(int id, int slot);
  void ResetClassHUD();
  void CleanList();
  void ChangeSceneClass();
  void TakeCurrentClass(PlayerClass mclass);

  static std::string ClassTitle(PlayerClass playerClass);
  // The class lists of the catalogue's weapons.
  static std::array<std::vector<ClassInfo>, 4> CatalogueClassLists();

 private:
  const std::vector<ClassInfo>& CurrentList() const { return ClassLists[static_cast<size_t>(m_Class)]; }
  vx_ClassInfoUI MakeEntry(const vx_GunInfo& weapon, int weaponId, int slot, int index) const;
};
