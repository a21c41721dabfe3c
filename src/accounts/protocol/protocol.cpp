/*
 * Defines the texts and rules shared with the account backend: script names, the numbered request
 * table, error messages, digests, and how replies are split and judged. A caller looks a request
 * up by number with FindRequest and passes its row to IsSuccess together with the reply. A refused
 * reply goes to ErrorMessage, which turns its code into a sentence for the player. RequestDigest
 * hashes a request's input followed by the secret, after non-ASCII text has been reduced by
 * ToAscii. The tables are addressed by position, so their order is part of the protocol.
 */
#include "accounts/protocol/protocol.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <initializer_list>
#include <memory>

namespace account_protocol {
namespace {

struct ScriptNames {
  std::string_view settingField;
  std::string_view defaultName;
};
// Indexed by the numeric value of URLType, so the rows must keep the enum's order. A row too many
// fails to compile, but a missing one would silently leave empty names at the end.
constexpr std::array<ScriptNames, kScriptCount> kScripts{{
    {"LoginPhp", "vx_Login"},
    {"RegisterPhp", "vx_Register"},
    {"DataBasePhp", "vx_DataBase"},
    {"RankingPhp", "vx_Ranking"},
    {"InitPhp", "vx_Init"},
    {"BanListPhp", "vx_BanList"},
    {"BanPhp", "vx_Ban"},
    {"ResetPassword", "vx_ResetPassword"},
    {"ChangePassword", "vx_ChangePassword"},
    {"RequestUser", "vx_RequestUser"},
    {"SupportPhp", "vx_Support"},
    {"DataBaseCreator", "vx_DatabaseCreator"},
    {"ClanPhp", "vx_Clan"},
    {"ShopPhp", "vx_Shop"},
}};

// Code n is found at index n - 1, so code 2 gives "Password is incorrect!". ErrorMessage uses this
// table for codes 1 to 9 only and does not reach the last slot.
constexpr std::array<std::string_view, 10> kErrorMessages{
    "User with this name not exist",
    "Password is incorrect!",
    "User with this name already exist",
    "Invalid email address please type a valid email.",
    "The email is already taken, please try new.",
    "Email can't be send.",
    "Your account is not active yet, verify your email to active.",
    "User not found, have you sign out?",
    "User or email is not found, or they are not of the same account.",
    "",  // NoUserInRanking has no message of its own
};
constexpr int kFirstRefusal = static_cast<int>(RefusalCode::BadRequest);
// Follows RefusalCode upwards from BadRequest: kFirstRefusal + 2 gives the "Too many attempts"
// text. A new code needs its message at the matching position.
constexpr std::array<std::string_view, 13> kRefusalMessages{
    "The server refused the request; please update the game.",
    "Names may use only letters, digits, '_' and spaces, and every entry has a length limit; please change what "
    "you typed.",
    "Too many attempts, please wait a few minutes and try again.",
    "Your session has ended, please sign in again.",
    "This reset key is wrong, has expired or was used already; please request a new one.",
    "Only staff accounts can do this.",
    "Not enough coins.",
    "This support ticket is not open any more.",
    "This account is banned from the game.",
    "This request was sent before and was not carried out again; please sign in again.",
    "The server keeps your coins: this balance was not earned in play and was not saved.",
    "The price of this item is not the shop's price; please update the game.",
    "This item is not for sale, or you own it already.",
};

// Row n must stand at index n - 1, because FindRequest does not search. Requests that share a
// script are told apart by a fixed field: 4 to 8 all go to DataBase with "typ" 1, 3, 4, 5 and 6.
// Rows 1, 9 and 23 have an empty marker, so IsSuccess is false for them and their replies need
// another test.
std::vector<Request> BuildTable() {
  using U = URLType;
  return {
      {1, U::Init, "", "", {}, {}, "", "", false, false, false},
      {2, U::Login, "", "", {"name", "password"}, {}, "", "success", true, false, false},
      {3, U::Register, "", "",
       {"name", "nick", "password", "kills", "deaths", "score", "coins", "email", "multiemail", "emailVerification",
        "uIP", "hash"},
       {"name", "password"}, "", "success", false, false, false},
      {4, U::DataBase, "typ", "1", {"kills", "deaths", "score", "name", "typ", "hash"}, {"name"}, "", "success", false,
       true, false},
      {5, U::DataBase, "typ", "3", {"playTime", "name", "typ", "hash"}, {"name"}, "", "successpt", false, true, false},
      {6, U::DataBase, "typ", "4", {"name", "nick", "typ", "hash"}, {"name"}, "", "successcn", false, true, false},
      {7, U::DataBase, "typ", "5", {"name", "flist", "typ", "hash"}, {"name"}, "", "save", false, true, false},
      {8, U::DataBase, "typ", "6", {"coins", "name", "typ", "hash"}, {"name"}, "", "save", false, true, false},
      {9, U::Ranking, "", "", {"top"}, {}, "", "", false, false, false},
      {10, U::BanList, "typ", "0", {"typ"}, {}, "", "result", false, false, false},
      {11, U::BanList, "typ", "1", {"typ", "name"}, {}, "", "yes", false, false, false},
      {12, U::Ban, "type", "1", {"name", "reason", "myIP", "mBy", "type", "hash"}, {"name"}, "", "success", false,
       false, true},
      {13, U::Ban, "type", "2", {"name", "mBy", "type", "hash"}, {"name"}, "", "success", false, false, true},
      {14, U::Ban, "type", "3", {"name", "status", "type", "hash"}, {"name"}, "", "update", false, false, true},
      {15, U::ResetPassword, "step", "1", {"name", "email", "key", "step", "hash"}, {"email"}, "", "success", false,
       false, false},
      {16, U::ResetPassword, "step", "2", {"name", "password", "key", "step", "hash"}, {"name"}, "", "success", false,
       false, false},
      {17, U::ChangePassword, "", "", {"id", "password", "newpassword", "hash"}, {"id"}, "", "success", false, true,
       false},
      {18, U::RequestUser, "type", "2", {"name", "type"}, {}, "", "success", true, false, true},
      {19, U::RequestUser, "type", "3", {"type"}, {}, "", "info", true, false, false},
      {20, U::Support, "type", "1", {"hash", "name", "title", "content", "type"}, {"name"}, "", "success", false, true,
       false},
      {21, U::Support, "type", "2", {"hash", "name", "type"}, {"name"}, "", "reply", true, true, false},
      {22, U::Support, "type", "5", {"hash", "name", "id", "type"}, {"name"}, "", "success", false, true, false},
      {23, U::Support, "type", "3", {"hash", "name", "type"}, {}, "dev", "", false, false, true},
      {24, U::Support, "type", "4", {"hash", "name", "id", "reply", "type"}, {}, "dev", "success", false, false, true},
      {25, U::Shop, "", "", {"hash", "id", "name", "coins", "line"}, {"name"}, "", "done", false, true, false},
  };
}

}  // namespace

std::string_view ScriptSettingField(URLType kind) {
  int index = static_cast<int>(kind);
  return index >= 0 && index < kScriptCount ? kScripts[index].settingField : std::string_view{};
}

std::string_view DefaultScriptName(URLType kind) {
  int index = static_cast<int>(kind);
  return index >= 0 && index < kScriptCount ? kScripts[index].defaultName : std::string_view{"None"};
}

// Accepts a decimal code with surrounding spaces and one leading plus: " +2 " is read as 2. Text
// such as "2x", an empty reply or a number too large for long long gives "Unknown error", while a
// number outside both tables gets the last message.
std::string ErrorMessage(std::string_view reply) {
  std::string_view trimmed = reply;
  while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.front()))) trimmed.remove_prefix(1);
  while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.back()))) trimmed.remove_suffix(1);
  // std::from_chars does not accept a plus sign, so it is removed by hand.
  if (!trimmed.empty() && trimmed.front() == '+') trimmed.remove_prefix(1);
  long long code = 0;
  auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), code);
  // Comparing end with the end of the text rejects replies that merely begin with digits.
  if (trimmed.empty() || error != std::errc{} || end != trimmed.data() + trimmed.size())
    return "Unknown error: " + std::string(reply);
  if (code >= 1 && code <= 9) return std::string(kErrorMessages[code - 1]);
  if (code >= kFirstRefusal && code < kFirstRefusal + static_cast<long long>(kRefusalMessages.size()))
    return std::string(kRefusalMessages[code - kFirstRefusal]);
  return "Error code not define: " + std::string(reply);
}

std::string ErrorReply(LoginErrorCode code) { return std::to_string(static_cast<int>(code)); }
std::string ErrorReply(RefusalCode code) { return std::to_string(static_cast<int>(code)); }

const std::vector<Request>& Requests() {
  // Built once on first use and constant afterwards, so the pointers FindRequest hands out stay
  // valid for the rest of the run.
  static const std::vector<Request> table = BuildTable();
  return table;
}

const Request* FindRequest(int number) {
  const auto& table = Requests();
  // With 25 rows, numbers 1 to 25 are found, while 0 and 26 give null.
  return number >= 1 && number <= static_cast<int>(table.size()) ? &table[number - 1] : nullptr;
}

// Counts the bytes that are not UTF-8 continuation bytes (binary 10xxxxxx): "é" is C3 A9 and
// counts as 1.
size_t CharacterCount(std::string_view utf8) {
  return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Keeps ASCII and replaces each complete multi-byte character by a single question mark, so "aé"
// becomes "a?".
std::string ToAscii(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    unsigned char lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    // One '?' per character: skip the continuation bytes of a well-formed sequence.
    size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 1;
    size_t taken = 1;
    while (taken < length && i + taken < utf8.size() && (static_cast<unsigned char>(utf8[i + taken]) & 0xC0) == 0x80)
      ++taken;
    out += '?';
    i += taken == length ? length : 1;
  }
  return out;
}

namespace {

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The MD5 of the pieces one after another, in lower-case hex. The algorithm is fetched once and
// the context kept per thread: both cost more than the digest of a short text.
std::string Md5Hex(std::initializer_list<std::string_view> pieces) {
  // If the fetch fails this stays null for the whole run, and EVP_md5() is used instead.
  static EVP_MD* const kMd5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
  // One context per thread, because it carries the state of the digest in progress;
  // EVP_DigestInit_ex starts it afresh on every call.
  thread_local const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  bool done = context && EVP_DigestInit_ex(context.get(), kMd5 ? kMd5 : EVP_md5(), nullptr) == 1;
  // Feeding the pieces in turn gives the digest of their concatenation. After a first failure,
  // done stays false and the remaining updates are skipped.
  for (std::string_view piece : pieces) done = done && EVP_DigestUpdate(context.get(), piece.data(), piece.size()) == 1;
  if (!done || EVP_DigestFinal_ex(context.get(), digest, &length) != 1) length = 0;  // no digest: ""
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // The high half of the byte comes first: 3F is written as "3f". MD5 has 16 bytes, so a
    // successful digest has 32 characters.
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0F];
  }
  return hex;
}

}  // namespace

// Non-ASCII text is digested in its ToAscii form, so "é" has the digest of "?".
std::string Md5Sum(std::string_view text) {
  if (IsAscii(text)) return Md5Hex({text});
  return Md5Hex({ToAscii(text)});
}

std::string RequestDigest(std::string_view input, std::string_view secret) {
  // Texts of ASCII alone are digested as they are, without being joined first.
  if (IsAscii(input) && IsAscii(secret)) return Md5Hex({input, secret});
  // Joined in the same order as the direct path above, input before secret, so the result equals
  // Md5Sum of the joined text on both paths.
  std::string text(input);
  text.append(secret);
  return Md5Sum(text);
}

// Keeps empty pieces, so field positions do not shift: "a||b" gives "a", "" and "b". Text with n
// separators gives n + 1 pieces, and empty text gives one empty piece.
std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (true) {
    size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      pieces.emplace_back(text.substr(start));
      return pieces;
    }
    pieces.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
}

bool IsSuccess(const Request& request, std::string_view reply) {
  std::string_view searched = reply;
  // Limits the search to the status field, so a marker word in later data, as in "2|success", does
  // not count. Without a '|', find returns npos and the whole reply is searched.
  if (request.markerInFirstField) searched = reply.substr(0, reply.find('|'));
  // The marker may stand anywhere in the searched text: "successpt" contains the "success" of
  // request 4 as well as the marker of request 5, so the row passed in has to be that of the
  // request sent.
  return !request.marker.empty() && searched.find(request.marker) != std::string_view::npos;
}

}  // namespace account_protocol
