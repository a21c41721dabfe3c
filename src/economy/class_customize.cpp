/*
 * Runs the loadout screen as plain widget state: lists, texts and sliders that are filled here
 * from the catalogue and the class manager. Awake prepares the class lists and the manager, and
 * Start then shows the stored class, its weapons and skins. ShowList picks a slot and fills the
 * weapon panel; a choice goes through ChangeSlotClass to the manager and back into the HUD. Skins
 * follow a second path: a choice is either saved or only previewed, and Reward unlocks and saves
 * the previewed one. m_Class selects which list and which skin entry most methods work on.
 */
#include "economy/class_customize.h"

#include <algorithm>
#include <cctype>

#include "accounts/database.h"
#include "economy/class_manager.h"
#include "economy/shop_data.h"
#include "match/game_data.h"
#include "match/player_properties.h"
#include "platform/engine/analytics.h"
#include "platform/engine/scene.h"
#include "platform/net/network_view.h"
#include "services/ads_manager.h"
#include "services/utility_helper.h"

namespace {

std::string Upper(std::string text) {
  // toupper is undefined for negative values, so each character passes through unsigned char
  // first.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// A weapon id is its index in AllWeapons, so with 10 weapons 0 to 9 are valid and others give
// null. The pointer refers into that vector and must not outlive a change to it.
const vx_GunInfo* Weapon(int id) {
  const vx_GameData* game = vx_GameData::Instance();
  if (!game || id < 0 || id >= static_cast<int>(game->AllWeapons.size())) return nullptr;
  return &game->AllWeapons[static_cast<size_t>(id)];
}

// The catalogue id of the weapon with that name (the shop's purchase id), −1 when none.
int CatalogueIdByName(const std::string& name) {
  const vx_GameData* game = vx_GameData::Instance();
  if (!game) return -1;
  // With duplicate names the lowest index wins.
  for (size_t i = 0; i < game->AllWeapons.size(); ++i)
    if (game->AllWeapons[i].Name == name) return static_cast<int>(i);
  return -1;
}

}  // namespace

const vx_GunInfo* ClassInfo::Info() const { return Weapon(ID); }

bool ClassAllowedWeaponsType::Allows(GunType type) const {
  switch (type) {
    case GunType::Machinegun: return AllowMachineGuns;
    case GunType::Pistol: return AllowPistols;
    case GunType::Shotgun: return AllowShotguns;
    case GunType::Sniper: return AllowSnipers;
    case GunType::Knife: return AllowKnifes;
    case GunType::Grenade: return AllowGrenades;
    case GunType::Burst: return false;
  }
  // Reached by a value that has no case above.
  return false;
}

vx_ClassCustomize* vx_ClassCustomize::Instance() {
  static engine::CachedFind<vx_ClassCustomize> find;
  return find.get();
}

vx_ClassCustomize::vx_ClassCustomize() {
  // Index 0 is the primary slot, which accepts three types; the other slots accept one each.
  AllowedWeapons[0].AllowMachineGuns = AllowedWeapons[0].AllowShotguns = AllowedWeapons[0].AllowSnipers = true;
  AllowedWeapons[1].AllowPistols = true;
  AllowedWeapons[2].AllowKnifes = true;
  AllowedWeapons[3].AllowGrenades = true;
}

std::array<std::vector<ClassInfo>, 4> vx_ClassCustomize::CatalogueClassLists() {
  std::array<std::vector<ClassInfo>, 4> lists;
  const vx_GameData* game = vx_GameData::Instance();
  if (!game) return lists;
  for (size_t c = 0; c < lists.size(); ++c)
    for (size_t i = 0; i < game->AllWeapons.size(); ++i) {
      const vx_GunInfo& weapon = game->AllWeapons[i];
      // A weapon at index 7 with allClass set appears as ID 7 in all four lists; otherwise it goes
      // only to the list whose index equals its playerClass value.
      if (weapon.allClass || static_cast<size_t>(weapon.playerClass) == c) lists[c].push_back({static_cast<int>(i)});
    }
  return lists;
}

std::string vx_ClassCustomize::ClassTitle(PlayerClass playerClass) { return Upper(std::string(ToString(playerClass)) + " Class"); }

void vx_ClassCustomize::Awake() {
  if (net::IsConnected()) net::Client().Disconnect();
  // One list filled in the scene is enough to skip the build, and the lists left empty then stay
  // empty.
  if (std::all_of(ClassLists.begin(), ClassLists.end(), [](const auto& list) { return list.empty(); }))
    ClassLists = CatalogueClassLists();
  // Start reads the manager's class and weapons, so the manager must be initialised by then.
  vx_ClassManager::Instance().Init();
}

void vx_ClassCustomize::Start() {
  m_Class = vx_ClassManager::Instance().m_Class;
  TallClassButton = m_Class;
  ClassText = ClassTitle(m_Class);
  // Needs m_Class set above, because UpdateClassUI looks indices up in the current class's list.
  TakeCurrentClass(m_Class);
  ChangeSceneClass();
  InitSkin();
}

void vx_ClassCustomize::InitSkin() {
  // With nothing stored, each of the four classes starts with skin 0.
  m_skins = SkinData::LoadSkin().value_or(SkinArray{0, 0, 0, 0});
  SkinRender = m_skins;
}

// Here id is an index into the current class's list, not a catalogue id. An index or slot out of
// range, or an entry without a catalogue record, leaves the HUD as it was.
void vx_ClassCustomize::UpdateClassUI(int id, int slot) {
  const std::vector<ClassInfo>& list = CurrentList();
  if (slot < 0 || slot >= kSlots || id < 0 || id >= static_cast<int>(list.size())) return;
  const vx_GunInfo* weapon = list[static_cast<size_t>(id)].Info();
  if (!weapon) return;
  HudClassContent& hud = HUD[static_cast<size_t>(slot)];
  hud.Icon = weapon->GunIcon;
  hud.WeaponNameText = Upper(weapon->Name);
  hud.AccuracySlider = static_cast<float>(weapon->Accuracy);
  hud.DamageSlider = static_cast<float>(weapon->Damage);
  hud.RateSlider = weapon->FireRate;
}

// Must be called with mclass equal to m_Class: indices are found in mclass's list, but
// UpdateClassUI applies them to the current one. A stored weapon that is not in the list leaves
// its slot's display unchanged.
void vx_ClassCustomize::TakeCurrentClass(PlayerClass mclass) {
  const vx_ClassManager& manager = vx_ClassManager::Instance();
  const std::vector<ClassInfo>& list = ClassLists[static_cast<size_t>(mclass)];
  for (int slot = 0; slot < kSlots; ++slot) {
    const int stored = manager.WeaponId(mclass, slot);
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].ID == stored) {
        UpdateClassUI(static_cast<int>(i), slot);
        break;
      }
  }
}

void vx_ClassCustomize::ResetClassHUD() { HUD.fill(HudClassContent{}); }

void vx_ClassCustomize::CleanList() { PanelWeaponList.clear(); }

int vx_ClassCustomize::GetListId(PlayerClass clas, int id) const {
  const std::vector<ClassInfo>& list = ClassLists[static_cast<size_t>(clas)];
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].ID == id) return static_cast<int>(i);
  // An id that is not listed gives index 0, the first entry; for an empty list UpdateClassUI
  // rejects that index.
  return 0;
}

bool vx_ClassCustomize::isAllowedWeapon(const vx_GunInfo& weapon, int slot) const {
  return slot >= 0 && slot < kSlots && AllowedWeapons[static_cast<size_t>(slot)].Allows(weapon.Type);
}

void vx_ClassCustomize::ChangeClass(PlayerClass newclass) {
  vx_ClassManager& manager = vx_ClassManager::Instance();
  // Both the screen and the manager must already hold the class; if only one does, the full switch
  // still runs.
  if (newclass == m_Class && newclass == manager.m_Class) return;
  CleanList();
  m_Class = newclass;
  manager.m_Class = newclass;
  PlayerProperties::SavePlayerClass(newclass);
  ClassText = ClassTitle(newclass);
  ResetClassHUD();
  TallClassButton = newclass;
  // m_Class was changed above, so the indices from GetListId and the list UpdateClassUI reads
  // belong to the same class.
  for (int slot = 0; slot < kSlots; ++slot) UpdateClassUI(GetListId(newclass, manager.WeaponId(newclass, slot)), slot);
  manager.StoreClass(newclass);
  ChangeSceneClass();
}

void vx_ClassCustomize::ChangeSceneClass() {
  switch (m_Class) {
    case PlayerClass::Assault: ShownSoldier = 0; break;
    case PlayerClass::Engineer: ShownSoldier = 1; break;
    case PlayerClass::Recon: ShownSoldier = 2; break;
    case PlayerClass::Support: return;  // the soldier shown before stays
  }
  const vx_ClassManager& manager = vx_ClassManager::Instance();
  // Not reached for Support, so the weapons dressed before stay along with the soldier.
  for (int slot = 0; slot < kSlots; ++slot) DressedWeapons[static_cast<size_t>(slot)] = manager.WeaponId(m_Class, slot);
}

vx_ClassInfoUI vx_ClassCustomize::MakeEntry(const vx_GunInfo& weapon, int weaponId, int slot, int index) const {
  vx_ClassInfoUI entry;
  entry.Icon = weapon.GunIcon;
  entry.NameText = Upper(weapon.Name);
  entry.ID = weaponId;
  entry.ClassId = slot;
  entry.ListID = index;
  const vx_DataBase* store = vx_DataBase::Instance();
  // Purchases are looked up by catalogue index, which is found again here through the weapon's
  // name.
  const int purchaseId = CatalogueIdByName(weapon.Name);
  // A free weapon, or a missing database, sets no price lock. With a database but no local user, a
  // weapon priced 500 is locked and shows "PRICE: $500".
  if (weapon.Price > 0 && store &&
      !(store->LocalUser && store->LocalUser->ShopData.isItemPurchase(ShopItemType::Weapon, purchaseId))) {
    entry.LevelLock = true;
    entry.LevelLockText = "PRICE: $" + std::to_string(weapon.Price);
    entry.selectable = false;
  }
  const vx_GameData* game = vx_GameData::Instance();
  if (game && game->LockWeaponsByLevel) {
    entry.LevelLock = LevelLocked(weapon);
    if (entry.LevelLock) {
      entry.LevelLockText = LevelLockText(weapon);
      entry.selectable = false;
    } else {
      entry.LevelLockText.clear();
    }
  }
  // The delay follows the position in the class list, not the visible row: entries 1 and 5 get
  // 0.04 and 0.2 even if those between are filtered out.
  entry.FadeInDelay = static_cast<float>(index) * 0.04f;
  return entry;
}

void vx_ClassCustomize::ShowList(int slot) {
  // Remembered for ChangeSlotClass, which stores the chosen weapon in this slot.
  CurrentSlot = slot;
  CleanList();
  const std::vector<ClassInfo>& list = CurrentList();
  for (size_t i = 0; i < list.size(); ++i) {
    const vx_GunInfo* weapon = list[i].Info();
    // Filtering keeps the original index i, so the entry's ListID still fits UpdateClassUI.
    if (weapon && isAllowedWeapon(*weapon, slot))
      PanelWeaponList.push_back(MakeEntry(*weapon, list[i].ID, slot, static_cast<int>(i)));
  }
}

void vx_ClassCustomize::Press(const vx_ClassInfoUI& entry) {
  if (!entry.selectable) return;
  ChangeSlotClass(entry.ID, entry.ClassId, entry.ListID);
  engine::Analytics::CustomEvent("Change on " + entry.NameText);
}

void vx_ClassCustomize::ChangeSlotClass(int id, int slot, int listid) {
  (void)slot;
  // The slot comes from the last ShowList call; the slot argument has no effect.
  vx_ClassManager::Instance().StoreWeapon(m_Class, CurrentSlot, id);
  UpdateClassUI(listid, CurrentSlot);
  if (CloseListOnChangeWeapon) CleanList();
  // Reads the weapon ids back from the manager, so it has to follow StoreWeapon.
  ChangeSceneClass();
}

void vx_ClassCustomize::ChangeKit(int kit) { vx_ClassManager::Instance().StoreKit(kit); }

void vx_ClassCustomize::SaveClass() { vx_ClassManager::Instance().SaveClass(); }

void vx_ClassCustomize::ReturnToScene() { vx_UtilityHelper::LoadLevel(SceneToReturn); }

void vx_ClassCustomize::WeaponScene() { vx_UtilityHelper::LoadLevel(weaponScene); }

void vx_ClassCustomize::ShowSkins() {
  cacheButtons.clear();
  const SkinData* data = SkinData::Instance();
  if (!data) return;
  for (size_t i = 0; i < data->Camos.size(); ++i) {
    const SkinInfo& skin = data->Camos[i];
    CamoButton button;
    button.m_Text = skin.Name;
    button.CamoImg = skin.Preview;
    button.ID = skin.ID;
    button.info = skin;
    // The skin the class wears now cannot be chosen again.
    button.selectable = skin.ID != m_skins[static_cast<size_t>(m_Class)];
    button.adImage = !SkinData::IsUnlocked(skin);
    button.FadeInDelay = static_cast<float>(i) * 0.1f;
    cacheButtons.push_back(button);
  }
}

void vx_ClassCustomize::OnSelectSkin(int ID, bool save, const CamoButton& button) {
  infoBut = button;
  m_skins[static_cast<size_t>(m_Class)] = ID;
  SkinRender[static_cast<size_t>(m_Class)] = ID;
  // With save false the skin is only previewed: it is worn on screen and the advertisement button
  // appears, but nothing is stored.
  adButton = !save;
  if (save) SkinData::SaveSkin(m_skins);
}

void vx_ClassCustomize::ClearSkinList() {
  adButton = false;
  // Reloading the stored skins undoes a preview: with skin 0 stored and 3 on trial, the soldier
  // returns to 0. A skin that was saved matches the store and stays.
  const SkinArray stored = SkinData::LoadSkin().value_or(SkinArray{0, 0, 0, 0});
  const size_t c = static_cast<size_t>(m_Class);
  if (stored[c] != m_skins[c]) {
    m_skins = stored;
    SkinRender[c] = stored[c];
  }
  cacheButtons.clear();
}

void vx_ClassCustomize::ADButton() {
  if (!infoBut) return;
  engine::Analytics::CustomEvent("Open skin ID " + std::to_string(infoBut->ID));
  // Only requests the advertisement; the unlock happens in Reward, when OnRewardedVideo is called.
  if (AdsManager* ads = AdsManager::Instance()) ads->ShowAdsReward();
}

// The reward type is ignored, so each payout unlocks the skin last selected.
void vx_ClassCustomize::OnRewardedVideo(int /*rewardType*/) { Reward(); }

void vx_ClassCustomize::Reward() {
  if (!infoBut) return;
  infoBut->adImage = false;
  // infoBut is a copy of the pressed button, so the matching entry in the list needs its lock mark
  // cleared separately.
  for (CamoButton& button : cacheButtons)
    if (button.ID == infoBut->ID) button.adImage = false;
  adButton = false;
  SkinData::Unlock(infoBut->info);
  // OnSelectSkin already put the previewed skin into m_skins, so this save makes the preview
  // permanent.
  SkinData::SaveSkin(m_skins);
}
