/*
 * Draws the state of a vx_ClassCustomize model as widgets and passes button presses back to it.
 * BuildClassScreen creates the model and the screen on one canvas object and wires the fixed
 * buttons straight to model methods. From then on Update polls the model: it copies changed texts,
 * shows or hides the advertisement button, and rebuilds a list when the text key describing its
 * rows differs from the last one. The two lists stay empty until the first Update fills them.
 */
#include "economy/class_screen.h"

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui_build.h"

namespace {

using engine::build::Action;
using engine::build::Child;
using engine::build::Label;

// Loops over a copy of the child list, so that destroying children can't disturb the iteration.
void Clear(engine::Transform& list) {
  const std::vector<engine::Transform*> children = list.children();
  for (engine::Transform* child : children) engine::Destroy(&child->gameObject());
}

// What a list shows, so that its rows are rebuilt only when it changes.
std::string WeaponsKey(const vx_ClassCustomize& model) {
  // The slot number comes first, so switching slots changes the key even when both lists hold the
  // same entries. Slot 0 with one selectable entry "Rifle" and no lock text gives "0|Rifle+".
  std::string key = std::to_string(model.CurrentSlot);
  for (const vx_ClassInfoUI& entry : model.PanelWeaponList)
    key += "|" + entry.NameText + (entry.selectable ? "+" : "-") + entry.LevelLockText;
  return key;
}

// Joins what a skin row shows: its text, whether it can be pressed and whether it is locked. A
// locked but selectable "Desert" gives "|Desert+L", and without the lock "|Desert+", so unlocking
// it triggers a rebuild.
std::string SkinsKey(const vx_ClassCustomize& model) {
  std::string key;
  for (const CamoButton& button : model.cacheButtons)
    key += "|" + button.m_Text + (button.selectable ? "+" : "-") + (button.adImage ? "L" : "");
  return key;
}

}  // namespace

void vx_ClassScreen::BuildWeaponRows(vx_ClassCustomize& model) {
  if (!WeaponList) return;
  Clear(*WeaponList);
  vx_ClassCustomize* owner = &model;
  for (size_t i = 0; i < model.PanelWeaponList.size(); ++i) {
    const vx_ClassInfoUI& entry = model.PanelWeaponList[i];
    const std::string caption = entry.LevelLock ? entry.NameText + " (" + entry.LevelLockText + ")" : entry.NameText;
    // The handler keeps the model and an index, not a reference to the entry, since the model may
    // refill its list while the button exists. The index is checked again at the press for the
    // same reason.
    engine::Button& button = Action(*WeaponList, entry.NameText, caption, this, [owner, i] {
      if (i < owner->PanelWeaponList.size()) owner->Press(owner->PanelWeaponList[i]);
    });
    button.interactable = entry.selectable;
  }
}

void vx_ClassScreen::BuildSkinRows(vx_ClassCustomize& model) {
  if (!SkinList) return;
  Clear(*SkinList);
  vx_ClassCustomize* owner = &model;
  for (size_t i = 0; i < model.cacheButtons.size(); ++i) {
    const CamoButton& skin = model.cacheButtons[i];
    const std::string caption = skin.adImage ? skin.m_Text + " (locked)" : skin.m_Text;
    engine::Button& button = Action(*SkinList, skin.m_Text, caption, this, [owner, i] {
      if (i >= owner->cacheButtons.size()) return;
      // Works on a copy, so the button passed on stays valid even if the call changes
      // cacheButtons. The second argument is true when the skin carries no advertisement mark.
      const CamoButton pressed = owner->cacheButtons[i];
      owner->OnSelectSkin(pressed.ID, !pressed.adImage, pressed);
    });
    button.interactable = skin.selectable;
  }
}

void vx_ClassScreen::Update() {
  vx_ClassCustomize* model = Model.get();
  if (!model) return;
  // Texts are compared before they are assigned, so an unchanged model causes no writes to the
  // widgets.
  if (ClassText && ClassText->text != model->ClassText) ClassText->text = model->ClassText;
  for (size_t slot = 0; slot < SlotTexts.size(); ++slot)
    if (SlotTexts[slot] && SlotTexts[slot]->text != model->HUD[slot].WeaponNameText)
      SlotTexts[slot]->text = model->HUD[slot].WeaponNameText;
  // The initial key "-" can't match: this key holds a slot number, and the skins key is either
  // empty or starts with "|". The first Update with a model therefore builds both lists.
  if (std::string key = WeaponsKey(*model); key != shownWeapons_) {
    shownWeapons_ = std::move(key);
    BuildWeaponRows(*model);
  }
  if (std::string key = SkinsKey(*model); key != shownSkins_) {
    shownSkins_ = std::move(key);
    BuildSkinRows(*model);
  }
  if (AdButton && AdButton->activeSelf() != model->adButton) AdButton->SetActive(model->adButton);
}

vx_ClassScreen& BuildClassScreen(const std::string& sceneToReturn) {
  engine::BuildScope build(engine::ActiveScene());
  engine::GameObject& root = engine::GameObject::Create("ClassCustomizer");
  root.AddComponent<engine::Canvas>();
  vx_ClassCustomize& model = root.AddComponent<vx_ClassCustomize>();
  model.SceneToReturn = sceneToReturn;
  vx_ClassScreen& screen = root.AddComponent<vx_ClassScreen>();
  screen.Model = &model;
  engine::Transform& canvas = root.transform();

  screen.ClassText = Label(canvas, "Class");
  engine::Transform& classes = Child(canvas, "Classes").transform();
  // The class is captured by value because the loop variable is gone by the time of a press. The
  // model is captured by reference and belongs to the same root object as the buttons.
  for (PlayerClass playerClass : {PlayerClass::Assault, PlayerClass::Recon, PlayerClass::Support, PlayerClass::Engineer})
    Action(classes, std::string(ToString(playerClass)) + "Button", vx_ClassCustomize::ClassTitle(playerClass), &model,
           [&model, playerClass] { model.ChangeClass(playerClass); });

  static constexpr std::array<const char*, vx_ClassCustomize::kSlots> kSlotNames = {"PrimarySlot", "SecondarySlot",
                                                                                    "KnifeSlot", "GrenadeSlot"};
  engine::Transform& slots = Child(canvas, "Slots").transform();
  for (int slot = 0; slot < vx_ClassCustomize::kSlots; ++slot) {
    engine::Button& button = Action(slots, kSlotNames[slot], "", &model, [&model, slot] { model.ShowList(slot); });
    // The slot button is created with an empty caption, and its own text component is kept here.
    // Update later writes the weapon name into it.
    screen.SlotTexts[slot] = button.gameObject().GetComponent<engine::Text>();
  }
  screen.WeaponList = &Child(canvas, "WeaponList").transform();

  Action(canvas, "SkinsButton", "Skins", &model, [&model] { model.ShowSkins(); });
  screen.SkinList = &Child(canvas, "SkinList").transform();
  engine::Button& ad = Action(canvas, "ADButton", "Watch a video to unlock", &model, [&model] { model.ADButton(); });
  // Starts hidden. Update shows it once the model's adButton flag is set.
  ad.gameObject().SetActive(false);
  screen.AdButton = &ad.gameObject();

  Action(canvas, "CustomizerButton", "Weapon customizer", &model, [&model] { model.WeaponScene(); });
  Action(canvas, "BackButton", "Back", &model, [&model] { model.ReturnToScene(); });
  return screen;
}
