/*
 * Runs the customizer screen, from picking a weapon to storing its parts and camo. A weapon button
 * leads through Active_Custom to Open, which makes one model current, separates it and lists its
 * camos; the option buttons then change that model's ids and Save stores them. Slot options and
 * camos share cacheButtons, so one list is removed before the other is built. Saving or starting
 * an advertisement sets isLoading, which turns away weapon and option clicks until a timer or
 * Reward clears it. A locked camo is shown on the model without being stored until Reward unlocks
 * it.
 */
#include "economy/customizer_manager.h"

#include <algorithm>

#include "match/game_data.h"
#include "match/level_manager.h"
#include "platform/engine/analytics.h"
#include "platform/engine/animator.h"
#include "platform/engine/audio.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/prefs.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "platform/engine/ui.h"
#include "services/ads_manager.h"
#include "services/utility_helper.h"
#include "platform/engine/ui_build.h"

using engine::build::Child;

// With a weapon saved earlier, Open does the full setup. Otherwise the first model is just shown
// and made current: it is not separated and no camo list is built.
void vx_CustomizerManager::Start() {
  if (engine::PlayerPrefs::HasKey(vx_CustomizerData::CustomizerWeaponKey)) {
    Open(engine::PlayerPrefs::GetString(vx_CustomizerData::CustomizerWeaponKey));
  } else if (engine::Transform* root = m_Manager.get(); root && !root->children().empty()) {
    for (engine::Transform* child : root->children()) child->gameObject().SetActive(false);
    engine::GameObject& first = root->children().front()->gameObject();
    first.SetActive(true);
    MakeCurrent(first.GetComponent<vx_Customizer>());
  }
  if (m_Manager && m_Manager->children().empty())
    engine::Debug::LogError("has no child in this Manager: " + m_Manager->gameObject().name());
  BuildWeaponList();
  RefreshTexts();
}

// Sets the model and its name together; a null model empties the name too.
void vx_CustomizerManager::MakeCurrent(vx_Customizer* model) {
  CurrentCustomizer = model;
  CurrentName = model ? model->WeaponName : "";
}

// A missing level manager counts as level 0, so a bought weapon with a price and LevelUnlock 1
// stays locked then.
bool vx_CustomizerManager::IsWeaponUnlocked(const std::string& weaponName) const {
  if (!isWeaponBought) return true;
  const vx_GameData* catalogue = vx_GameData::Instance();
  if (!catalogue) return true;
  const std::int32_t id = catalogue->GetWeaponID(weaponName);
  const vx_GunInfo& gun = catalogue->GetWeapon(weaponName);
  // A free weapon skips the level test as well: price 0 with LevelUnlock 10 is open at level 0.
  if (gun.Price == 0) return true;
  const vx_LevelManager* levels = vx_LevelManager::Instance();
  const int level = levels ? levels->GetLevelID() : 0;
  return isWeaponBought(id) && gun.LevelUnlock <= level;
}

// Lists the unlocked weapons first, each group in AllCustom order: A locked, B open, C locked, D
// open gives B, D, A, C. It appends to WeaponButtons without clearing, so a second call would add
// a second set.
void vx_CustomizerManager::BuildWeaponList() {
  engine::Transform* panel = CustomizerPanel.get();
  if (!panel) return;
  std::vector<vx_Customizer*> unlocked, locked;
  for (const auto& model : AllCustom)
    if (model) (IsWeaponUnlocked(model->WeaponName) ? unlocked : locked).push_back(model.get());
  for (const std::vector<vx_Customizer*>* group : {&unlocked, &locked}) {
    for (vx_Customizer* model : *group) {
      const bool open = group == &unlocked;
      const std::string name = model->WeaponName;
      engine::GameObject& object = Child(*panel, "Weapon_" + name);
      object.AddComponent<engine::Text>().text = open ? name : name + " (locked)";
      auto& button = object.AddComponent<engine::Button>();
      button.interactable = open;
      auto& info = object.AddComponent<vx_CustomizerInfoButton>();
      info.WeaponName = name;
      info.unlocked = open;
      engine::GameObject& lock = Child(object.transform(), "Lock");
      lock.AddComponent<engine::Image>().sprite = "lock";
      lock.SetActive(!open);
      info.LockMark = &lock;
      // The name is captured by value because the handler outlives this loop. A locked weapon gets
      // no handler at all.
      if (open) button.onClick.Subscribe(this, [this, name] { Active_Custom(name); });
      WeaponButtons.emplace_back(&info);
    }
  }
}

// Clears the old weapon's buttons at once but swaps the model halfway through the "Change"
// animation: a state of 1 s opens the new weapon after 0.5 s. Until then CurrentName is already
// the new weapon while CurrentCustomizer is still the old model.
void vx_CustomizerManager::Active_Custom(const std::string& name) {
  if (isLoading) return;
  RemoveOptionButtons(false);
  ShowAdButton(false);
  CurrentName = name;
  float delay = 0;
  if (engine::Animator* animator = RootAnim.get()) {
    animator->Play("Change");
    delay = animator->GetStateLength("Change") / 2;
  }
  // Without an animator, or with a state of no length, there is nothing to wait for.
  if (delay <= 0) {
    Open(name);
    return;
  }
  Invoke("OpenWeapon", [this, name] { Open(name); }, delay);
}

// Expects the previous option buttons to be gone already, since ShowCamos adds to them.
void vx_CustomizerManager::Open(const std::string& name) {
  engine::Transform* root = m_Manager.get();
  if (!root || root->children().empty()) return;
  vx_Customizer* found = nullptr;
  // The search does not stop at a match, so among children with the same name the last one wins.
  for (engine::Transform* child : root->children())
    if (auto* model = child->gameObject().GetComponent<vx_Customizer>(); model && model->WeaponName == name) found = model;
  if (!found) {
    // A weapon saved last that this screen no longer shows: the first model instead.
    engine::Debug::LogWarning("The customizer has no weapon " + name + "; showing the first one.");
    found = root->children().front()->gameObject().GetComponent<vx_Customizer>();
    if (!found) return;
  }
  // Runs after the early returns, so a failed search leaves the model on screen as it was.
  for (engine::Transform* child : root->children()) child->gameObject().SetActive(false);
  found->gameObject().SetActive(true);
  MakeCurrent(found);
  // Separate works on CurrentCustomizer, so MakeCurrent has to come first. It toggles, hence the
  // test: a model left separated must not be united here.
  if (!found->Customize()) Separate();
  // CurrentName rather than name, because the fallback above may have opened another weapon.
  ShowCamos(CurrentName);
  RefreshTexts();
}

void vx_CustomizerManager::RemoveOptionButtons(bool camoCheck) {
  for (const auto& button : cacheButtons)
    if (button) engine::Destroy(button.get());
  cacheButtons.clear();
  vx_Customizer* model = CurrentCustomizer.get();
  if (!camoCheck || !model) return;
  // An unreadable stored value counts as five zeros here, which brings back camo 0.
  const AttachmentIds stored = vx_CustomizerData::LoadAttachmentsForWeapon(model->WeaponName).value_or(AttachmentIds{});
  // OnSelectCamo does not save a locked camo, so a preview shows up as a difference: stored 0
  // against 7 on the model puts camo 0 back on.
  if (stored[vx_Customizer::kCamoSlot] != model->AttachmentsIDs[vx_Customizer::kCamoSlot]) {
    model->ChangeCamo(stored[vx_Customizer::kCamoSlot]);
    ShowAdButton(false);
  }
}

// The button starts transparent and turns opaque after index * 0.1 s, so a list appears one entry
// after another: index 0 without delay, index 3 after 0.3 s.
engine::GameObject& vx_CustomizerManager::OptionButton(engine::Transform& panel, const std::string& label, int index,
                                                       bool selectable, bool locked) {
  engine::GameObject& object = Child(panel, "Option" + std::to_string(index));
  object.AddComponent<engine::Text>().text = label + (locked ? " (locked)" : "") + (selectable ? "" : " (chosen)");
  object.AddComponent<engine::Button>().interactable = selectable;
  auto& group = object.AddComponent<engine::CanvasGroup>();
  group.alpha = 0;
  // The list can be replaced before the delay is over, so the callback holds a handle and checks
  // it.
  engine::Handle<engine::CanvasGroup> fading(&group);
  Invoke("FadeIn" + std::to_string(index), [fading] { if (fading) fading->alpha = 1; }, index * 0.1f);
  cacheButtons.emplace_back(&object);
  return object;
}

// Does nothing while the model is united. The old list goes first, and with it a camo that was
// just a preview.
void vx_CustomizerManager::ChangeAttachWindow(int type) {
  vx_Customizer* model = CurrentCustomizer.get();
  if (!model || !model->Customize()) return;
  RemoveOptionButtons(true);
  if (type == vx_Customizer::kCamoSlot) {
    ShowCamos(model->WeaponName);
    return;
  }
  if (type < 0 || type >= kAttachmentSlots || !AttachPanel) return;
  const std::vector<CustomizerModelInfo>& list = model->Attachments.Slot(type);
  for (int i = 0; i < static_cast<int>(list.size()); ++i) {
    const CustomizerModelInfo& entry = list[i];
    const std::string label = entry.Info.Name.empty() ? entry.Name : entry.Info.Name;
    // The option already on the model is the one that cannot be clicked.
    engine::GameObject& object = OptionButton(*AttachPanel, label, i, entry.ID != model->AttachmentsIDs[type], false);
    auto& info = object.AddComponent<vx_AttachmentInfoButton>();
    info.Slot = type;
    info.Info = entry.Info;
    info.ID = entry.ID;
    const int id = entry.ID;
    object.GetComponent<engine::Button>()->onClick.Subscribe(this, [this, type, id] { OnSelectAttachment(type, id); });
  }
}

// Adds buttons without removing old ones; Active_Custom and ChangeAttachWindow clear the list
// before they get here.
void vx_CustomizerManager::ShowCamos(const std::string& weapon) {
  vx_Customizer* model = CurrentCustomizer.get();
  const vx_CustomizerData* data = vx_CustomizerData::Instance();
  const CustomizerInfo* info = data ? data->GetWeapon(weapon) : nullptr;
  if (!model || !info || !CamoPanel) return;
  for (int i = 0; i < static_cast<int>(info->Camos.size()); ++i) {
    const CamoInfo& camo = info->Camos[i];
    const bool unlocked = vx_CustomizerData::IsCamoUnlocked(weapon, camo.ID);
    // A locked camo stays clickable, since clicking it is how it is previewed and offered for an
    // advertisement.
    engine::GameObject& object =
        OptionButton(*CamoPanel, camo.Name, i, camo.ID != model->AttachmentsIDs[vx_Customizer::kCamoSlot], !unlocked);
    Child(object.transform(), "Preview").AddComponent<engine::Image>().sprite = camo.Preview;
    engine::GameObject& lock = Child(object.transform(), "Lock");
    lock.AddComponent<engine::Image>().sprite = "lock";
    lock.SetActive(!unlocked);
    auto& button = object.AddComponent<vx_AttachmentInfoButton>();
    button.isCamo = true;
    button.WeaponName = weapon;
    button.ID = camo.ID;
    button.LockMark = &lock;
    engine::Handle<vx_AttachmentInfoButton> handle(&button);
    const int id = camo.ID;
    // The unlock state is read again on each click, so a camo unlocked by Reward after the list
    // was built is saved directly. The button is held by handle because it may be destroyed with
    // its list.
    object.GetComponent<engine::Button>()->onClick.Subscribe(this, [this, handle, id, weapon] {
      OnSelectCamo(id, vx_CustomizerData::IsCamoUnlocked(weapon, id), handle.get());
    });
  }
}

// Stores the choice at once. Save then sets isLoading, so another click within kSaveLock is
// ignored.
void vx_CustomizerManager::OnSelectAttachment(int type, int ID) {
  vx_Customizer* model = CurrentCustomizer.get();
  if (isLoading || !model || type < 0 || type >= kAttachmentSlots) return;
  model->AttachmentsIDs[type] = ID;
  model->PlayAppearance(type);
  Play(OnChangeAttachmentSound);
  Save();
  // The list shows the new choice as the chosen one.
  for (const auto& object : cacheButtons) {
    const auto* info = object ? object->GetComponent<vx_AttachmentInfoButton>() : nullptr;
    if (!info || info->isCamo) continue;
    object->GetComponent<engine::Button>()->interactable = info->ID != ID;
    object->GetComponent<engine::Text>()->text = (info->Info.Name.empty() ? object->name() : info->Info.Name) +
                                                 (info->ID == ID ? " (chosen)" : "");
  }
}

// With save false this is a preview: the model changes and the advertisement button appears, but
// nothing is stored.
void vx_CustomizerManager::OnSelectCamo(int ID, bool save, vx_AttachmentInfoButton* button) {
  vx_Customizer* model = CurrentCustomizer.get();
  if (isLoading || !model) return;
  // ADButton and Reward take the weapon and camo id from this button later on.
  infoBut = button;
  model->ChangeCamo(ID);
  Play(OnChangeCamoSound);
  ShowAdButton(!save);
  if (save) Save();
  for (const auto& object : cacheButtons) {
    const auto* info = object ? object->GetComponent<vx_AttachmentInfoButton>() : nullptr;
    if (info && info->isCamo) object->GetComponent<engine::Button>()->interactable = info->ID != ID;
  }
}

void vx_CustomizerManager::ADButton() {
  vx_AttachmentInfoButton* button = infoBut.get();
  const vx_CustomizerData* data = vx_CustomizerData::Instance();
  const CustomizerInfo* info = data && button ? data->GetWeapon(button->WeaponName) : nullptr;
  const CamoInfo* camo = info ? info->GetCamo(button->ID) : nullptr;
  // Without a remembered camo button that still matches the data, no advertisement is started and
  // no lock is set.
  if (!camo) return;
  engine::Analytics::CustomEvent("Open " + button->WeaponName + " " + camo->Name);
  SetLoading(kAdvertisementLock);
  if (AdsManager* ads = AdsManager::Instance()) ads->ShowAdsReward();
}

// Ends the lock set by ADButton without waiting out its time, then turns the previewed camo into
// an unlocked and stored one.
void vx_CustomizerManager::Reward() {
  CancelInvoke("HideLoading");
  isLoading = false;
  vx_AttachmentInfoButton* button = infoBut.get();
  if (!button || !button->isCamo) return;
  if (button->LockMark) button->LockMark->SetActive(false);
  ShowAdButton(false);
  vx_CustomizerData::UnlockCamo(button->WeaponName, button->ID);
  // Takes the mark out of the label, so "Gold (locked)" becomes "Gold".
  if (engine::Text* label = button->GetComponent<engine::Text>()) {
    const std::string locked = " (locked)";
    if (auto at = label->text.find(locked); at != std::string::npos) label->text.erase(at, locked.size());
  }
  // Writes the model's current ids, previewed camo included, and starts the short save lock.
  Save();
}

void vx_CustomizerManager::Randomize() {
  vx_Customizer* model = CurrentCustomizer.get();
  if (!model) return;
  for (int k = 0; k < kAttachmentSlots; ++k) {
    // A slot without options keeps its id.
    const int size = static_cast<int>(model->Attachments.Slot(k).size());
    if (size > 0) model->AttachmentsIDs[k] = engine::Random::Range(0, size);
  }
  const vx_CustomizerData* data = vx_CustomizerData::Instance();
  if (const CustomizerInfo* info = data ? data->GetWeapon(model->WeaponName) : nullptr) {
    std::vector<int> unlocked;
    for (std::size_t i = 0; i < info->Camos.size(); ++i)
      if (i == 0 || vx_CustomizerData::IsCamoUnlocked(model->WeaponName, static_cast<int>(i)))
        unlocked.push_back(info->Camos[i].ID);
    if (!unlocked.empty()) model->ChangeCamo(unlocked[engine::Random::Range(0, static_cast<int>(unlocked.size()))]);
  }
  ShowAdButton(false);
  // One save covers all slots and the camo. Calling OnSelectAttachment per slot would not work:
  // its first save sets isLoading and the next call returns early.
  Save();
}

void vx_CustomizerManager::Separate() {
  vx_Customizer* model = CurrentCustomizer.get();
  if (!model) return;
  model->ToggleSeparate();
  // A separated model does not turn by itself; AutoRotate keeps the same rule from its side.
  if (model->Customize() && model->AutoRot) model->AutoRot = false;
  // Uniting closes the option list and drops a previewed camo.
  if (!model->Customize()) RemoveOptionButtons(true);
  Play(AttachSound);
  ShowAdButton(false);
  RefreshTexts();
}

void vx_CustomizerManager::AutoRotate() {
  vx_Customizer* model = CurrentCustomizer.get();
  if (!model) return;
  // Unites first, so the toggle below starts from a united model.
  if (model->Customize()) Separate();
  model->AutoRot = !model->AutoRot;
  RefreshTexts();
}

// The first label names what a click will do, so it reads "UNITE" while the model is separated;
// the second shows the current state. Without a model they read "SEPARATE" and "[OFF]".
void vx_CustomizerManager::RefreshTexts() {
  const vx_Customizer* model = CurrentCustomizer.get();
  if (engine::Text* text = SeparateText.get()) text->text = model && model->Customize() ? "UNITE" : "SEPARATE";
  if (engine::Text* text = AutoRotateText.get())
    text->text = model && model->AutoRot ? "AUTOROTATE [ON]" : "AUTOROTATE [OFF]";
}

void vx_CustomizerManager::Save() {
  vx_Customizer* model = CurrentCustomizer.get();
  if (!model) return;
  vx_CustomizerData::SaveAttachmentsForWeapon(model->WeaponName, model->AttachmentsIDs);
  engine::Debug::Log("successfully saved");
  SetLoading(kSaveLock);
}

void vx_CustomizerManager::SetLoading(float seconds) {
  isLoading = true;
  // Drops the earlier timer so the newest lock runs its full length. Otherwise Randomize pressed
  // 1.9 s into the 2 s advertisement lock would have its save lock ended after 0.1 s.
  CancelInvoke("HideLoading");
  Invoke("HideLoading", [this] { HideLoading(); }, seconds);
}

void vx_CustomizerManager::ShowAdButton(bool shown) {
  if (engine::GameObject* button = adButton.get()) button->SetActive(shown);
}

void vx_CustomizerManager::Play(const engine::AudioClip& clip) {
  if (engine::AudioSource* source = Source.get(); source && clip) source->PlayOneShot(clip);
}

void vx_CustomizerManager::Update() {
  if (engine::GameObject* marker = loading.get()) marker->SetActive(isLoading);
  engine::Image* rect = LoadingRect.get();
  if (!rect) return;
  const float dt = engine::Time::deltaTime();
  // Fades in over 0.5 s and out over 0.2 s, held within 0 and 1: a frame of 0.1 s adds 0.2 or
  // takes away 0.5.
  rect->color.a = isLoading ? std::min(1.0f, rect->color.a + dt / 0.5f) : std::max(0.0f, rect->color.a - dt / 0.2f);
  if (isLoading) {
    engine::Transform& turning = rect->transform();
    turning.SetLocalEulerAngles(turning.localEulerAngles() + engine::Vector3{0, 0, 20});
  }
}

void vx_CustomizerManager::LoadScene(const std::string& scene) { vx_UtilityHelper::LoadLevel(scene); }

void vx_CustomizerManager::Exit() { LoadScene(ReturnScene); }
void vx_CustomizerManager::ClassScene() { LoadScene(classScene); }
