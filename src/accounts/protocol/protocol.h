#pragma once
// The account protocol between the game and its web backend, as both sides speak it.
//
// Transport: every script is reached at <PhpHostPath><script name>.php. The start-up script
// (Init) is a plain GET; every other request is a form POST (application/x-www-form-urlencoded)
// with the fields of its Request entry, in order. Replies are short UTF-8 texts: records are
// separated by "\n", fields by "|"; splitting never trims and keeps empty pieces. A reply is a
// success when it (or its first field, where the layout says so) contains the request's marker.
//
// Two fields go beyond the field lists of the requests, both sent after them:
//  - "session": the token that the sign-in reply carries in field 12. Every request that changes
//    or reads an account's private data carries it (Request::needsSession); the backend carries
//    such a request out only for the account the token belongs to.
//  - "counter": sent right after "session", with every request that carries it: the session's
//    request number, 1 for the first request after sign-in and one more for each further one.
//    The backend carries out each counter of a session once, so a recorded request sent again
//    is refused; counters of requests in flight at once may arrive out of order.
//  - "staff", "staffpassword": the signed-in staff account's sign-in name and password, sent with
//    the staff requests (Request::staffOnly). A staff account's "session" serves as well.
// The reset key of a forgotten password is made and e-mailed by the backend; the "key" field of
// step 1 is sent as before and ignored, and step 2 is accepted only with the e-mailed key, once,
// before it expires.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace account_protocol {

// Script kinds, with the values of vx_LoginProDataBase.URLType.
enum class URLType { Login = 0, Register, DataBase, Ranking, Init, BanList, Ban, ResetPassword, ChangePassword,
                     RequestUser, Support, Creator, Clans, Shop };
inline constexpr int kScriptCount = 14;

// The settings field that names the script of a kind ("LoginPhp", "ResetPassword", ...).
std::string_view ScriptSettingField(URLType kind);
// The default script name of a kind, without ".php" ("vx_Login", ...); "None" outside the range.
std::string_view DefaultScriptName(URLType kind);

// Numeric error codes that a refused request answers with (LoginErrorCode).
enum class LoginErrorCode { UserNotExist = 1, PasswordIncorrect, UserAlreadyRegister, InvalidEmail, EmailExist,
                            EmailNotSend, NotActive, UserNotFound, UserAndEmailNotFound, NoUserInRanking };
// Refusals for the checks the backend makes beyond the cases of LoginErrorCode (field rules,
// attempt limits, sessions, reset keys, staff rights, balances), answered the same way as those:
// the decimal number alone, from 100 up so that the two ranges never meet.
enum class RefusalCode { BadRequest = 100, InvalidText, TooManyAttempts, SessionRequired, ResetKeyInvalid,
                         StaffOnly, NotEnoughCoins, TicketNotFound, AccountBanned, RequestReplayed,
                         CoinsNotEarned, WrongPrice, NotForSale };
// The sign-in screen's text for a refusal reply: the message of a LoginErrorCode or RefusalCode,
// "Error code not define: " plus the reply for another integer, "Unknown error: " plus the reply
// for a non-integer.
std::string ErrorMessage(std::string_view reply);
// The reply text of a code: its decimal number.
std::string ErrorReply(LoginErrorCode code);
std::string ErrorReply(RefusalCode code);

// LoginUserInfo.Status.
enum class UserStatus { NormalUser = 0, Admin = 1, Moderator = 2, Banned = 3 };
inline bool IsStaff(UserStatus status) { return status == UserStatus::Admin || status == UserStatus::Moderator; }
// Whether an account of status `actor` may change an account's status from `current` to `next`
// (a ban sets Banned, an unban NormalUser): staff only, and a moderator neither grants nor takes
// the Admin status, so it can't ban, unban or demote an administrator nor make one. The same rule
// serves the administration window and the backend.
inline bool MayChangeStatus(UserStatus actor, UserStatus current, UserStatus next) {
  if (!IsStaff(actor)) return false;
  if (actor == UserStatus::Moderator && (current == UserStatus::Admin || next == UserStatus::Admin)) return false;
  return true;
}

// One row of the request table.
struct Request {
  int number;                           // 1 to 25
  URLType script;
  std::string_view selectorField;       // "typ", "type", "step" or empty
  std::string_view selectorValue;       // the selector's value as sent
  std::vector<std::string_view> fields; // every field in the order sent, "hash" included
  std::vector<std::string_view> digestOf;  // fields whose values, concatenated, are the digest input
  std::string_view digestConstant;      // a fixed digest input instead ("dev"), else empty
  std::string_view marker;              // success marker ("success", "successpt", ...)
  bool markerInFirstField;              // the marker is searched in field 0 only
  bool needsSession;                    // carries "session"
  bool staffOnly;                       // carries "staff" and "staffpassword"
};
// The whole table, ordered by number.
const std::vector<Request>& Requests();
// The entry of one request number (1 to 25); nullptr outside the table.
const Request* FindRequest(int number);

inline constexpr std::string_view kSessionField = "session";
inline constexpr std::string_view kCounterField = "counter";
inline constexpr std::string_view kStaffField = "staff";
inline constexpr std::string_view kStaffPasswordField = "staffpassword";

// The number of characters (code points) of a UTF-8 text: what a length "in characters" counts.
// Bytes that start no character (continuation bytes) are not counted.
size_t CharacterCount(std::string_view utf8);

// Encodes a UTF-8 text as 7-bit ASCII, one byte per character, with '?' for every character
// outside ASCII (and for every byte that is not valid UTF-8).
std::string ToAscii(std::string_view utf8);
// The 32-character lower-case hexadecimal MD5 digest of ToAscii(text).
std::string Md5Sum(std::string_view text);
// The "hash" field: Md5Sum(input + secret).
std::string RequestDigest(std::string_view input, std::string_view secret);

// Splits at every separator, keeping empty pieces; "" gives one empty piece.
std::vector<std::string> Split(std::string_view text, char separator);
// A reply is a success when it contains the marker (in field 0 when markerInFirstField).
bool IsSuccess(const Request& request, std::string_view reply);

}  // namespace account_protocol
