// Account data of the signed-in account: statistics, play time, nickname, friends, coins, shop.
#include "backend/backend.h"
#include "backend/names.h"

namespace backend {

using account_protocol::RefusalCode;

BackendReply Backend::SaveAccountData(const Call& call) {
  const Account& account = *call.sessionAccount;
  if (call.Field("name") != account.loginName) return Refuse(call, RefusalCode::SessionRequired, "session of another account");
  switch (call.request.number) {
    case 4: {
      int64_t kills = call.Number("kills"), deaths = call.Number("deaths"), score = call.Number("score");
      if (kills < 0 || deaths < 0 || score < 0) return Refuse(call, RefusalCode::BadRequest, "statistics can't be negative");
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
      if (line.find_first_of("|\n\r") != std::string::npos) return Refuse(call, RefusalCode::InvalidText, "friend list has characters not allowed");
      storage_.SetFriends(account.id, line);
      return {200, "save"};
    }
  }
}

BackendReply Backend::SaveCoins(const Call& call) {
  const Account& account = *call.sessionAccount;
  auto id = account_protocol::ParseInt32(call.Field("name"));
  if (!id) return Refuse(call, RefusalCode::BadRequest, "not a number: name");
  if (*id != account.id) return Refuse(call, RefusalCode::SessionRequired, "session of another account");
  int64_t coins = call.Number("coins");
  if (coins < 0) return Refuse(call, RefusalCode::BadRequest, "coins can't be negative");
  storage_.SetCoins(account.id, coins);
  return {200, "save"};
}

BackendReply Backend::Purchase(const Call& call) {
  const Account& account = *call.sessionAccount;
  if (call.Number("id") != account.id || call.Field("name") != account.loginName)
    return Refuse(call, RefusalCode::SessionRequired, "session of another account");
  int64_t price = call.Number("coins");
  if (price < 0) return Refuse(call, RefusalCode::BadRequest, "price can't be negative");
  if (!ValidPurchaseLine(call.Field("line"))) return Refuse(call, RefusalCode::InvalidText, "purchase line has characters not allowed");
  if (!storage_.Purchase(account.id, price, call.Field("line"))) return Refuse(call, RefusalCode::NotEnoughCoins, "not enough coins");
  return {200, "done"};
}

}  // namespace backend
