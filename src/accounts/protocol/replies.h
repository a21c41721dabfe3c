#pragma once
// Reply layouts of the account protocol as plain format and parse functions. Formatting replaces
// the separators "|", "\n" and "\r" inside a field with a space, so that a record always splits
// into its fields. Strict parsers return nothing for a malformed reply; list parsers skip what
// their layout says to skip and read numbers leniently (a bad number reads as 0), as the client
// does with ToInt.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace account_protocol {

// A decimal integer with optional white space around it; nothing when it does not parse.
std::optional<int64_t> ParseDecimal(std::string_view text);
// ParseDecimal limited to the range of a 32-bit int, as the client's numbers are.
std::optional<int32_t> ParseInt32(std::string_view text);
// The field text with the separators replaced by spaces.
std::string CleanField(std::string_view text);

// Request 1: "address|version".
struct InitReply {
  std::string ip;
  std::string gameVersion;
};
std::string FormatInitReply(const InitReply& reply);
std::optional<InitReply> ParseInitReply(std::string_view text);  // needs at least two fields

// Request 2: the account record of a successful sign-in, 15 fields:
// success|LoginName|NickName|Kills|Deaths|Score|PlayTime|UserStatus|ID|friends|Coins|SavedIP|
// session|session lifetime in seconds|purchase line
struct SignInReply {
  std::string loginName, nickName;
  int32_t kills = 0, deaths = 0, score = 0, playTime = 0, status = 0, id = 0;
  std::string friendLine;
  int32_t coins = 0;
  std::string savedIP;
  std::string session;        // field 12
  int64_t sessionSeconds = 0; // field 13
  std::string purchaseLine;   // field 14
};
std::string FormatSignInReply(const SignInReply& reply);
// Nothing when field 0 lacks "success", there are fewer than 15 fields, or a number field of
// 3 to 8 and 10 is not a decimal integer.
std::optional<SignInReply> ParseSignInReply(std::string_view text);

// Request 9: one "LoginName|NickName|Kills|Deaths|Score|UserStatus" line per account; "009" when
// there is nobody to rank (and "009" anywhere reads as an empty ranking).
struct RankingRecord {
  std::string loginName, nickName;
  int32_t kills = 0, deaths = 0, score = 0, status = 0;
};
inline constexpr std::string_view kEmptyRanking = "009";
std::string FormatRanking(const std::vector<RankingRecord>& records);
std::vector<RankingRecord> ParseRanking(std::string_view text);  // empty lines skipped

// Request 10: one "user|reason|address|bannedBy|result" line per ban; "empty" when nobody is.
struct BanRecord {
  std::string user, reason, ip, bannedBy;
};
inline constexpr std::string_view kEmptyBanList = "empty";
std::string FormatBanList(const std::vector<BanRecord>& records);
std::vector<BanRecord> ParseBanList(std::string_view text);  // lines without "result" skipped

// Request 18: "success|LoginName|Kills|Deaths|Score|IP|UserStatus|PlayTime|NickName".
struct LookedUpAccount {
  std::string loginName;
  int32_t kills = 0, deaths = 0, score = 0;
  std::string ip;
  int32_t status = 0, playTime = 0;
  std::string nickName;
};
std::string FormatLookedUpAccount(const LookedUpAccount& account);
std::optional<LookedUpAccount> ParseLookedUpAccount(std::string_view text);  // field 0 must hold "success"

// Request 19: "info|registered|active lately|banned|total play time in seconds".
struct GameStatistics {
  int64_t registered = 0, activeLately = 0, banned = 0, totalPlayTime = 0;
};
std::string FormatGameStatistics(const GameStatistics& statistics);
std::optional<GameStatistics> ParseGameStatistics(std::string_view text);  // field 0 must hold "info"

// Request 21: "reply|message|staff reply|ticket number"; "none" when there is no open ticket.
struct OpenTicket {
  std::string message, reply;
  int32_t id = 0;
};
inline constexpr std::string_view kNoOpenTicket = "none";
std::string FormatOpenTicket(const OpenTicket& ticket);
std::optional<OpenTicket> ParseOpenTicket(std::string_view text);  // field 0 must hold "reply"

// Request 23: one "title|message|reply|ticket number|author nickname" line per open ticket.
struct TicketRecord {
  std::string title, message, reply;
  int32_t id = 0;
  std::string author;
};
std::string FormatTickets(const std::vector<TicketRecord>& tickets);
// Lines of 2 characters or fewer, with fewer than five fields or a bad number are skipped.
std::vector<TicketRecord> ParseTickets(std::string_view text);

// The purchase line of request 25 and field 14 of the sign-in reply: every purchase as
// "<type>,<id>-", joined with nothing between ("0,5-0,12-"; "" for none). Reading splits at "-",
// skips empty pieces and reads each piece as two decimal integers split at ",".
struct Purchase {
  int32_t type = 0;
  int32_t id = 0;
  bool operator==(const Purchase&) const = default;
};
std::string FormatPurchaseLine(const std::vector<Purchase>& purchases);
// Nothing when a piece has no "," or a value is not a decimal integer: no partial list.
std::optional<std::vector<Purchase>> ParsePurchaseLine(std::string_view line);

}  // namespace account_protocol
