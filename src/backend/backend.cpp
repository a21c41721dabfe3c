/*
 * Takes an account request from script name and form fields to a reply. Handle picks the request
 * from the script and its selector field, checks the fields, resolves the session, then the staff
 * rights, and only then lets Dispatch call the handler. Each stage can end the request with a
 * Refusal, which is logged in full but reaches the client as a bare code. Password tries and mails
 * are limited by counters kept in the shared storage, where a try is recorded before its password
 * is checked and withdrawn afterwards if it should not count.
 */
#include "backend/backend.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <set>

#include "accounts/protocol/replies.h"
#include "backend/names.h"

namespace backend {
namespace {

using account_protocol::FindRequest;
using account_protocol::Request;
using account_protocol::RefusalCode;
using account_protocol::Requests;
using account_protocol::URLType;

// Longest accepted value of each field, in characters; fields not listed take kDefaultMaxLength.
constexpr size_t kDefaultMaxLength = 64;
// The std::less<> comparator lets RuleOf look names up by string_view without building a
// std::string for each search.
const std::map<std::string, size_t, std::less<>> kMaxLength = {
    {"password", 256},  {"newpassword", 256}, {"staffpassword", 256}, {"email", 254},  {"flist", 2048},
    {"line", 4096},     {"title", 120},       {"content", 4000},      {"reply", 4000}, {"reason", 500},
    {"session", 128},
};
// Fields that carry decimal integers.
const std::set<std::string, std::less<>> kNumberFields = {
    "kills", "deaths", "score", "coins", "playTime", "multiemail", "emailVerification", "top", "status", "id",
    "typ",   "type",   "step"};
// Free-text fields may hold line breaks and tabs; no field holds other control characters.
const std::set<std::string, std::less<>> kMultiLineFields = {"title", "content", "reply", "reason"};

// Field returns a reference, so an absent field needs a string that outlives the call.
const std::string kEmpty;

// What the checks ask of one field, gathered once from the tables above.
struct FieldRule {
  // A view, not a copy: the text behind it must live as long as the static rule lists that hold
  // it.
  std::string_view name;
  size_t maxLength;
  bool multiLine, number;
};

// For example, "title" gives a limit of 120, multi-line, not a number; "kills" is in neither the
// length nor the multi-line table and gives 64, single-line, number.
FieldRule RuleOf(std::string_view name) {
  auto limit = kMaxLength.find(name);
  return {name, limit == kMaxLength.end() ? kDefaultMaxLength : limit->second, kMultiLineFields.count(name) > 0,
          kNumberFields.count(name) > 0};
}

// The rules of each request's fields, by request number.
const std::vector<FieldRule>& FieldRules(const Request& request) {
  // Built once, on the first call, and read-only afterwards, so concurrent requests can share it.
  static const std::vector<std::vector<FieldRule>> rules = [] {
    std::vector<std::vector<FieldRule>> byNumber;
    for (const auto& entry : Requests()) {
      // The list is indexed by request number, so number 25 needs 26 entries; numbers the table
      // skips keep an empty list.
      if (byNumber.size() <= static_cast<size_t>(entry.number)) byNumber.resize(entry.number + 1);
      for (auto name : entry.fields) byNumber[entry.number].push_back(RuleOf(name));
    }
    return byNumber;
  }();
  return rules.at(request.number);
}

// The fields beyond a request's list that are checked wherever they come.
const std::vector<FieldRule>& ExtraFieldRules() {
  static const std::vector<FieldRule> rules = {RuleOf(account_protocol::kSessionField), RuleOf(account_protocol::kStaffField),
                                               RuleOf(account_protocol::kStaffPasswordField)};
  return rules;
}

// The pointer leads into the vector passed in, so it is good only while that vector is alive and
// unchanged; both callers pass static lists. Null means no rule has this name.
const FieldRule* FindRule(const std::vector<FieldRule>& rules, std::string_view name) {
  for (const auto& rule : rules)
    if (rule.name == name) return &rule;
  return nullptr;
}

}  // namespace

// The position in the array is the numeric value of the URLType, and Handle relies on that when it
// turns a matching index back into a script kind.
std::array<std::string, account_protocol::kScriptCount> BackendConfig::DefaultScriptNames() {
  std::array<std::string, account_protocol::kScriptCount> names;
  for (int i = 0; i < account_protocol::kScriptCount; ++i)
    names[i] = std::string(account_protocol::DefaultScriptName(static_cast<URLType>(i)));
  return names;
}

const std::string& Backend::Call::Field(std::string_view name) const {
  auto found = form.find(name);
  return found == form.end() ? kEmpty : found->second;
}

// A missing or unparsable field reads as 0. For number fields in the request's own list
// CheckFields has already refused both cases, so there a 0 was really sent.
int64_t Backend::Call::Number(std::string_view name) const {
  return account_protocol::ParseDecimal(Field(name)).value_or(0);
}

// The counters all live in the one storage and are told apart by their kind string, so each kind
// must stay unique. Changing one would abandon the counts stored under the old name.
Backend::Backend(BackendConfig config, Storage& storage, Log& log)
    : config_(std::move(config)),
      storage_(storage),
      log_(log),
      hasher_(config_.maxConcurrentHashes),
      pairFailures_(storage, "signin", 1 << 30, config_.failureWindowSeconds),  // counted only: BackOff decides
      addressFailures_(storage, "signin-address", config_.maxFailedSignInsPerAddress, config_.failureWindowSeconds),
      nameResetMails_(storage, "reset-name", config_.maxResetMailsPerName, config_.resetMailWindowSeconds),
      addressResetMails_(storage, "reset-address", config_.maxResetMailsPerAddress, config_.resetMailWindowSeconds),
      addressRegistrations_(storage, "register-address", config_.maxRegistrationsPerAddress,
                            config_.registrationWindowSeconds),
      recipientMails_(storage, "mail-recipient", config_.maxMailsPerRecipient, config_.mailWindowSeconds) {
  // Without a relay no mailer exists; SendMail still queues the mail in storage, but nothing here
  // is woken to send it.
  if (!config_.smtp.relay.empty())
    mailer_ = std::make_unique<Mailer>(config_.smtp, storage_, log_, [this] { return Now(); }, true);
}

Backend::~Backend() = default;

int64_t Backend::Now() const {
  if (config_.clock) return config_.clock();
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A refusal is still HTTP status 200, with the code in the body. The reason goes to the log alone.
// Number 0 stands for a request not yet identified and is logged as "?".
BackendReply Backend::Refuse(int requestNumber, const std::string& remoteAddress, const Refusal& refusal) {
  log_.Write(LogLevel::Info, "refused request " + (requestNumber ? std::to_string(requestNumber) : std::string("?")) +
                                 " from " + remoteAddress + ": " + refusal.reason);
  return {200, account_protocol::ErrorReply(refusal.code)};
}

BackendReply Backend::Refuse(const Call& call, RefusalCode code, const std::string& reason) {
  return Refuse(call.request.number, call.remoteAddress, {code, reason});
}

BackendReply Backend::Handle(const BackendRequest& incoming) {
  // Matched by its literal name ahead of the configurable ones, so a script configured under this
  // same name would never be reached.
  if (incoming.script == "room_ticket") return RoomTicket(incoming);
  int kind = -1;
  for (int i = 0; i < account_protocol::kScriptCount; ++i)
    if (config_.scriptNames[i] == incoming.script) kind = i;
  // The script's requests share one selector field (or none); its value picks the request.
  const Request* first = nullptr;
  // Any request of the script will do here: it supplies the selector field and tells whether the
  // script is the Init one. An unknown script leaves kind at -1, which matches none.
  for (const auto& request : Requests())
    if (static_cast<int>(request.script) == kind) {
      first = &request;
      break;
    }
  if (!first) return {404, "unknown script"};

  bool isInit = first->script == URLType::Init;
  if (incoming.method != (isInit ? "GET" : "POST")) return {405, isInit ? "use GET" : "use POST"};

  const Request* chosen = nullptr;
  const std::string_view selector = first->selectorField;
  // With no selector field the script's first request in the table is the one meant.
  if (selector.empty()) {
    chosen = first;
  } else {
    auto value = incoming.fields.find(selector);
    if (value == incoming.fields.end())
      return Refuse(0, incoming.remoteAddress, {RefusalCode::BadRequest, "missing field: " + std::string(selector)});
    for (const auto& candidate : Requests())
      if (candidate.script == first->script && candidate.selectorValue == value->second) chosen = &candidate;
    if (!chosen) return Refuse(0, incoming.remoteAddress, {RefusalCode::BadRequest, "unknown " + std::string(selector)});
  }

  Call call{*chosen, incoming.fields, incoming.remoteAddress, std::nullopt, {}};
  try {
    if (auto refusal = CheckFields(call)) return Refuse(chosen->number, call.remoteAddress, *refusal);
    // On SQLite a session request's writes (its counter, then its data) share one commit.
    // Requests that hash a password are left out: they would hold the database meanwhile. So are
    // requests that need no session but carry one: their handlers run their own transactions.
    bool hashesPassword = chosen->number == 17 || !call.Field(account_protocol::kStaffField).empty();
    // All conditions must hold for the shared commit; otherwise HandleChecked runs without a
    // surrounding transaction and each storage call stands by itself.
    if (storage_.dialect() == Dialect::Sqlite && !hashesPassword && chosen->needsSession &&
        !call.Field(account_protocol::kSessionField).empty()) {
      // Hashed before: the commit's other requests need not wait for it.
      call.sessionHash = TokenHash(call.Field(account_protocol::kSessionField));
      BackendReply reply;
      storage_.InOneTransaction([&] { reply = HandleChecked(call); });
      return reply;
    }
    return HandleChecked(call);
  } catch (const std::exception& error) {
    log_.Write(LogLevel::Error, "request " + std::to_string(chosen->number) + " failed: " + error.what());
    return {500, "server error"};
  }
}

// Judges from the script name and the staff fields alone, before any check, so it also says yes to
// requests that are refused later. A new script whose handler hashes a password has to be added to
// the list here.
bool Backend::MayHashPassword(const BackendRequest& request) const {
  for (auto field : {account_protocol::kStaffField, account_protocol::kStaffPasswordField}) {
    auto value = request.fields.find(field);
    if (value != request.fields.end() && !value->second.empty()) return true;
  }
  for (URLType kind : {URLType::Login, URLType::Register, URLType::ResetPassword, URLType::ChangePassword})
    if (config_.scriptNames[static_cast<int>(kind)] == request.script) return true;
  return false;
}

// The order matters: the session is resolved first because CheckStaff may take the staff rights
// from it, and CheckSession runs before that so a banned or replayed session gives no rights. A
// session sent with a request that needs none is still checked if its account is found, and can
// get the request refused.
BackendReply Backend::HandleChecked(Call& call) {
  const Request* chosen = &call.request;
  const std::string& session = call.Field(account_protocol::kSessionField);
  if (!session.empty()) {
    // Handle may have hashed the token already, before opening the transaction.
    if (call.sessionHash.empty()) call.sessionHash = TokenHash(session);
    auto counter = account_protocol::ParseDecimal(call.Field(account_protocol::kCounterField));
    if (!counter) {
      // With no readable counter the account is still looked up, so that CheckSession can refuse
      // for the counter instead of reporting an unknown session. counterAccepted stays empty.
      if (auto id = storage_.SessionAccount(call.sessionHash, Now())) call.sessionAccount = storage_.FindById(*id);
    } else if (auto use = storage_.UseSession(call.sessionHash, *counter, Now())) {
      call.sessionAccount = std::move(use->account);
      call.counterAccepted = use->counterAccepted;
    }
  }
  if (chosen->needsSession && !call.sessionAccount)
    return Refuse(call, RefusalCode::SessionRequired, session.empty() ? "no session" : "session expired or unknown");
  if (call.sessionAccount)
    if (auto refusal = CheckSession(call)) return Refuse(chosen->number, call.remoteAddress, *refusal);
  if (chosen->staffOnly)
    if (auto refusal = CheckStaff(call)) return Refuse(chosen->number, call.remoteAddress, *refusal);
  return Dispatch(call);
}

std::optional<Refusal> Backend::CheckFields(const Call& call) const {
  const auto& rules = FieldRules(call.request);
  // The first pass looks at what was sent, the second at what the request requires. Text is
  // checked before the digest is computed over it.
  for (auto entry = call.form.begin(); entry != call.form.end(); ++entry) {
    const std::string& name = entry->first;
    const std::string& value = entry->second;
    const FieldRule* rule = FindRule(rules, name);
    if (!rule) rule = FindRule(ExtraFieldRules(), name);
    if (!rule) continue;  // unknown fields are ignored
    if (account_protocol::CharacterCount(value) > rule->maxLength)
      return Refusal{RefusalCode::InvalidText, "field too long: " + name};
    if (!ValidUtf8(value, rule->multiLine))
      return Refusal{RefusalCode::InvalidText, "field has characters not allowed: " + name};
    // The form is sorted by name: a name given twice is next to itself.
    if (auto next = std::next(entry); next != call.form.end() && next->first == name)
      return Refusal{RefusalCode::BadRequest, "field given twice: " + name};
  }
  // A field sent with an empty value counts as present; only its absence is refused here.
  for (const auto& rule : rules) {
    auto found = call.form.find(rule.name);
    if (found == call.form.end()) return Refusal{RefusalCode::BadRequest, "missing field: " + std::string(rule.name)};
    if (rule.number && !account_protocol::ParseInt32(found->second))
      return Refusal{RefusalCode::BadRequest, "not a number: " + std::string(rule.name)};
  }
  bool hasDigest = !call.request.digestOf.empty() || !call.request.digestConstant.empty();
  if (hasDigest) {
    // The digest covers the constant followed by the field values in the order the request lists
    // them, with no separator, so reordering digestOf would refuse every client that still uses
    // the old order.
    std::string input(call.request.digestConstant);
    for (auto field : call.request.digestOf) input += call.Field(field);
    if (!ConstantTimeEquals(account_protocol::RequestDigest(input, config_.secret), call.Field("hash")))
      return Refusal{RefusalCode::BadRequest, "wrong digest"};
  }
  return std::nullopt;
}

// Staff credentials in the form decide alone: if they are wrong, the request is refused even when
// the session belongs to a staff account. The session's own status counts only when both fields
// are empty.
std::optional<Refusal> Backend::CheckStaff(Call& call) {
  const std::string& staff = call.Field(account_protocol::kStaffField);
  const std::string& password = call.Field(account_protocol::kStaffPasswordField);
  if (!staff.empty() || !password.empty()) {
    PasswordTry attempt{staff, call.remoteAddress, {}};
    if (auto blocked = BeginPasswordTry(attempt)) return blocked;
    auto account = storage_.FindByName(staff);
    if (!account || !hasher_.Verify(account->passwordHash, password)) {
      PasswordFailed(attempt, true);
      return Refusal{RefusalCode::StaffOnly, "wrong staff name or password"};
    }
    // The password was right, so this try is withdrawn even if the account proves not to be staff.
    // Earlier failures of the pair stay counted, since clearFailures is false.
    PasswordPassed(attempt, false);
    if (!account_protocol::IsStaff(static_cast<account_protocol::UserStatus>(account->status)))
      return Refusal{RefusalCode::StaffOnly, "not a staff account"};
    call.staffAccount = std::move(account);
    return std::nullopt;
  }
  if (call.sessionAccount) {
    if (account_protocol::IsStaff(static_cast<account_protocol::UserStatus>(call.sessionAccount->status))) {
      call.staffAccount = call.sessionAccount;
      return std::nullopt;
    }
    // An account may ban itself (the store's self-ban) with its own session.
    if (call.request.number == 12 && call.sessionAccount->loginName == call.Field("name")) return std::nullopt;
  }
  return Refusal{RefusalCode::StaffOnly, "staff name and password required"};
}

std::optional<Refusal> Backend::CheckSession(const Call& call) {
  // Every request made with a session carries the session's next request counter, so that a
  // request recorded on the way is refused when it is sent again.
  const std::string& counter = call.Field(account_protocol::kCounterField);
  auto value = account_protocol::ParseDecimal(counter);
  if (counter.empty()) return Refusal{RefusalCode::BadRequest, "missing field: counter"};
  // counterAccepted has three states: empty when storage did not judge the counter, false when it
  // was seen before, true when it is new. A counter of "0" parses but is refused here for being
  // below 1.
  if (!value || *value < 1 || !call.counterAccepted) return Refusal{RefusalCode::BadRequest, "not a request counter: counter"};
  if (!*call.counterAccepted) return Refusal{RefusalCode::RequestReplayed, "request counter seen before: " + counter};
  if (IsBanned(*call.sessionAccount)) return Refusal{RefusalCode::AccountBanned, "banned account"};
  return std::nullopt;
}

// Either mark is enough: the account's status or a separate ban record.
bool Backend::IsBanned(const Account& account) {
  return account.status == static_cast<int>(account_protocol::UserStatus::Banned) || account.hasBanRecord;
}

namespace {
// The subject of the name-and-address counter; names and addresses hold no line breaks.
std::string Pair(const std::string& name, const std::string& address) { return name + "\n" + address; }
}  // namespace

// Records the try under one token in both counters before the password is checked, so that
// parallel tries see each other. When it returns no refusal, the caller must finish with
// PasswordFailed or PasswordPassed; a try left open goes on counting as a failure until its window
// ends.
std::optional<Refusal> Backend::BeginPasswordTry(PasswordTry& attempt) {
  int64_t now = Now();
  attempt.token = RandomToken(16);
  AttemptCount fromAddress = storage_.TakeAttempt(addressFailures_.kind(), attempt.address, attempt.token,
                                                  now - addressFailures_.window(), now);
  AttemptCount ofPair = storage_.TakeAttempt(pairFailures_.kind(), Pair(attempt.name, attempt.address), attempt.token,
                                             now - pairFailures_.window(), now);
  std::optional<Refusal> refusal;
  if (fromAddress.count >= config_.maxFailedSignInsPerAddress)
    refusal = Refusal{RefusalCode::TooManyAttempts, "too many failed sign-ins from this address"};
  else if (int64_t wait = config_.signInBackOff.Wait(ofPair.count, ofPair.last, now))
    refusal = Refusal{RefusalCode::TooManyAttempts,
                      "too many failed sign-ins of this name from this address: wait " + std::to_string(wait) + " s"};
  // A refused try is withdrawn from both counters, so repeating it during the wait does not
  // lengthen the wait.
  if (refusal) {
    storage_.DropAttempt(addressFailures_.kind(), attempt.address, attempt.token);
    storage_.DropAttempt(pairFailures_.kind(), Pair(attempt.name, attempt.address), attempt.token);
  }
  return refusal;
}

// A failure is counted by leaving the recorded try in place. The address count always keeps it;
// the pair's count gives it up when the name is unknown or empty.
void Backend::PasswordFailed(const PasswordTry& attempt, bool nameKnown) {
  if (!nameKnown || attempt.name.empty())
    storage_.DropAttempt(pairFailures_.kind(), Pair(attempt.name, attempt.address), attempt.token);
  PruneAttemptsNowAndThen(Now());
}

// Even with clearFailures the address loses only this one try, so one good sign-in does not wipe
// out the failures of other names from the same address.
void Backend::PasswordPassed(const PasswordTry& attempt, bool clearFailures) {
  if (clearFailures) pairFailures_.Clear(Pair(attempt.name, attempt.address));
  else storage_.DropAttempt(pairFailures_.kind(), Pair(attempt.name, attempt.address), attempt.token);
  storage_.DropAttempt(addressFailures_.kind(), attempt.address, attempt.token);
}

void Backend::PruneAttemptsNowAndThen(int64_t now) {
  // Once per longest window, drop the counts of every limit that are past it.
  int64_t longest = std::max({config_.failureWindowSeconds, config_.resetMailWindowSeconds,
                              config_.registrationWindowSeconds, config_.mailWindowSeconds});
  // The exchange lets just one of several simultaneous callers prune. Pruning by a shorter window
  // would delete counts that a longer limit still needs.
  int64_t last = lastPrune_.load();
  if (now - last >= longest && lastPrune_.compare_exchange_strong(last, now)) storage_.PruneAttempts(now - longest);
}

namespace {
// Makes spellings that differ only in case share one limit: "Ann" and "ANN" both become "ann". The
// unsigned char cast is needed because tolower is undefined for negative values other than EOF.
std::string Mailbox(std::string address) {
  for (char& c : address) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return address;
}
}  // namespace

std::optional<std::string> Backend::TakeMailSlot(const std::string& recipient) {
  return recipientMails_.Take(Mailbox(recipient), Now());
}

// Normalizes the recipient just as TakeMailSlot does; otherwise the slot would be looked for under
// a different key.
void Backend::GiveBackMailSlot(const std::string& recipient, const std::string& slot) {
  recipientMails_.GiveBack(Mailbox(recipient), slot);
}

// Checks no limit itself, so a caller that must respect the recipient's limit takes a slot first.
// The mail is stored before the mailer is woken, so it is there to be found.
void Backend::SendMail(const OutboxMail& mail) {
  PruneAttemptsNowAndThen(Now());
  storage_.QueueMail(mail, Now());
  log_.Write(LogLevel::Info, "mail queued to " + mail.recipient + ": " + mail.subject);
  if (mailer_) mailer_->Wake();
}

// Relies on HandleChecked having done the session and staff checks. A new request number needs its
// own case, or it falls through to Support.
BackendReply Backend::Dispatch(const Call& call) {
  switch (call.request.number) {
    case 1: return {200, account_protocol::FormatInitReply({call.remoteAddress, config_.gameVersion})};
    case 2: return SignIn(call);
    case 3: return Register(call);
    case 4: case 5: case 6: case 7: return SaveAccountData(call);
    case 8: return SaveCoins(call);
    case 9: return Ranking(call);
    case 10: return BanList(call);
    case 11: return BanPoll(call);
    case 12: case 13: case 14: return Ban(call);
    case 15: return RequestResetKey(call);
    case 16: return ResetPassword(call);
    case 17: return ChangePassword(call);
    case 18: return LookUpAccount(call);
    case 19: return GameStatistics(call);
    case 25: return Purchase(call);
    default: return Support(call);  // 20 to 24
  }
}

}  // namespace backend
