// Sign-in, registration, activation, password reset and password change.
#include "accounts/protocol/replies.h"
#include "backend/backend.h"
#include "backend/names.h"

namespace backend {

using account_protocol::ErrorReply;
using account_protocol::LoginErrorCode;
using account_protocol::RefusalCode;

// The try is counted before the account is looked up, so unknown names use up the address's limit
// as well. Activation and ban are checked after the password, so those two answers go just to a
// caller who knows it. A session is made once all checks have passed.
BackendReply Backend::SignIn(const Call& call) {
  const std::string& name = call.Field("name");
  PasswordTry attempt{name, call.remoteAddress, {}};
  if (auto blocked = BeginPasswordTry(attempt)) return Refuse(call, blocked->code, blocked->reason);
  auto account = storage_.FindByName(name);
  if (!account) {
    PasswordFailed(attempt, false);
    return {200, ErrorReply(LoginErrorCode::UserNotExist)};
  }
  if (!hasher_.Verify(account->passwordHash, call.Field("password"))) {
    PasswordFailed(attempt, true);
    return {200, ErrorReply(LoginErrorCode::PasswordIncorrect)};
  }
  // Taken back before the checks below, so the right password for an inactive or banned account
  // doesn't count as a failure.
  PasswordPassed(attempt, true);
  if (!account->active) return {200, ErrorReply(LoginErrorCode::NotActive)};
  if (IsBanned(*account)) return Refuse(call, RefusalCode::AccountBanned, "banned account: " + name);

  int64_t now = Now();
  storage_.RecordSignIn(account->id, call.remoteAddress, now);
  std::string token = RandomToken(32);
  // Storage gets the token's hash, while the token itself goes out in the reply. Whatever looks a
  // session up must therefore hash the caller's token in the same way.
  storage_.AddSession(TokenHash(token), account->id, now + config_.sessionSeconds);
  log_.Write(LogLevel::Info, "signed in: " + name + " from " + call.remoteAddress);

  // The stored numbers are 64-bit and the reply's are 32-bit. A balance of 3,000,000,000 is sent
  // as 2,147,483,647 and a negative value as 0, instead of wrapping round.
  auto clamp = [](int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, 0, INT32_MAX)); };
  account_protocol::SignInReply reply;
  reply.loginName = account->loginName;
  reply.nickName = account->nickName;
  reply.kills = clamp(account->kills);
  reply.deaths = clamp(account->deaths);
  reply.score = clamp(account->score);
  reply.playTime = clamp(account->playTime);
  reply.status = account->status;
  reply.id = clamp(account->id);
  reply.friendLine = account->friends;
  reply.coins = clamp(account->coins);
  reply.savedIP = call.remoteAddress;
  reply.session = token;
  reply.sessionSeconds = config_.sessionSeconds;
  reply.purchaseLine = account->purchases;
  return {200, account_protocol::FormatSignInReply(reply)};
}

// Checks run from cheap to costly: field rules first, then the mail and address limits, then the
// password hash, and last the insert, which decides whether the name or e-mail is taken. The
// activation mail is queued after the account exists, so a failed registration mails nobody.
BackendReply Backend::Register(const Call& call) {
  const std::string& name = call.Field("name");
  const std::string& nick = call.Field("nick");
  const std::string& email = call.Field("email");
  if (!ValidLoginName(name)) return Refuse(call, RefusalCode::InvalidText, "login name must be 3 to 32 letters, digits, '_' or spaces");
  if (!ValidRegistrationNick(nick)) return Refuse(call, RefusalCode::InvalidText, "nick name must be 1 to 32 letters, digits, '_' or spaces");
  if (call.Field("password").empty()) return Refuse(call, RefusalCode::InvalidText, "password is empty");
  for (const char* field : {"kills", "deaths", "score", "coins"})
    if (call.Number(field) < 0) return Refuse(call, RefusalCode::BadRequest, std::string("negative number: ") + field);
  int64_t multiEmail = call.Number("multiemail"), noVerification = call.Number("emailVerification");
  if ((multiEmail != 0 && multiEmail != 1) || (noVerification != 0 && noVerification != 1))
    return Refuse(call, RefusalCode::BadRequest, "multiemail and emailVerification must be 0 or 1");
  // The sense is reversed from what the field's name suggests: 0 asks for an activation mail, 1
  // makes the account active at once.
  bool needsActivation = noVerification == 0;
  // The word "none" stands for no mailbox and is accepted just when no activation is needed, since
  // a link would have nowhere to go.
  if ((email != "none" || needsActivation) && !ValidEmail(email)) return {200, ErrorReply(LoginErrorCode::InvalidEmail)};
  // Every well-formed registration counts against the address, taken or not: each one costs a
  // password hash, and a flood of them fills the database.
  int64_t now = Now();
  // The mailbox's place is taken before the address's registration is counted, so a full mailbox
  // refuses without using up the address's limit. If the address is refused instead, the place is
  // given back.
  std::optional<std::string> mailSlot;
  if (needsActivation && !(mailSlot = TakeMailSlot(email)))
    return Refuse(call, RefusalCode::TooManyAttempts, "too many mails to " + email);
  if (!addressRegistrations_.Take(call.remoteAddress, now)) {
    if (mailSlot) GiveBackMailSlot(email, *mailSlot);
    return Refuse(call, RefusalCode::TooManyAttempts, "too many registrations from this address");
  }
  PruneAttemptsNowAndThen(now);

  NewAccount account;
  account.loginName = name;
  account.nickName = nick;
  account.email = email;
  account.passwordHash = hasher_.Hash(call.Field("password"), config_.passwordCost);
  account.ip = call.remoteAddress;
  account.kills = call.Number("kills");
  account.deaths = call.Number("deaths");
  account.score = call.Number("score");
  // Every account starts at the backend's own balance, whatever the registration says.
  account.coins = config_.economy.startingCoins;
  if (call.Number("coins") != account.coins)
    log_.Write(LogLevel::Info, "registration of " + name + " asked for " + std::to_string(call.Number("coins")) +
                                   " starting coins; it starts at " + std::to_string(account.coins));
  account.active = !needsActivation;
  std::string activationKey;
  if (needsActivation) {
    activationKey = RandomToken(24);
    // The key itself leaves in the mailed link; Activate hashes what the link brings and compares
    // it with this value.
    account.activationHash = TokenHash(activationKey);
  }
  const Storage::CreateResult created = storage_.CreateAccount(account, multiEmail == 1, now);
  // No mail will go out, so its place is returned. The registration stays counted against the
  // address, because the password hash has been computed by now.
  if (created != Storage::CreateResult::Created && mailSlot) GiveBackMailSlot(email, *mailSlot);
  switch (created) {
    case Storage::CreateResult::NameTaken: return {200, ErrorReply(LoginErrorCode::UserAlreadyRegister)};
    case Storage::CreateResult::EmailTaken: return {200, ErrorReply(LoginErrorCode::EmailExist)};
    case Storage::CreateResult::Created: break;
  }
  log_.Write(LogLevel::Info, "registered: " + name + (needsActivation ? " (awaiting activation)" : ""));
  if (needsActivation)
    SendMail({email, "Activate your account",
              "Welcome " + nick + "!\nOpen this link to activate your account " + name + ":\n" + config_.publicUrl +
                  "activate?key=" + activationKey + "\n"});
  return {200, "success"};
}

// Empty, overlong, unknown and used keys all get the same 404. The length test comes first, so
// that an oversized key is neither hashed nor looked up.
BackendReply Backend::Activate(const std::string& key) {
  if (!key.empty() && key.size() <= 128 && storage_.Activate(TokenHash(key))) {
    log_.Write(LogLevel::Info, "account activated");
    return {200, "Your account is active now, you can sign in."};
  }
  return {404, "This activation link is not valid or was used already."};
}

BackendReply Backend::RequestResetKey(const Call& call) {
  const std::string& name = call.Field("name");
  const std::string& email = call.Field("email");
  // Every request counts, found or not: the limits bound both mail to one mailbox and guessing.
  int64_t now = Now();
  auto ofName = nameResetMails_.Take(name, now);
  // The address is asked only if the name had room, so a refused name leaves the address's count
  // alone. If the address is the one that refuses, the name's attempt is given back, and a refused
  // request counts against neither.
  auto fromAddress = ofName ? addressResetMails_.Take(call.remoteAddress, now) : std::nullopt;
  if (!fromAddress) {
    if (ofName) nameResetMails_.GiveBack(name, *ofName);
    return Refuse(call, RefusalCode::TooManyAttempts, "too many reset e-mails asked for");
  }
  // Accounts registered without a mailbox hold "none" as their e-mail, so a search for it could
  // match one although no mail can reach it.
  auto account = email == "none" ? std::nullopt : storage_.FindByNameAndEmail(name, email);
  if (!account) return {200, ErrorReply(LoginErrorCode::UserAndEmailNotFound)};
  // The place's token isn't kept, because from here on the mail is queued on every path and
  // nothing has to give the place back.
  if (!TakeMailSlot(email)) return Refuse(call, RefusalCode::TooManyAttempts, "too many mails to " + email);
  // The key is made here, never by the caller: only the mailbox's owner learns it.
  std::string key = "HV-" + GenerateKey(8);
  // Storage keeps the key's hash and its expiry time. The mail gives the lifetime in whole
  // minutes, rounded down: 1800 seconds become 30, and 90 would become 1.
  storage_.StoreResetKey(account->id, TokenHash(key), Now() + config_.resetKeySeconds);
  SendMail({email, "Your password reset key",
            "Your password reset key for " + account->loginName + " is: " + key + "\nIt can be used once within " +
                std::to_string(config_.resetKeySeconds / 60) + " minutes.\n"});
  return {200, "success"};
}

BackendReply Backend::ResetPassword(const Call& call) {
  auto account = storage_.FindByName(call.Field("name"));
  if (!account) return {200, ErrorReply(LoginErrorCode::UserNotExist)};
  // Tested before the key is consumed, so that an empty password doesn't use up a key that works
  // once.
  if (call.Field("password").empty()) return Refuse(call, RefusalCode::InvalidText, "new password is empty");
  if (!storage_.ConsumeResetKey(account->id, TokenHash(call.Field("key")), Now(), config_.maxResetAttempts)) {
    // Each miss is recorded for the account, which is what the attempt limit passed to
    // ConsumeResetKey is measured against.
    storage_.RecordResetFailure(account->id);
    return Refuse(call, RefusalCode::ResetKeyInvalid, "wrong, expired or used reset key");
  }
  storage_.SetPasswordHash(account->id, hasher_.Hash(call.Field("password"), config_.passwordCost));
  // Sessions end after the new hash is stored. In the reverse order, the old password could still
  // open a session between the two steps.
  storage_.EndSessions(account->id, "");
  log_.Write(LogLevel::Info, "password reset: " + account->loginName);
  return {200, "success"};
}

// Needs sessionAccount to be set, as it is dereferenced without a test. A session alone isn't
// enough: the current password is asked for as well, and wrong ones are limited together with
// failed sign-ins of the same name and address.
BackendReply Backend::ChangePassword(const Call& call) {
  const Account& account = *call.sessionAccount;
  if (call.Number("id") != account.id) return Refuse(call, RefusalCode::SessionRequired, "session of another account");
  PasswordTry attempt{account.loginName, call.remoteAddress, {}};
  if (auto blocked = BeginPasswordTry(attempt)) return Refuse(call, blocked->code, blocked->reason);
  if (!hasher_.Verify(account.passwordHash, call.Field("password"))) {
    PasswordFailed(attempt, true);
    return {200, ErrorReply(LoginErrorCode::PasswordIncorrect)};
  }
  // Passing false takes back this try alone. Earlier failures of the name from this address still
  // count, unlike after a sign-in.
  PasswordPassed(attempt, false);
  if (call.Field("newpassword").empty()) return Refuse(call, RefusalCode::InvalidText, "new password is empty");
  storage_.SetPasswordHash(account.id, hasher_.Hash(call.Field("newpassword"), config_.passwordCost));
  storage_.EndSessions(account.id, call.sessionHash);
  log_.Write(LogLevel::Info, "password changed: " + account.loginName);
  return {200, "success"};
}

}  // namespace backend
