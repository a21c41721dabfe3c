/*
 * Builds the weapon customizer: a canvas with the panels and buttons, and a separate "Manager"
 * object holding one model per weapon of the customizer data. The screen component is created
 * first, because each model keeps a pointer to it and each slot button calls it. BuildModel then
 * fills a model's parallel slot arrays, and the finished model is added to the screen's list.
 * Buttons do no work themselves: they forward to the screen component, which reaches the widgets
 * through the pointers set here.
 */
#include "app/scenes/customizer_scene.h"

#include <array>
#include <string>

#include "accounts/database.h"
#include "accounts/login_user_info.h"
#include "economy/customizer_manager.h"
#include "economy/touch_pad_customizer.h"
#include "match/game_data.h"
#include "platform/engine/animator.h"
#include "platform/engine/audio.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/transform.h"
#include "platform/engine/ui.h"
#include "platform/engine/ui_build.h"

namespace {

using engine::build::Child;
using engine::build::LabelledButton;

// The position in this list is the type number that a button passes to ChangeAttachWindow and the
// index of its entry in SlotNotes and SlotButtons. The last entry, the camo, has a button but no
// root on the model, so this list is one longer than the root tables.
constexpr std::array<const char*, 5> kSlotButtonNames = {"SuppressorSlot", "SightSlot", "ForegripSlot", "MagazineSlot",
                                                         "CamoSlot"};
// Indexed by attachment slot, like the two position tables below; reorder all three together. Each
// name also gives the name of the slot's exploded-view marker, for example "BarrelRootPlace".
constexpr std::array<const char*, kAttachmentSlots> kRootNames = {"BarrelRoot", "OpticsRoot", "FeederRoot", "CylinderRoot"};
// Where each slot's root sits on the model, and where it moves in the exploded view.
constexpr std::array<engine::Vector3, kAttachmentSlots> kRootPositions = {
    engine::Vector3{0, 0, 0.6f}, engine::Vector3{0, 0.1f, 0.1f}, engine::Vector3{0, -0.08f, 0.35f},
    engine::Vector3{0, -0.12f, 0}};
constexpr std::array<engine::Vector3, kAttachmentSlots> kSeparatedOffsets = {
    engine::Vector3{0, 0, 0.35f}, engine::Vector3{0, 0.25f, 0}, engine::Vector3{0, -0.25f, 0.1f},
    engine::Vector3{0, -0.3f, -0.1f}};

// Builds one weapon's object under the given parent and returns its component, which belongs to
// that object. The model keeps the address of the screen, so the screen must outlive it.
vx_Customizer& BuildModel(engine::Transform& manager, const CustomizerInfo& info, vx_CustomizerManager& screen) {
  engine::GameObject& object = Child(manager, info.WeaponName, false);
  object.AddComponent<engine::Canvas>();  // its slot buttons are operated like the screen's
  auto& model = object.AddComponent<vx_Customizer>();
  model.WeaponName = info.WeaponName;
  // Without a catalogue the ID keeps the component's default value; the rest of the model is still
  // built.
  if (const vx_GameData* catalogue = vx_GameData::Instance()) model.WeaponID = catalogue->GetWeaponID(info.WeaponName);
  model.Manager = &screen;
  auto& mesh = object.AddComponent<vx_MeshRenderer>();
  mesh.materials = {info.WeaponName + "_body"};
  // The body mesh is listed here so that the camo code has a renderer to work on; its material is
  // named after the weapon, with "_body" added.
  model.CamoRender.Render.emplace_back(&mesh);
  for (int slot = 0; slot < kAttachmentSlots; ++slot) {
    engine::GameObject& root = Child(object.transform(), kRootNames[slot]);
    root.transform().SetLocalPosition(kRootPositions[slot]);
    // The marker is a sibling of the root, not its child, so moving the root towards it does not
    // move the marker as well.
    engine::GameObject& place = Child(object.transform(), std::string(kRootNames[slot]) + "Place");
    place.transform().SetLocalPosition(kRootPositions[slot] + kSeparatedOffsets[slot]);
    model.Positions.Roots[slot] = &root.transform();
    model.Positions.Places[slot] = &place.transform();
    const std::vector<AttachInfo>& options = info.Attachments.Slot(slot);
    // An option's ID is its index in the data's list for that slot, so reordering that list
    // changes the IDs.
    for (int id = 0; id < static_cast<int>(options.size()); ++id) {
      engine::GameObject& option = Child(root.transform(), options[id].Name, false);
      model.Attachments.Slot(slot).push_back({options[id].Name, id, &option, options[id]});
    }
  }
  // Runs over the five button types, not the four attachment slots, so that the camo gets its
  // button and note too.
  for (int type = 0; type < static_cast<int>(kSlotButtonNames.size()); ++type) {
    engine::Button& button = LabelledButton(object.transform(), kSlotButtonNames[type], kSlotButtonNames[type]);
    button.gameObject().SetActive(false);
    engine::Text& note = Child(object.transform(), std::string(kSlotButtonNames[type]) + "Note", false).AddComponent<engine::Text>();
    note.fontSize = 10;
    model.SlotNotes[type] = &note;
    // The type is captured by value, since the loop variable is gone by the time of a click; the
    // screen is captured by reference and is also the subscriber.
    button.onClick.Subscribe(&screen, [&screen, type] { screen.ChangeAttachWindow(type); });
    model.SlotButtons[type] = &button.gameObject();
  }
  return model;
}

}  // namespace

// Creates the screen component, then its widgets, then the models that point back to it.
void BuildCustomizerScene(engine::Scene& scene) {
  engine::BuildScope build(scene);
  engine::GameObject& root = engine::GameObject::Create("Customizer");
  root.AddComponent<engine::Canvas>();
  auto& screen = root.AddComponent<vx_CustomizerManager>();
  screen.Source = &root.AddComponent<engine::AudioSource>();
  auto& animator = root.AddComponent<engine::Animator>();
  animator.SetStateLength("Change", 0.4f);
  screen.RootAnim = &animator;
  engine::Transform& canvas = root.transform();
  Child(canvas, "Title").AddComponent<engine::Text>().text = "WEAPON CUSTOMIZER";
  screen.CustomizerPanel = &Child(canvas, "Weapons").transform();
  screen.AttachPanel = &Child(canvas, "Attachments").transform();
  screen.CamoPanel = &Child(canvas, "Camos").transform();

  engine::Button& separate = LabelledButton(canvas, "Separate", "SEPARATE");
  // The label is a Text on the button's own object, so the screen can reword it through this
  // pointer. The auto-rotate button below works the same way.
  screen.SeparateText = separate.GetComponent<engine::Text>();
  separate.onClick.Subscribe(&screen, [&screen] { screen.Separate(); });
  engine::Button& rotate = LabelledButton(canvas, "AutoRotate", "AUTOROTATE [OFF]");
  screen.AutoRotateText = rotate.GetComponent<engine::Text>();
  rotate.onClick.Subscribe(&screen, [&screen] { screen.AutoRotate(); });
  LabelledButton(canvas, "Random", "RANDOM").onClick.Subscribe(&screen, [&screen] { screen.Randomize(); });
  engine::Button& ad = LabelledButton(canvas, "ADButton", "WATCH A VIDEO TO UNLOCK");
  ad.gameObject().SetActive(false);
  ad.onClick.Subscribe(&screen, [&screen] { screen.ADButton(); });
  screen.adButton = &ad.gameObject();
  LabelledButton(canvas, "ClassScene", "CLASSES").onClick.Subscribe(&screen, [&screen] { screen.ClassScene(); });
  LabelledButton(canvas, "Exit", "BACK").onClick.Subscribe(&screen, [&screen] { screen.Exit(); });
  engine::GameObject& loading = Child(canvas, "Loading", false);
  loading.AddComponent<engine::Text>().text = "Saving...";
  screen.loading = &loading;
  engine::Image& spinner = Child(canvas, "LoadingRect").AddComponent<engine::Image>();
  spinner.sprite = "loading";
  // Fully transparent at first: the object stays active and only its alpha hides it.
  spinner.color.a = 0;
  screen.LoadingRect = &spinner;

  Child(canvas, "TouchPad").AddComponent<TouchPadCustomizer>();
  engine::GameObject& models = engine::GameObject::Create("Manager");
  screen.m_Manager = &models.transform();
  // Without customizer data the screen comes up with its buttons but no weapon models.
  if (const vx_CustomizerData* data = vx_CustomizerData::Instance())
    for (const CustomizerInfo& info : data->Weapons) screen.AllCustom.emplace_back(&BuildModel(models.transform(), info, screen));

  // The account's purchases decide the locks; a device without an account store locks nothing.
  if (vx_DataBase::Instance()) {
    // The store is looked up again at each call, because it or its user may be gone by then. No
    // store or no signed-in user counts as not bought.
    screen.isWeaponBought = [](int weaponId) {
      const vx_DataBase* store = vx_DataBase::Instance();
      return store && store->LocalUser && store->LocalUser->ShopData.isItemPurchase(ShopItemType::Weapon, weaponId);
    };
  }
}
