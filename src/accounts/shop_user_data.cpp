/*
 * Turns the purchase line of a sign-in reply into a list that can be searched by type and ID, and
 * a list back into a line. GetInfo passes its field to SetLine, which keeps the raw text and
 * parses it, while account_protocol does the reading and writing of the format.
 */
#include "accounts/shop_user_data.h"

#include "accounts/protocol/replies.h"
#include "platform/engine/log.h"

void vx_ShopUserData::GetInfo(const std::vector<std::string>& data) {
  // A reply with 14 fields or fewer has no index 14, and then the record stays as it was.
  if (data.size() > 14) SetLine(data[14]);
}

void vx_ShopUserData::SetLine(std::string_view line) {
  PurchasesSource = std::string(line);
  auto purchases = DecompilePurchases(line);
  if (!purchases) engine::Debug::LogWarning("The purchase record can't be read: " + PurchasesSource);
  ShopPurchases = purchases.value_or(std::vector<vx_ShopPurchase>{});
}

bool vx_ShopUserData::isItemPurchase(ShopItemType typeID, int ID) const {
  for (const auto& purchase : ShopPurchases)
    if (purchase.TypeID == static_cast<int>(typeID) && purchase.ID == ID) return true;
  return false;
}

std::string CompilePurchases(const std::vector<vx_ShopPurchase>& purchases) {
  std::vector<account_protocol::Purchase> line;
  for (const auto& purchase : purchases) line.push_back({purchase.TypeID, purchase.ID});
  return account_protocol::FormatPurchaseLine(line);
}

std::optional<std::vector<vx_ShopPurchase>> DecompilePurchases(std::string_view line) {
  auto parsed = account_protocol::ParsePurchaseLine(line);
  if (!parsed) return std::nullopt;
  std::vector<vx_ShopPurchase> purchases;
  for (const auto& purchase : *parsed) purchases.push_back({purchase.type, purchase.id});
  return purchases;
}
