// Ranking, ban list and ban poll, bans and status changes, account look-up, game statistics.
#include <algorithm>

#include "accounts/protocol/replies.h"
#include "backend/backend.h"

namespace backend {

using account_protocol::ErrorReply;
using account_protocol::LoginErrorCode;
using account_protocol::RefusalCode;

namespace {
// Upper bound on the rows of one ranking reply, however many are asked for.
constexpr int kMaxRanking = 1000;
}

BackendReply Backend::Ranking(const Call& call) {
  int64_t top = call.Number("top");
  if (top < 1) return Refuse(call, RefusalCode::BadRequest, "top must be 1 or more");
  // The cap is applied while the number is still 64-bit, so the cast to int can't overflow: 5,000
  // becomes 1,000, and 20 stays 20.
  return {200, account_protocol::FormatRanking(storage_.Ranking(static_cast<int>(std::min<int64_t>(top, kMaxRanking))))};
}

BackendReply Backend::BanList(const Call&) { return {200, account_protocol::FormatBanList(storage_.Bans())}; }

// The name isn't looked up as an account first, so an unknown one gets a yes or no and not an
// error reply.
BackendReply Backend::BanPoll(const Call& call) { return {200, storage_.IsBanned(call.Field("name")) ? "yes" : "no"}; }

namespace {
// Who did an administrative act, for the log: the staff account, or the account itself (self-ban).
std::string Actor(const Backend::Call& call) {
  if (call.staffAccount) return "staff '" + call.staffAccount->loginName + "'";
  return "the account itself";
}
}  // namespace

// Serves three requests: 12 bans, 13 lifts a ban and 14 sets a status. The status each would lead
// to is worked out first, so that one staff rule can be applied to all three before anything is
// written.
BackendReply Backend::Ban(const Call& call) {
  const std::string& name = call.Field("name");
  auto account = storage_.FindByName(name);
  if (!account) return {200, ErrorReply(LoginErrorCode::UserNotExist)};
  using account_protocol::UserStatus;
  const int number = call.request.number;
  // For 12 and 13 this value feeds the staff rule, and the switch below writes its own constants.
  // For 14 it is a placeholder until the status field is read.
  UserStatus next = number == 12 ? UserStatus::Banned : number == 13 ? UserStatus::NormalUser : UserStatus::Banned;
  if (number == 14) {
    int64_t status = call.Number("status");
    // The range is checked before the cast, so that no number outside 0 to 3 becomes a UserStatus.
    if (status < 0 || status > 3) return Refuse(call, RefusalCode::BadRequest, "status must be 0 to 3");
    next = static_cast<UserStatus>(status);
  }
  const UserStatus current = static_cast<UserStatus>(account->status);
  // A self-ban (no staff account: CheckStaff let it through for the session's own account) needs
  // no staff rights; every other act follows the staff rule.
  if (call.staffAccount &&
      !account_protocol::MayChangeStatus(static_cast<UserStatus>(call.staffAccount->status), current, next)) {
    log_.Write(LogLevel::Info, "administration: " + Actor(call) + " may not change the status of '" + name + "' from " +
                                   std::to_string(account->status) + " to " + std::to_string(static_cast<int>(next)));
    return Refuse(call, RefusalCode::StaffOnly, "a moderator can't grant or take the Admin status");
  }
  switch (number) {
    case 12:
      // A ban is written in two places: the ban record, which holds the reason and who gave it,
      // and the account's status. Request 13 has to undo both.
      storage_.AddBan({name, call.Field("reason"), call.Field("myIP"), call.Field("mBy")}, Now());
      storage_.SetStatus(account->id, static_cast<int>(UserStatus::Banned));
      log_.Write(LogLevel::Info, "administration: " + Actor(call) + " banned '" + name +
                                     "', reason: " + account_protocol::CleanField(call.Field("reason")));
      return {200, "success"};
    case 13:
      storage_.RemoveBans(name);
      // The status is reset just for an account that is banned now. Lifting a ban from an account
      // with another status, such as a staff one, removes the records and leaves its rights alone.
      if (current == UserStatus::Banned) storage_.SetStatus(account->id, static_cast<int>(UserStatus::NormalUser));
      log_.Write(LogLevel::Info, "administration: " + Actor(call) + " unbanned '" + name + "'");
      return {200, "success"};
    default:  // 14
      // Changes the status alone; ban records are left to requests 12 and 13.
      storage_.SetStatus(account->id, static_cast<int>(next));
      log_.Write(LogLevel::Info, "administration: " + Actor(call) + " set the status of '" + name + "' from " +
                                     std::to_string(account->status) + " to " + std::to_string(static_cast<int>(next)));
      return {200, "update"};
  }
}

BackendReply Backend::LookUpAccount(const Call& call) {
  auto account = storage_.FindByName(call.Field("name"));
  if (!account) return {200, ErrorReply(LoginErrorCode::UserNotExist)};
  // The reply's numbers are 32-bit, so larger stored values are cut to the maximum and negative
  // ones to 0.
  auto clamp = [](int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, 0, INT32_MAX)); };
  return {200, account_protocol::FormatLookedUpAccount({account->loginName, clamp(account->kills),
                                                        clamp(account->deaths), clamp(account->score),
                                                        account->savedIP, account->status, clamp(account->playTime),
                                                        account->nickName})};
}

BackendReply Backend::GameStatistics(const Call&) {
  // The argument is a point in time, not a length: with the default of 604,800 seconds, a clock at
  // 1,000,000 gives 395,200.
  return {200, account_protocol::FormatGameStatistics(storage_.Statistics(Now() - config_.activeLatelySeconds))};
}

}  // namespace backend
