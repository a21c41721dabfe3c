#include "accounts/shop_user_data.h"

#include "accounts/database_utils.h"
#include "accounts/protocol/protocol.h"

void vx_ShopUserData::GetInfo(const std::vector<std::string>& data) {
  if (data.size() > 14) SetLine(data[14]);
}

void vx_ShopUserData::SetLine(std::string_view line) {
  PurchasesSource = std::string(line);
  ShopPurchases = DecompilePurchases(line);
}

bool vx_ShopUserData::isItemPurchase(ShopItemType typeID, int ID) const {
  for (const auto& purchase : ShopPurchases)
    if (purchase.TypeID == static_cast<int>(typeID) && purchase.ID == ID) return true;
  return false;
}

std::string CompilePurchases(const std::vector<vx_ShopPurchase>& purchases) {
  std::string line;
  for (const auto& purchase : purchases) line += std::to_string(purchase.TypeID) + "," + std::to_string(purchase.ID) + "-";
  return line;
}

std::vector<vx_ShopPurchase> DecompilePurchases(std::string_view line) {
  std::vector<vx_ShopPurchase> purchases;
  for (const auto& piece : account_protocol::Split(line, '-')) {
    if (piece.empty()) continue;
    auto parts = account_protocol::Split(piece, ',');
    purchases.push_back({vx_DataBaseUtils::ToInt(parts[0]), parts.size() > 1 ? vx_DataBaseUtils::ToInt(parts[1]) : 0});
  }
  return purchases;
}
