// Feeds arbitrary text to every parser the client runs on a backend reply: the reply layouts,
// the success markers, the error-code messages, and the account record that a sign-in reply
// becomes (friends, purchases, play time). Whatever a strict parser accepts must format back
// to a reply that parses to the same record, and formatting that again must give the same text.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "accounts/database_utils.h"
#include "accounts/login_user_info.h"
#include "accounts/protocol/protocol.h"
#include "accounts/protocol/replies.h"
#include "accounts/shop_user_data.h"
#include "platform/engine/device.h"

namespace {

namespace ap = account_protocol;

// Formatting a parsed reply must be a fixed point: parse(format(r)) formats to format(r).
template <class Parsed, class Parse, class Format>
void CheckRoundTrip(const Parsed& parsed, Parse parse, Format format) {
  std::string text = format(parsed);
  auto again = parse(text);
  if constexpr (requires { again.has_value(); }) {
    if (!again) __builtin_trap();
    if (format(*again) != text) __builtin_trap();
  } else {
    if (format(again) != text) __builtin_trap();
  }
}

// The warnings of lenient numbers go to a device log that keeps little and prints nothing.
engine::Device& QuietDevice() {
  static auto* device = [] {
    auto* d = new engine::Device(engine::DeviceOptions{.name = "fuzz"});
    d->log().SetEchoLevel(engine::LogLevel::Off);
    d->log().SetCapacity(16);
    return d;
  }();
  return *device;
}

void ParseSignIn(std::string_view text) {
  auto reply = ap::ParseSignInReply(text);
  if (!reply) return;
  CheckRoundTrip(*reply, ap::ParseSignInReply, ap::FormatSignInReply);
  LoginUserInfo info = LoginUserInfo::FromSignInReply(*reply);
  if (static_cast<int>(info.UserStatus) < 0 || static_cast<int>(info.UserStatus) > 3) __builtin_trap();
  if (!reply->friendLine.empty() && info.FriendList.empty()) __builtin_trap();
  if (info.ShopData.PurchasesSource != reply->purchaseLine) __builtin_trap();
  // The purchase line the client writes back must read as the same purchases.
  std::string line = CompilePurchases(info.ShopData.ShopPurchases);
  if (CompilePurchases(DecompilePurchases(line).value()) != line) __builtin_trap();
  (void)vx_DataBaseUtils::TimeFormat(info.PlayTime);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine::DeviceScope scope(QuietDevice());
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (ap::ErrorMessage(text).empty()) __builtin_trap();
  for (const auto& request : ap::Requests()) (void)ap::IsSuccess(request, text);

  // Splitting keeps every piece: joining them again gives the text back.
  auto pieces = ap::Split(text, '|');
  std::string joined;
  for (size_t i = 0; i < pieces.size(); ++i) joined += (i ? "|" : "") + pieces[i];
  if (joined != text) __builtin_trap();

  std::string ascii = ap::ToAscii(text);
  if (ascii.size() > text.size()) __builtin_trap();
  for (char c : ascii)
    if (static_cast<unsigned char>(c) >= 0x80) __builtin_trap();
  if (ap::Md5Sum(text).size() != 32) __builtin_trap();

  if (auto reply = ap::ParseInitReply(text)) CheckRoundTrip(*reply, ap::ParseInitReply, ap::FormatInitReply);
  ParseSignIn(text);
  // A ranking whose text holds "009" anywhere reads as empty, whatever else it carries.
  if (auto ranking = ap::ParseRanking(text); ap::FormatRanking(ranking).find(ap::kEmptyRanking) == std::string::npos ||
                                             ranking.empty())
    CheckRoundTrip(ranking, ap::ParseRanking, ap::FormatRanking);
  CheckRoundTrip(ap::ParseBanList(text), ap::ParseBanList, ap::FormatBanList);
  if (auto account = ap::ParseLookedUpAccount(text))
    CheckRoundTrip(*account, ap::ParseLookedUpAccount, ap::FormatLookedUpAccount);
  if (auto statistics = ap::ParseGameStatistics(text)) {
    CheckRoundTrip(*statistics, ap::ParseGameStatistics, ap::FormatGameStatistics);
    (void)vx_DataBaseUtils::TimeFormat(statistics->totalPlayTime);
  }
  if (auto ticket = ap::ParseOpenTicket(text)) CheckRoundTrip(*ticket, ap::ParseOpenTicket, ap::FormatOpenTicket);
  CheckRoundTrip(ap::ParseTickets(text), ap::ParseTickets, ap::FormatTickets);

  LoginUserInfo friends;
  friends.SetFriends(std::string(text));
  QuietDevice().log().Clear();
  return 0;
}
