// The purchase record an account carries from its sign-in reply: the purchase line as received
// and the purchases read from it. Line form: every purchase as "<TypeID>,<ID>-", joined with
// nothing between ("0,5-0,12-" for weapons 5 and 12; "" for none).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class ShopItemType { Weapon = 0, Camo = 1, PlayerSkin = 2, PlayerAccesory = 3 };

struct vx_ShopPurchase {
  int TypeID = 0;
  int ID = 0;
};

struct vx_ShopUserData {
  std::string PurchasesSource;
  std::vector<vx_ShopPurchase> ShopPurchases;

  // Takes field 14 of a sign-in reply.
  void GetInfo(const std::vector<std::string>& data);
  // A line that cannot be read leaves the account owning nothing (with a warning); the line is
  // kept as received.
  void SetLine(std::string_view line);
  bool isItemPurchase(ShopItemType typeID, int ID) const;
};

std::string CompilePurchases(const std::vector<vx_ShopPurchase>& purchases);
// Empty pieces are skipped; a piece without "," or a value that is not a decimal integer makes
// the whole line unreadable (nothing, never a partial list).
std::optional<std::vector<vx_ShopPurchase>> DecompilePurchases(std::string_view line);
