#pragma once
// The backend's request core, independent of HTTP: it resolves a script and its selector to a
// request of the protocol table, checks the fields (presence, length, encoding, numbers), the
// digest, the session token and the staff credentials, and runs the request's handler.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "accounts/protocol/protocol.h"
#include "backend/economy.h"
#include "backend/failure_limiter.h"
#include "backend/log.h"
#include "backend/mailer.h"
#include "backend/password_hasher.h"
#include "backend/secrets.h"
#include "backend/storage.h"

namespace backend {

struct BackendConfig {
  std::string secret;       // the shared digest secret; never logged
  std::string gameVersion;  // the start-up reply's version text
  std::array<std::string, account_protocol::kScriptCount> scriptNames = DefaultScriptNames();
  PasswordCost passwordCost = InteractiveCost();
  int maxConcurrentHashes = 0;  // Argon2id hashes at once, each taking the cost's memory; 0: DefaultHashSlots()
  int64_t sessionSeconds = 7 * 24 * 3600;
  int64_t resetKeySeconds = 30 * 60;
  int maxResetAttempts = 5;            // wrong keys before a reset key is void
  BackOff signInBackOff;               // failed sign-ins of one name from one address
  int maxFailedSignInsPerAddress = 50; // of any names, within failureWindowSeconds
  int64_t failureWindowSeconds = 15 * 60;
  int maxResetMailsPerName = 3;        // reset-key e-mails asked for, within resetMailWindowSeconds
  int maxResetMailsPerAddress = 10;
  int64_t resetMailWindowSeconds = 60 * 60;
  int maxRegistrationsPerAddress = 10;  // within registrationWindowSeconds
  int64_t registrationWindowSeconds = 60 * 60;
  int maxMailsPerRecipient = 5;         // activation and reset mails, within mailWindowSeconds
  int64_t mailWindowSeconds = 60 * 60;
  SmtpSettings smtp;                    // no relay: mail stays in the outbox
  int64_t activeLatelySeconds = 7 * 24 * 3600;  // "active lately" in the game statistics
  std::string publicUrl;                // base of activation links, with the trailing "/"
  std::string roomTicketKey;            // signs the room service's sign-in tickets; empty: none given
  EconomyRules economy;                 // prices, the coin rule, the starting balance; none: nothing sells, no coins earned
  std::function<int64_t()> clock;       // seconds; the system clock when empty

  static std::array<std::string, account_protocol::kScriptCount> DefaultScriptNames();
};

// Sorted by name, so that a name given twice is found beside itself; looked up by string_view.
using Form = std::multimap<std::string, std::string, std::less<>>;

struct BackendRequest {
  std::string method;  // "GET" or "POST"
  std::string script;  // the path's name without "/" and ".php"
  Form fields;
  std::string remoteAddress;
};

struct BackendReply {
  int status = 200;
  std::string body;
};

// Why a request is refused: the code its reply carries, and the reason the log gets.
struct Refusal {
  account_protocol::RefusalCode code;
  std::string reason;
};

class Backend {
 public:
  Backend(BackendConfig config, Storage& storage, Log& log);
  ~Backend();
  BackendReply Handle(const BackendRequest& request);
  // Whether handling the request may compute a password hash (sign-in, registration, password
  // reset and change, a staff password): the HTTP front runs those off its event loops.
  bool MayHashPassword(const BackendRequest& request) const;
  // How many password hashes run at once.
  int hashSlots() const { return hasher_.slots(); }
  // The activation link of a registration e-mail.
  BackendReply Activate(const std::string& key);
  void SetPublicUrl(const std::string& url) { config_.publicUrl = url; }
  const BackendConfig& config() const { return config_; }

  // What a handler works with: the checked fields and the caller's session account.
  struct Call {
    const account_protocol::Request& request;
    const Form& form;
    const std::string& remoteAddress;
    std::optional<Account> sessionAccount;
    std::string sessionHash;
    std::optional<bool> counterAccepted;  // with a session: whether its "counter" was taken
    std::optional<Account> staffAccount;  // a staff request's staff account, once checked
    const std::string& Field(std::string_view name) const;
    int64_t Number(std::string_view name) const;  // a field already checked as a number
  };

 private:
  int64_t Now() const;
  std::optional<Refusal> CheckFields(const Call& call) const;
  // After the field checks: the session and its counter, bans, staff rights, then the handler.
  BackendReply HandleChecked(Call& call);
  // Checks the staff credentials (or staff session) and keeps the staff account in the call.
  std::optional<Refusal> CheckStaff(Call& call);
  BackendReply Refuse(int requestNumber, const std::string& remoteAddress, const Refusal& refusal);
  BackendReply Refuse(const Call& call, account_protocol::RefusalCode code, const std::string& reason);
  BackendReply Dispatch(const Call& call);
  std::optional<Refusal> CheckSession(const Call& call);
  bool IsBanned(const Account& account);
  // A password check of a sign-in, a staff request or a password change. It counts as a failed
  // sign-in of the name from the address from its start, so that checks in flight at once, on
  // this backend or another, are limited as if they came one by one; PasswordPassed takes it back.
  struct PasswordTry {
    std::string name, address, token;
  };
  // Starts the try, or says why it must wait (and then it is not counted).
  std::optional<Refusal> BeginPasswordTry(PasswordTry& attempt);
  // The password was wrong; `nameKnown` false: no account has the name, only the address counts.
  void PasswordFailed(const PasswordTry& attempt, bool nameKnown);
  // The password was right: the try is taken back, and with `clearFailures` (a sign-in) the
  // name's earlier failures from the address too.
  void PasswordPassed(const PasswordTry& attempt, bool clearFailures);
  void PruneAttemptsNowAndThen(int64_t now);
  // Takes the place of one more mail to the mailbox in its limit, if there is one (a token), before
  // the mail is made, so that mails asked for at once stay within the limit.
  std::optional<std::string> TakeMailSlot(const std::string& recipient);
  // Gives back a place taken for a mail that is not sent after all.
  void GiveBackMailSlot(const std::string& recipient, const std::string& slot);
  // Queues a mail whose place TakeMailSlot took.
  void SendMail(const OutboxMail& mail);

  BackendReply SignIn(const Call& call);
  BackendReply Register(const Call& call);
  BackendReply RequestResetKey(const Call& call);
  BackendReply ResetPassword(const Call& call);
  BackendReply ChangePassword(const Call& call);
  BackendReply SaveAccountData(const Call& call);
  BackendReply SaveCoins(const Call& call);
  BackendReply Purchase(const Call& call);
  BackendReply Ranking(const Call& call);
  BackendReply BanList(const Call& call);
  BackendReply BanPoll(const Call& call);
  BackendReply Ban(const Call& call);
  BackendReply LookUpAccount(const Call& call);
  BackendReply GameStatistics(const Call& call);
  BackendReply Support(const Call& call);
  BackendReply RoomTicket(const BackendRequest& request);  // handlers_room_ticket.cpp

  BackendConfig config_;
  Storage& storage_;
  Log& log_;
  PasswordHasher hasher_;
  FailureLimiter pairFailures_;
  FailureLimiter addressFailures_;
  FailureLimiter nameResetMails_;
  FailureLimiter addressResetMails_;
  FailureLimiter addressRegistrations_;
  FailureLimiter recipientMails_;
  std::atomic<int64_t> lastPrune_{0};
  std::unique_ptr<Mailer> mailer_;  // only with a relay
};

}  // namespace backend
