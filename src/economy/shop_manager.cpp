/*
 * Builds the list of weapons for sale or owned, holds the texts and flags of the preview and
 * confirmation panels, and carries out purchases. Start runs Open, which loads the game data and
 * fills Items; List turns Items into Entries and raises EntriesVersion so that a view knows to
 * redraw. A buy press goes through OnBuy or ShowCurrentPreview to PreviewItem, which stores
 * previewData and CurrentPrice, and BuyCurrent and the Purchase coroutine then work from those two
 * fields. A confirmed purchase is put on the account first, then the list is built again from it.
 */
#include "economy/shop_manager.h"

#include <algorithm>
#include <cctype>

#include "accounts/backend_request.h"
#include "accounts/database.h"
#include "accounts/protocol/protocol.h"
#include "match/game_data.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/web/web_request.h"
#include "services/social_instance.h"

using engine::Debug;

namespace {

std::string Upper(std::string text) {
  // The lambda takes an unsigned char because std::toupper has undefined behaviour for a negative
  // char.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

std::string Dollars(int price) { return "$" + std::to_string(price); }

// The opening animation's scale curve: a small overshoot, settling at 1.
float ScaleCurve(float t) { return t < 0.8f ? t * 1.3f : 1.04f - (t - 0.8f) * 0.2f; }

}  // namespace

void vx_ShopItemUI::Set(const vx_ShopItemData& item) {
  Icon.clear();
  Info = item;
  ID = item.ID;
  TypeID = item.Type;
  NameText = Upper(item.Name);
  ClassText = item.GunInfo.allClass ? "All" : ToString(item.GunInfo.playerClass);
  const vx_DataBase* store = vx_DataBase::Instance();
  const bool bought = store && store->LocalUser && store->LocalUser->ShopData.isItemPurchase(item.Type, item.ID);
  // A price of 0 or less counts as owned even with no database or signed-in user; a priced item
  // needs a purchase record.
  isOwned = item.Price < 1 || bought;
  selectable = !isOwned;
  OwnedUI = isOwned;
  BuyUI = !isOwned;
  BuyButton = !isOwned;
  PriceText = isOwned ? std::string() : Dollars(item.Price);
  if (item.Type == ShopItemType::Weapon) Icon = item.GunInfo.GunIcon;
  LevelLock = item.Type == ShopItemType::Weapon && LevelLocked(item.GunInfo);
  // The leading :: is needed: inside this struct the plain name means the string member, which
  // hides the free function.
  LevelLockText = LevelLock ? ::LevelLockText(item.GunInfo) : std::string();
}

vx_ShopManager* vx_ShopManager::Instance() {
  static engine::CachedFind<vx_ShopManager> find;
  return find.get();
}

void vx_ShopManager::Start() { StartCoroutine(Open()); }

engine::Routine vx_ShopManager::Open() {
  if (!vx_GameData::isDataCached) co_await vx_GameData::AsyncLoadData();
  // A list that is already filled is kept. Without game data Items stays empty, and the shop still
  // becomes ready with no entries.
  if (Items.empty())
    if (const vx_GameData* game = vx_GameData::Instance()) Items = WeaponItems(game->AllWeapons);
  InstanceItems();
  ready_ = true;
}

void vx_ShopManager::List(bool ownedOnly) {
  Entries.clear();
  // Raised even when the new list equals the old one, because Entries was refilled and rows built
  // from it have to be made again.
  ++EntriesVersion;
  const vx_DataBase* store = vx_DataBase::Instance();
  const bool showFree = vx_ShopData::Instance().ShowFreeItems;
  for (size_t i = 0; i < Items.size(); ++i) {
    const vx_ShopItemData& item = Items[i];
    if (ownedOnly) {
      // With no database every item passes as owned; with a database but no signed-in user, just
      // the free ones do.
      const bool owned = !store || item.Price <= 0 ||
                         (store->LocalUser && store->LocalUser->ShopData.isItemPurchase(item.Type, item.ID));
      if (!owned) continue;
    } else if (item.Price <= 0 && !showFree) {
      continue;
    }
    vx_ShopItemUI entry;
    entry.Set(item);
    Entries.push_back(entry);
    if (i == 0) Preview(item, ownedOnly);
  }
}

void vx_ShopManager::InstanceItems() { List(false); }
void vx_ShopManager::ShowInventory() { List(true); }

// Copies the item into infoPreviewData, which is what the panel's buy button later hands to the
// confirmation window through ShowCurrentPreview.
void vx_ShopManager::Preview(const vx_ShopItemData& item, bool isOwned) {
  PreviewIcon.clear();
  infoPreviewData = item;
  PreviewNameText = Upper(item.Name);
  PreviewPriceText = "PRICE " + Dollars(item.Price);
  if (item.Type == ShopItemType::Weapon) {
    const vx_GunInfo& gun = item.GunInfo;
    PreviewIcon = gun.GunIcon;
    // Each stat is scaled towards 0 to 1: damage 45 gives 0.45, accuracy 4 gives 0.8, weight 2
    // gives 0.5. Fire rate is taken as it is.
    PreviewBars = {{{"DAMAGE:", gun.Damage / 100.0f},
                    {"FIRE RATE:", gun.FireRate},
                    {"ACCURACY:", gun.Accuracy / 5.0f},
                    {"WEIGHT:", gun.Weight * 0.25f}}};
    // Stats beyond the scale fill the bar and no more: damage 120 gives 1.2, cut to 1.
    for (Bar& bar : PreviewBars) bar.fill = std::clamp(bar.fill, 0.0f, 1.0f);
  }
  BuyPreviewButton = !isOwned;
}

void vx_ShopManager::OnPointerEnter(const vx_ShopItemUI& entry) {
  if (!entry.LevelLock) Preview(entry.Info, entry.isOwned);
}

void vx_ShopManager::OnBuy(const vx_ShopItemUI& entry) {
  vx_DataBase* store = vx_DataBase::Instance();
  if (!store) {
    LastMessage = kSignInToBuy;  // no account service: nothing to buy with
    return;
  }
  // The user pointer is tested here too, since the coin check below reads through it.
  if (store->isGuest() || !store->isLogged() || !store->LocalUser) {
    Debug::LogWarning("You has to be login in order to make a purchase.");
    LastMessage = kSignInToBuy;
    return;
  }
  // A balance equal to the price is enough: 500 coins open the confirmation window for a 500 item,
  // 499 show the no-coins window.
  if (entry.Info.Price <= store->LocalUser->Coins)
    PreviewItem(entry.Info);
  else
    NoCoinsWindow = true;
}

// Opens the confirmation window for the previewed item. The balance is not compared at this point;
// BuyCurrent does that when the player confirms.
void vx_ShopManager::ShowCurrentPreview() {
  vx_DataBase* store = vx_DataBase::Instance();
  if (!store || !infoPreviewData) return;
  if (store->isGuest() || !store->isLogged() || !store->LocalUser) {
    Debug::LogWarning("You has to be login in order to make a purchase.");
    LastMessage = kSignInToBuy;
    return;
  }
  PreviewItem(*infoPreviewData);
}

void vx_ShopManager::PreviewItem(const vx_ShopItemData& item) {
  BuyIconImage = item.Type == ShopItemType::Weapon ? item.GunInfo.GunIcon : std::string();
  BuyNameText = Upper(item.Name);
  BuyPriceText = Dollars(item.Price);
  previewData = item;
  CurrentPrice = item.Price;
  BuyWindow = false;
  BuyWindow = true;
  // An animation still running from an earlier opening is stopped, or two coroutines would write
  // BuyWindowScale in the same frames.
  if (windowAnimation_) StopCoroutine(windowAnimation_);
  windowAnimation_ = StartCoroutine(OpenWindow());
}

// Progress t grows by 5 per second, so the opening lasts about 0.2 seconds. The scale climbs to
// 1.04 at t = 0.8, then falls back: 1.04 - 0.2 * 0.2 = 1 at t = 1.
engine::Routine vx_ShopManager::OpenWindow() {
  float t = 0;
  BuyWindowScale = ScaleCurve(0);
  while (t < 1) {
    co_await engine::NextFrame();
    // The cap makes the last step land on exactly 1 after a long frame, so the window ends at its
    // normal size.
    t = std::min(1.0f, t + 5 * engine::Time::deltaTime());
    BuyWindowScale = ScaleCurve(t);
  }
}

void vx_ShopManager::BuyCurrent() {
  // bussy turns away a second press while a purchase is running, which would otherwise send the
  // request twice.
  if (!previewData || bussy) return;
  vx_DataBase* store = vx_DataBase::Instance();
  if (!store || !store->LocalUser) return;
  // Checked again because the balance may have changed since the window opened, and
  // ShowCurrentPreview opens it without a coin check.
  if (store->LocalUser->Coins < CurrentPrice) {
    NoCoinsWindow = true;
    return;
  }
  if (!store->Data) return;  // no backend settings: nothing to send to
  StartCoroutine(Purchase());
}

// Waits for coin saves, sends the purchase, then applies the reply. Every way out has to clear
// LoadingUI and bussy, or BuyCurrent would refuse all later purchases.
engine::Routine vx_ShopManager::Purchase() {
  vx_DataBase* store = vx_DataBase::Instance();
  bussy = true;
  LoadingUI = true;
  // Coin saves go first: each sends a balance computed from the last confirmed one.
  co_await engine::WaitWhile([] {
    // The database is looked up at each check, so the wait also ends if it disappears.
    const vx_DataBase* current = vx_DataBase::Instance();
    return current && current->IsSavingCoins();
  });
  // The pointer from before the wait may be stale and the user may have signed out, so both are
  // fetched and tested again.
  store = vx_DataBase::Instance();
  if (!store || !store->LocalUser) {
    LoadingUI = false;
    bussy = false;
    co_return;
  }
  const vx_ShopItemData item = *previewData;
  // Held in a local so that ConfirmPurchase gets the same price that was sent, even if PreviewItem
  // changes CurrentPrice while the request runs.
  const int price = CurrentPrice;
  // A copy: the account's own record stays as it was if the request fails. The line sent holds the
  // whole record with the new item at its end.
  std::vector<vx_ShopPurchase> purchases = store->LocalUser->ShopData.ShopPurchases;
  purchases.push_back({static_cast<int>(item.Type), item.ID});
  const std::string line = CompilePurchases(purchases);
  auto request = SendBackendRequest(*store->Data, 25,
                                    {{"id", std::to_string(store->LocalUser->ID)},
                                     {"name", store->LocalUser->LoginName},
                                     {"coins", std::to_string(price)},
                                     {"line", line}},
                                    store->Auth());
  co_await web::Completion(request);
  store = vx_DataBase::Instance();
  if (IsTransportFailure(*request)) {
    Debug::LogError(request->error());
    LastMessage = request->error();
  } else if (request->text().find("done") != std::string::npos && store && store->LocalUser) {
    // Must come before InstanceItems, which reads the account's purchases to mark entries as
    // owned.
    store->ConfirmPurchase(line, price);
    InstanceItems();
    ConfirmationIcon = BuyIconImage;
    PurchaseAnimationUI = true;
    Debug::Log("Purchase successfully");
    LastMessage = "Purchase successfully";
    if (SocialInstance* social = SocialInstance::Instance()) social->UnlockAchievement(kPurchaseAchievement);
  } else {
    // The backend answered without "done", or the user is gone; nothing is charged or recorded
    // locally, and the reply becomes the player's message.
    Debug::LogWarning(request->text());
    LastMessage = account_protocol::ErrorMessage(request->text());
  }
  LoadingUI = false;
  bussy = false;
}

// The pointer leads into Entries, so it is valid until the next List call. Null also comes back
// for a weapon that the current listing filtered out.
const vx_ShopItemUI* vx_ShopManager::EntryOf(int weaponId) const {
  for (const vx_ShopItemUI& entry : Entries)
    if (entry.TypeID == ShopItemType::Weapon && entry.ID == weaponId) return &entry;
  return nullptr;
}
