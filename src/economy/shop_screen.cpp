/*
 * Shows the shop manager's state and passes button presses back to it. BuildShopScreen creates the
 * widgets once and wires the buttons; from then on Update copies the manager's texts and flags
 * into them every frame. Button handlers change the manager alone, and the result appears at the
 * next Update. The rows are the exception to the per-frame copying: they are destroyed and built
 * again when EntriesVersion differs from the version last shown.
 */
#include "economy/shop_screen.h"

#include <cmath>
#include <string>

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui_build.h"

namespace {

using engine::build::Action;
using engine::build::Child;
using engine::build::Label;

engine::GameObject& Window(engine::GameObject& parent, const std::string& name) {
  engine::GameObject& window = Child(parent, name, false);
  window.AddComponent<engine::Panel>();
  return window;
}

// Does nothing for an empty handle or an unchanged state, so calling it every frame toggles the
// object just when the flag flips.
void Show(const engine::Handle<engine::GameObject>& object, bool shown) {
  if (object && object->activeSelf() != shown) object->SetActive(shown);
}

// Compares first, so a text that stays the same is not assigned again each frame.
void Put(const engine::Handle<engine::Text>& text, const std::string& value) {
  if (text && text->text != value) text->text = value;
}

// "DAMAGE: 45%": a bar's label and its fill.
std::string BarText(const vx_ShopManager::Bar& bar) {
  // Rounds to the nearest percent instead of cutting: a fill of 0.456 gives "46%". Preview clamps
  // the fills, which keeps the number within 0 to 100.
  return bar.label + " " + std::to_string(static_cast<int>(std::lround(bar.fill * 100))) + "%";
}

}  // namespace

// Replaces all rows with one per current entry. Old rows go first, skipping handles whose object
// is already gone; without a list panel no new ones are made.
void vx_ShopScreen::BuildRows(vx_ShopManager& shop) {
  for (auto& row : rows_)
    if (row) engine::Destroy(row.get());
  rows_.clear();
  if (!ListPanel) return;
  for (size_t i = 0; i < shop.Entries.size(); ++i) {
    const vx_ShopItemUI& entry = shop.Entries[i];
    engine::GameObject& row = engine::GameObject::Create(entry.NameText);
    row.transform().SetParent(ListPanel.get(), false);
    Label(row, "Name", entry.NameText);
    Label(row, "Class", entry.ClassText);
    if (entry.isOwned) Label(row, "Owned", "OWNED");
    if (entry.LevelLock) Label(row, "LevelLock", entry.LevelLockText);
    // The rows are rebuilt whenever the list changes, so an index into it stays valid.
    vx_ShopManager* manager = &shop;
    // A locked row gets no preview button, in line with OnPointerEnter, which ignores locked
    // entries.
    if (!entry.LevelLock)
      Action(row, "PreviewButton", "Preview", this, [manager, i] {
        // The bounds check covers a press that comes after the manager has relisted but before
        // Update has rebuilt the rows, when Entries may be shorter.
        if (i < manager->Entries.size()) manager->OnPointerEnter(manager->Entries[i]);
      });
    // Set leaves BuyButton false for owned entries, so these rows carry the owned mark instead.
    if (entry.BuyButton)
      Action(row, "BuyButton", "Buy " + entry.PriceText, this, [manager, i] {
        if (i < manager->Entries.size()) manager->OnBuy(manager->Entries[i]);
      });
    rows_.emplace_back(&row);
  }
}

void vx_ShopScreen::Update() {
  vx_ShopManager* shop = Shop.get();
  if (!shop) return;
  // shownVersion_ starts at -1 and EntriesVersion at 0, so the first Update builds the rows even
  // if nothing has been listed yet.
  if (shop->EntriesVersion != shownVersion_) {
    shownVersion_ = shop->EntriesVersion;
    BuildRows(*shop);
  }
  Show(PreviewPanel, shop->infoPreviewData.has_value());
  Put(PreviewNameText, shop->PreviewNameText);
  Put(PreviewPriceText, shop->PreviewPriceText);
  // Both arrays have four elements, so one index serves the two.
  for (size_t i = 0; i < PreviewBars.size(); ++i) Put(PreviewBars[i], BarText(shop->PreviewBars[i]));
  Show(BuyPreviewButton, shop->BuyPreviewButton);
  Show(BuyWindow, shop->BuyWindow);
  Put(BuyNameText, shop->BuyNameText);
  Put(BuyPriceText, shop->BuyPriceText);
  Show(NoCoinsWindow, shop->NoCoinsWindow);
  Show(LoadingUI, shop->LoadingUI);
  Show(PurchaseAnimationUI, shop->PurchaseAnimationUI);
  Put(MessageText, shop->LastMessage);
}

// Creates the manager before the widgets, because the button handlers refer to it. Text and object
// handles are stored in the screen as they are made, since Update reaches the widgets through
// them.
vx_ShopScreen& BuildShopScreen(engine::GameObject& parent, engine::GameObject& managerHost) {
  engine::BuildScope build(engine::ActiveScene());
  engine::GameObject& root = Child(parent, "Shop");
  vx_ShopManager& shop = managerHost.AddComponent<vx_ShopManager>();
  vx_ShopScreen& screen = root.AddComponent<vx_ShopScreen>();
  screen.Shop = &shop;
  Label(root, "Title", "SHOP");
  engine::GameObject& tabs = Child(root, "Tabs");
  // The handlers capture a reference to the manager component itself, not to a local of this
  // function, so they remain usable after it returns for as long as that component exists.
  Action(tabs, "ShopButton", "All weapons", &shop, [&shop] { shop.InstanceItems(); });
  Action(tabs, "InventoryButton", "Owned", &shop, [&shop] { shop.ShowInventory(); });
  screen.ListPanel = &Child(root, "List").transform();

  engine::GameObject& preview = Child(root, "Preview", false);
  screen.PreviewPanel = &preview;
  screen.PreviewNameText = Label(preview, "Name");
  screen.PreviewPriceText = Label(preview, "Price");
  for (size_t i = 0; i < screen.PreviewBars.size(); ++i) screen.PreviewBars[i] = Label(preview, "Bar" + std::to_string(i));
  // The button's whole object is stored, so that Update can hide it for owned items.
  screen.BuyPreviewButton = &Action(preview, "BuyButton", "Buy", &shop, [&shop] { shop.ShowCurrentPreview(); }).gameObject();

  engine::GameObject& buy = Window(root, "BuyWindow");
  screen.BuyWindow = &buy;
  Label(buy, "Question", "Buy this weapon?");
  screen.BuyNameText = Label(buy, "Name");
  screen.BuyPriceText = Label(buy, "Price");
  // Confirming leaves the window open; if the purchase fails, the player can press again without
  // choosing the item anew.
  Action(buy, "ConfirmButton", "Confirm", &shop, [&shop] { shop.BuyCurrent(); });
  // Cancel just hides the window. It does not stop a request that is already on its way.
  Action(buy, "CancelButton", "Cancel", &shop, [&shop] { shop.BuyWindow = false; });

  engine::GameObject& noCoins = Window(root, "NoCoinsWindow");
  screen.NoCoinsWindow = &noCoins;
  Label(noCoins, "Text", "You don't have enough coins for this item.");
  Action(noCoins, "CloseButton", "Close", &shop, [&shop] { shop.NoCoinsWindow = false; });

  engine::GameObject& loading = Child(root, "Loading", false);
  screen.LoadingUI = &loading;
  Label(loading, "Text", "PURCHASING...");

  engine::GameObject& bought = Window(root, "PurchaseWindow");
  screen.PurchaseAnimationUI = &bought;
  Label(bought, "Text", "PURCHASED!");
  // Closes the confirmation window as well, which has stayed open behind the notice during the
  // purchase.
  Action(bought, "CloseButton", "Close", &shop, [&shop] {
    shop.PurchaseAnimationUI = false;
    shop.BuyWindow = false;
  });

  screen.MessageText = Label(root, "Message");
  return screen;
}
