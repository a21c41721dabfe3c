/*
 * Turns the backend's reply texts into records and back, one format and parse pair per layout. The
 * formatters hand raw values to Join, which cleans each field, so neither a nickname nor a message
 * can add a field or a line. The parsers split first and then follow one of two policies: sign-in
 * data, ticket numbers and purchases are rejected when a number is bad, while rankings, looked-up
 * accounts and statistics fall back to 0. Both halves of a pair address fields by position, so a
 * layout change has to be made in both at once. Nothing here keeps state.
 */
#include "accounts/protocol/replies.h"

#include <cctype>
#include <charconv>
#include <limits>

#include "accounts/protocol/protocol.h"

namespace account_protocol {
namespace {

// Text that is no number and a number beyond 32 bits both read as 0, so "abc" and "3000000000"
// give the same result.
int32_t Lenient(std::string_view text) { return ParseInt32(text).value_or(0); }

// Cleaning happens here, before the separators go in, so callers pass raw values: {"a|b", "c"}
// becomes "a b|c".
std::string Join(const std::vector<std::string>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) out += '|';
    out += CleanField(fields[i]);
  }
  return out;
}

// Takes lines that Join has already built and leaves them as they are, because cleaning at this
// point would wipe out their "|" separators. No newline follows the last line.
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

}  // namespace

std::optional<int64_t> ParseDecimal(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  // std::from_chars accepts a minus sign but no plus sign, so a leading plus is dropped first: "
  // +12 " reads as 12.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing characters: "12a" stops after two digits and gives nothing
  // instead of 12. A value beyond 64 bits fails through the error code.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<int32_t> ParseInt32(std::string_view text) {
  auto value = ParseDecimal(text);
  if (!value || *value < std::numeric_limits<int32_t>::min() || *value > std::numeric_limits<int32_t>::max())
    return std::nullopt;
  return static_cast<int32_t>(*value);
}

std::string CleanField(std::string_view text) {
  std::string out(text);
  // Replaces byte for byte, so the length stays the same. Multi-byte UTF-8 characters are
  // unaffected, since none of their bytes equals an ASCII separator.
  for (char& c : out)
    if (c == '|' || c == '\n' || c == '\r') c = ' ';
  return out;
}

std::string FormatInitReply(const InitReply& reply) { return Join({reply.ip, reply.gameVersion}); }

std::optional<InitReply> ParseInitReply(std::string_view text) {
  auto fields = Split(text, '|');
  if (fields.size() < 2) return std::nullopt;
  return InitReply{fields[0], fields[1]};
}

std::string FormatSignInReply(const SignInReply& r) {
  // The position in this list is the field number that ParseSignInReply reads, for example coins
  // at 10 and the session at 12.
  return Join({"success", r.loginName, r.nickName, std::to_string(r.kills), std::to_string(r.deaths),
               std::to_string(r.score), std::to_string(r.playTime), std::to_string(r.status), std::to_string(r.id),
               r.friendLine, std::to_string(r.coins), r.savedIP, r.session, std::to_string(r.sessionSeconds),
               r.purchaseLine});
}

std::optional<SignInReply> ParseSignInReply(std::string_view text) {
  auto f = Split(text, '|');
  // The size check has to come before the indexing below, which reaches field 14. Fields beyond
  // the fifteenth are ignored.
  if (f.size() < 15 || f[0].find("success") == std::string::npos) return std::nullopt;
  auto kills = ParseInt32(f[3]), deaths = ParseInt32(f[4]), score = ParseInt32(f[5]), playTime = ParseInt32(f[6]),
       status = ParseInt32(f[7]), id = ParseInt32(f[8]), coins = ParseInt32(f[10]);
  if (!kills || !deaths || !score || !playTime || !status || !id || !coins) return std::nullopt;
  SignInReply r;
  r.loginName = f[1];
  r.nickName = f[2];
  r.kills = *kills;
  r.deaths = *deaths;
  r.score = *score;
  r.playTime = *playTime;
  r.status = *status;
  r.id = *id;
  r.friendLine = f[9];
  r.coins = *coins;
  r.savedIP = f[11];
  r.session = f[12];
  // Unlike the account numbers above, an unreadable lifetime does not reject the sign-in but
  // counts as 0 seconds.
  r.sessionSeconds = ParseDecimal(f[13]).value_or(0);
  r.purchaseLine = f[14];
  return r;
}

std::string FormatRanking(const std::vector<RankingRecord>& records) {
  if (records.empty()) return std::string(kEmptyRanking);
  std::vector<std::string> lines;
  for (const auto& r : records)
    lines.push_back(Join({r.loginName, r.nickName, std::to_string(r.kills), std::to_string(r.deaths),
                          std::to_string(r.score), std::to_string(r.status)}));
  return JoinLines(lines);
}

std::vector<RankingRecord> ParseRanking(std::string_view text) {
  std::vector<RankingRecord> records;
  if (text.find(kEmptyRanking) != std::string_view::npos) return records;
  for (const auto& line : Split(text, '\n')) {
    if (line.empty()) continue;
    auto f = Split(line, '|');
    // Pads a short line with empty fields, so "bob|Bob" still gives a record, with all its numbers
    // 0.
    f.resize(std::max<size_t>(f.size(), 6));
    records.push_back({f[0], f[1], Lenient(f[2]), Lenient(f[3]), Lenient(f[4]), Lenient(f[5])});
  }
  return records;
}

std::string FormatBanList(const std::vector<BanRecord>& records) {
  if (records.empty()) return std::string(kEmptyBanList);
  std::vector<std::string> lines;
  // The closing "result" is no data but the mark by which ParseBanList recognises a ban line.
  for (const auto& r : records) lines.push_back(Join({r.user, r.reason, r.ip, r.bannedBy, "result"}));
  return JoinLines(lines);
}

std::vector<BanRecord> ParseBanList(std::string_view text) {
  std::vector<BanRecord> records;
  for (const auto& line : Split(text, '\n')) {
    // The reply for an empty list needs no case of its own: "empty" does not contain "result", so
    // it is skipped here and the list stays empty.
    if (line.empty() || line.find("result") == std::string::npos) continue;
    auto f = Split(line, '|');
    f.resize(std::max<size_t>(f.size(), 4));
    records.push_back({f[0], f[1], f[2], f[3]});
  }
  return records;
}

std::string FormatLookedUpAccount(const LookedUpAccount& a) {
  return Join({"success", a.loginName, std::to_string(a.kills), std::to_string(a.deaths), std::to_string(a.score),
               a.ip, std::to_string(a.status), std::to_string(a.playTime), a.nickName});
}

std::optional<LookedUpAccount> ParseLookedUpAccount(std::string_view text) {
  auto f = Split(text, '|');
  // Split returns at least one piece even for an empty text, so field 0 can be read before any
  // size check.
  if (f[0].find("success") == std::string::npos) return std::nullopt;
  f.resize(std::max<size_t>(f.size(), 9));
  return LookedUpAccount{f[1], Lenient(f[2]), Lenient(f[3]), Lenient(f[4]), f[5], Lenient(f[6]), Lenient(f[7]), f[8]};
}

std::string FormatGameStatistics(const GameStatistics& s) {
  return Join({"info", std::to_string(s.registered), std::to_string(s.activeLately), std::to_string(s.banned),
               std::to_string(s.totalPlayTime)});
}

std::optional<GameStatistics> ParseGameStatistics(std::string_view text) {
  auto f = Split(text, '|');
  if (f[0].find("info") == std::string::npos) return std::nullopt;
  f.resize(std::max<size_t>(f.size(), 5));
  // Reads 64 bits instead of going through Lenient, which would turn a total play time of
  // 3000000000 seconds into 0.
  auto number = [](const std::string& field) { return ParseDecimal(field).value_or(0); };
  return GameStatistics{number(f[1]), number(f[2]), number(f[3]), number(f[4])};
}

std::string FormatOpenTicket(const OpenTicket& t) { return Join({"reply", t.message, t.reply, std::to_string(t.id)}); }

std::optional<OpenTicket> ParseOpenTicket(std::string_view text) {
  auto f = Split(text, '|');
  // The "none" reply also ends here, so a caller gets the same empty result for no open ticket and
  // for an unrecognised reply.
  if (f[0].find("reply") == std::string::npos) return std::nullopt;
  f.resize(std::max<size_t>(f.size(), 4));
  return OpenTicket{f[1], f[2], Lenient(f[3])};
}

std::string FormatTickets(const std::vector<TicketRecord>& tickets) {
  std::vector<std::string> lines;
  for (const auto& t : tickets) lines.push_back(Join({t.title, t.message, t.reply, std::to_string(t.id), t.author}));
  return JoinLines(lines);
}

std::vector<TicketRecord> ParseTickets(std::string_view text) {
  std::vector<TicketRecord> tickets;
  for (const auto& line : Split(text, '\n')) {
    // Also drops the single empty line that Split yields for an empty reply, which is what
    // FormatTickets gives for no tickets.
    if (CharacterCount(line) <= 2) continue;
    auto f = Split(line, '|');
    if (f.size() < 5) continue;
    // Read strictly, so that a ticket with a damaged number is left out of the list instead of
    // appearing as ticket 0.
    auto id = ParseInt32(f[3]);
    if (!id) continue;
    tickets.push_back({f[0], f[1], f[2], *id, f[4]});
  }
  return tickets;
}

std::string FormatPurchaseLine(const std::vector<Purchase>& purchases) {
  std::string line;
  // Expects numbers that are not negative, because a minus sign would be read back as the end of a
  // purchase.
  for (const Purchase& purchase : purchases) line += std::to_string(purchase.type) + "," + std::to_string(purchase.id) + "-";
  return line;
}

std::optional<std::vector<Purchase>> ParsePurchaseLine(std::string_view line) {
  std::vector<Purchase> purchases;
  for (const std::string& piece : Split(line, '-')) {
    // Each purchase ends in "-", so the split leaves an empty last piece: "0,5-0,12-" gives "0,5",
    // "0,12" and "". An empty line therefore yields an empty list, not a failure.
    if (piece.empty()) continue;
    std::vector<std::string> parts = Split(piece, ',');
    if (parts.size() < 2) return std::nullopt;
    auto type = ParseInt32(parts[0]), id = ParseInt32(parts[1]);
    if (!type || !id) return std::nullopt;
    purchases.push_back({*type, *id});
  }
  return purchases;
}

}  // namespace account_protocol
