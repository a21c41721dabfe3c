// Account data of the signed-in account: statistics, play time, nickname, friends, coins, shop.
#include <algorithm>

#include "backend/backend.h"
#include "backend/names.h"

namespace backend {

using account_protocol::RefusalCode;

// Four requests share the check that the name sent is the session's own login name; after it,
// writes go by the session's account id. Each request has its own success word, so the replies
// aren't interchangeable.
BackendReply Backend::SaveAccountData(const Call& call) {
  const Account& account = *call.sessionAccount;
  if (call.Field("name") != account.loginName) return Refuse(call, RefusalCode::SessionRequired, "session of another account");
  switch (call.request.number) {
    case 4: {
      int64_t kills = call.Number("kills"), deaths = call.Number("deaths"), score = call.Number("score");
      if (kills < 0 || deaths < 0 || score < 0) return Refuse(call, RefusalCode::BadRequest, "statistics can't be negative");
      // The score stored here is what SaveCoins later measures earned coins by, so a client has to
      // save its score before the coins that score paid.
      storage_.SetStatistics(account.id, kills, deaths, score);
      return {200, "success"};
    }
    case 5: {
      int64_t seconds = call.Number("playTime");
      if (seconds < 0) return Refuse(call, RefusalCode::BadRequest, "play time can't be negative");
      storage_.AddPlayTime(account.id, seconds);
      return {200, "successpt"};
    }
    case 6: {
      const std::string& nick = call.Field("nick");
      if (!ValidNickName(nick)) return Refuse(call, RefusalCode::InvalidText, "nick name must be 1 to 32 characters without '|' or '/'");
      storage_.SetNickName(account.id, nick);
      return {200, "successcn"};
    }
    default: {  // 7
      const std::string& line = call.Field("flist");
      // SignIn copies the stored line into its reply, so a separator or line break has to be
      // stopped here.
      if (line.find_first_of("|\n\r") != std::string::npos) return Refuse(call, RefusalCode::InvalidText, "friend list has characters not allowed");
      storage_.SetFriends(account.id, line);
      return {200, "save"};
    }
  }
}

// Accepts a new balance if play or the day's allowance covers the gain. Every round reads the
// account afresh and writes on condition that it hasn't changed, so a purchase or another save in
// between leads to a new calculation and not to a lost update. After three such collisions the
// request is refused.
BackendReply Backend::SaveCoins(const Call& call) {
  const Account& account = *call.sessionAccount;
  // In this request the "name" field carries the account's id as a number, not its login name.
  auto id = account_protocol::ParseInt32(call.Field("name"));
  if (!id) return Refuse(call, RefusalCode::BadRequest, "not a number: name");
  if (*id != account.id) return Refuse(call, RefusalCode::SessionRequired, "session of another account");
  int64_t coins = call.Number("coins");
  if (coins < 0) return Refuse(call, RefusalCode::BadRequest, "coins can't be negative");
  const EconomyRules& rules = config_.economy;
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto seen = storage_.FindById(account.id);
    if (!seen) return Refuse(call, RefusalCode::SessionRequired, "account gone");
    const int64_t today = Now() / 86400;
    // A count left from another day is read as 0, so the allowance renews itself when the day
    // number changes, with no clean-up job.
    const int64_t usedToday = seen->unverifiedCoinsDay == today ? seen->unverifiedCoins : 0;
    int64_t earned = seen->coinsEarned, unverified = usedToday;
    // An equal or lower balance skips this block and keeps the earned count as it was, so coins
    // that were spent can't be claimed from the same score again.
    if (coins > seen->coins) {
      // A gain comes out of what the saved score has paid first, then out of the day's allowance.
      const int64_t gain = coins - seen->coins;
      // Say the score has paid 12 coins and 10 were credited: 2 are left. A gain of 5 takes those
      // 2 and 3 from the allowance; with 4 used today, a limit of 6 refuses it (7), and a limit of
      // 10 stores earned 12 and unverified 7. The floor of 0 covers a score or rules that now pay
      // less than was credited.
      const int64_t fromPlay = std::max<int64_t>(0, rules.CoinsPaidBy(seen->coinsBaseScore, seen->score) - earned);
      const int64_t fromAllowance = gain - std::min(gain, fromPlay);
      if (usedToday + fromAllowance > rules.unverifiedCoinsPerDay)
        return Refuse(call, RefusalCode::CoinsNotEarned,
                      "coin balance " + std::to_string(coins) + " of " + account.loginName + " is " +
                          std::to_string(gain) + " up; play has paid " + std::to_string(fromPlay) + " more");
      earned += gain - fromAllowance;
      unverified += fromAllowance;
    }
    if (storage_.SetCoinsIfUnchanged(*seen, coins, earned, today, unverified)) return {200, "save"};
  }
  return Refuse(call, RefusalCode::TooManyAttempts, "coins kept changing");
}

// Sells one weapon at the catalogue's price. The client's price isn't used to set the cost; it
// must equal the catalogue's, so a client with an outdated price is refused and not charged a
// different sum.
BackendReply Backend::Purchase(const Call& call) {
  const Account& account = *call.sessionAccount;
  if (call.Number("id") != account.id || call.Field("name") != account.loginName)
    return Refuse(call, RefusalCode::SessionRequired, "session of another account");
  int64_t price = call.Number("coins");
  if (price < 0) return Refuse(call, RefusalCode::BadRequest, "price can't be negative");
  if (!ValidPurchaseLine(call.Field("line"))) return Refuse(call, RefusalCode::InvalidText, "purchase line has characters not allowed");
  const auto wanted = account_protocol::ParsePurchaseLine(call.Field("line"));
  if (!wanted) return Refuse(call, RefusalCode::InvalidText, "purchase line can't be read");
  // The line is the client's record with the new item appended; the stored record is the one
  // kept, so the purchase is the one item of the line that the account does not own yet.
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto stored = storage_.FindById(account.id);
    if (!stored) return Refuse(call, RefusalCode::SessionRequired, "account gone");
    auto owned = account_protocol::ParsePurchaseLine(stored->purchases).value_or(std::vector<account_protocol::Purchase>{});
    // With A and B owned, a line of A, B, C, C adds just C, as repeats are dropped. A line without
    // B still counts as adding C, and B stays in the stored record. Nothing new, or two new items,
    // is refused.
    std::vector<account_protocol::Purchase> added;
    for (const auto& item : *wanted)
      if (std::find(owned.begin(), owned.end(), item) == owned.end() &&
          std::find(added.begin(), added.end(), item) == added.end())
        added.push_back(item);
    if (added.size() != 1) return Refuse(call, RefusalCode::NotForSale, "a purchase adds one item not owned, this adds " + std::to_string(added.size()));
    const auto item = added.front();
    // Weapons are type 0, the one type that has prices here; an item of any other type is refused
    // as not for sale.
    const auto cataloguePrice = item.type == 0 ? config_.economy.WeaponPrice(item.id) : std::nullopt;
    if (!cataloguePrice) return Refuse(call, RefusalCode::NotForSale, "not in the shop: " + account_protocol::FormatPurchaseLine({item}));
    if (price != *cataloguePrice)
      return Refuse(call, RefusalCode::WrongPrice, "price " + std::to_string(price) + " of weapon " + std::to_string(item.id) +
                                                       " is not the catalogue's " + std::to_string(*cataloguePrice));
    owned.push_back(item);
    // The record as read goes along with the new one, so storage can tell that another purchase
    // changed it in the meantime.
    switch (storage_.Purchase(account.id, price, stored->purchases, account_protocol::FormatPurchaseLine(owned))) {
      case Storage::PurchaseResult::Done:
        log_.Write(LogLevel::Info, account.loginName + " bought weapon " + std::to_string(item.id) + " for " + std::to_string(price));
        return {200, "done"};
      case Storage::PurchaseResult::NotEnoughCoins: return Refuse(call, RefusalCode::NotEnoughCoins, "not enough coins");
      // If the other purchase was of the same item, the next round finds nothing to add and
      // refuses, so the item isn't paid for twice.
      case Storage::PurchaseResult::RecordChanged: break;  // another purchase landed in between: read again
    }
  }
  return Refuse(call, RefusalCode::TooManyAttempts, "purchase record kept changing");
}

}  // namespace backend
