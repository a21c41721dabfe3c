// The lobby's shop screen: the weapon list with prices, owned marks and level locks, the preview
// panel, the confirmation window, and purchases through the backend's shop script. The account's
// coins and purchase record change only when the backend answers "done".
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "economy/shop_data.h"
#include "platform/engine/component.h"
#include "platform/engine/routine.h"

class vx_ShopManager;

// One list entry.
struct vx_ShopItemUI {
  std::string NameText, PriceText, ClassText;
  std::string Icon;             // the shown icon (Icons[0] for weapons)
  bool OwnedUI = false, BuyUI = false, BuyButton = false;
  bool LevelLock = false;       // the lock overlay
  std::string LevelLockText;
  bool selectable = true;
  vx_ShopItemData Info;
  int ID = 0;
  ShopItemType TypeID = ShopItemType::Weapon;
  bool isOwned = false;

  void Set(const vx_ShopItemData& item);
};

class vx_ShopManager : public engine::Behaviour {
 public:
  static constexpr const char* kPurchaseAchievement = "XqvRtm_PwzyKLHaEEw";
  // Shown to a guest or a player not signed in who presses a buy button.
  static constexpr const char* kSignInToBuy = "Sign in with an account to buy in the shop.";

  // The screen of the current scene.
  static vx_ShopManager* Instance();

  std::vector<vx_ShopItemData> Items;
  std::vector<vx_ShopItemUI> Entries;  // the created entries, in list order
  int EntriesVersion = 0;              // counts the listings, for the widgets that show them
  std::optional<vx_ShopItemData> previewData;      // in the confirmation window
  std::optional<vx_ShopItemData> infoPreviewData;  // in the preview panel
  int CurrentPrice = 0;
  bool bussy = false;

  // Widgets.
  bool NoCoinsWindow = false, LoadingUI = false, PurchaseAnimationUI = false, BuyWindow = false;
  bool BuyPreviewButton = false;
  std::string BuyIconImage, ConfirmationIcon, BuyNameText, BuyPriceText, PreviewNameText, PreviewPriceText;
  std::string PreviewIcon;
  struct Bar {
    std::string label;
    float fill = 0;
  };
  std::array<Bar, 4> PreviewBars;
  float BuyWindowScale = 1;  // the confirmation window's opening animation, 0 to 1
  // What the last purchase attempt ended with, for the player: "Purchase successfully", a
  // refusal's message, or the transfer error.
  std::string LastMessage;

  void Start() override;
  bool Ready() const { return ready_; }

  void InstanceItems();
  void ShowInventory();
  void ShowCurrentPreview();
  void BuyCurrent();
  void Preview(const vx_ShopItemData& item, bool isOwned);
  void PreviewItem(const vx_ShopItemData& item);
  // The entry's buy button and pointer-enter.
  void OnBuy(const vx_ShopItemUI& entry);
  void OnPointerEnter(const vx_ShopItemUI& entry);
  // The entry of a weapon id, if listed.
  const vx_ShopItemUI* EntryOf(int weaponId) const;

 private:
  engine::Routine Open();
  engine::Routine OpenWindow();
  engine::Routine Purchase();
  void List(bool ownedOnly);

  bool ready_ = false;
  engine::Coroutine windowAnimation_;
};
