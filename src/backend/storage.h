#pragma once
// The backend's storage: accounts, sessions, reset keys, bans, support tickets and the e-mail
// outbox, over SQLite or PostgreSQL with the same statements. The schema is created on first
// start and migrated by version. Connections are pooled (on SQLite: one writer, and readers for
// the reads outside a transaction scope); every method is safe to call from the HTTP server's
// worker threads.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "accounts/protocol/replies.h"
#include "backend/sql.h"

namespace backend {

struct Account {
  int64_t id = 0;
  std::string loginName, nickName, email, passwordHash;
  int64_t kills = 0, deaths = 0, score = 0, coins = 0, playTime = 0;
  int status = 0;
  std::string friends, purchases, savedIP;
  bool active = false;
  bool hasBanRecord = false;  // a ban-list record names the account
  // The coin rule's record: the score at registration, the coins saves have added out of play
  // since, and the coins added beyond play on one day (days since the epoch).
  int64_t coinsBaseScore = 0, coinsEarned = 0, unverifiedCoinsDay = 0, unverifiedCoins = 0;
};

struct NewAccount {
  std::string loginName, nickName, email, passwordHash, ip;
  int64_t kills = 0, deaths = 0, score = 0, coins = 0;
  bool active = false;
  std::string activationHash;  // empty when the account starts active
};

struct OutboxMail {
  std::string recipient, subject, body;
  int64_t id = 0;
  int64_t createdAt = 0;
  int64_t sentAt = 0;  // 0 while queued; a sent mail's body is no longer kept
};

// Attempts of one kind and subject within a window: how many, and when the last one was.
struct AttemptCount {
  int count = 0;
  int64_t last = 0;
};

struct StoredTicket {
  int64_t id = 0;
  std::string message, reply;
};

// A ticket as the operator's listing shows it.
struct TicketListing {
  int64_t id = 0, createdAt = 0;
  std::string author, title, message, reply;
  bool closed = false;
};

class Storage {
 public:
  // A postgresql:// URL selects PostgreSQL, anything else is a SQLite file path. Throws SqlError.
  static std::unique_ptr<Storage> Open(const std::string& url);
  Dialect dialect() const { return dialect_; }
  // Runs `work` with its statements on one connection inside one transaction: committed when it
  // returns, rolled back when it throws; a scope inside a scope joins it. Methods that run
  // transactions of their own (CreateAccount) throw inside it. On SQLite, scopes that wait for
  // the one connection are run together by the thread that gets it, each in a savepoint of one
  // commit: the connection passes between threads once for all of them, and each returns once
  // the commit holding its writes is done.
  void InOneTransaction(const std::function<void()>& work);
  int SchemaVersion();
  static int LatestSchemaVersion();

  enum class CreateResult { Created, NameTaken, EmailTaken };
  CreateResult CreateAccount(const NewAccount& account, bool emailMayRepeat, int64_t now);
  std::optional<Account> FindByName(const std::string& loginName);
  std::optional<Account> FindById(int64_t id);
  std::optional<Account> FindByNameAndEmail(const std::string& loginName, const std::string& email);
  bool Activate(const std::string& activationHash);
  void RecordSignIn(int64_t id, const std::string& ip, int64_t now);

  void SetStatistics(int64_t id, int64_t kills, int64_t deaths, int64_t score);
  void AddPlayTime(int64_t id, int64_t seconds);
  void SetNickName(int64_t id, const std::string& nickName);
  void SetFriends(int64_t id, const std::string& line);
  void SetCoins(int64_t id, int64_t coins);
  void SetStatus(int64_t id, int status);
  void SetPasswordHash(int64_t id, const std::string& hash);
  // Stores a coin balance with the coin rule's record, if the account's coins, record and score
  // are still those of `seen`; false (nothing stored) when another change came in between.
  bool SetCoinsIfUnchanged(const Account& seen, int64_t balance, int64_t coinsEarned, int64_t unverifiedDay,
                           int64_t unverifiedCoins);
  // Takes the price off the balance and replaces the purchase record `ownedLine` with `newLine`,
  // in one step: refused when the balance is short or the record is no longer `ownedLine`.
  enum class PurchaseResult { Done, NotEnoughCoins, RecordChanged };
  PurchaseResult Purchase(int64_t id, int64_t price, const std::string& ownedLine, const std::string& newLine);

  void AddSession(const std::string& tokenHash, int64_t accountId, int64_t expiresAt);
  std::optional<int64_t> SessionAccount(const std::string& tokenHash, int64_t now);
  // Ends every session of the account except the one given (empty: all).
  void EndSessions(int64_t accountId, const std::string& keptTokenHash);
  // Takes a request counter of a session once. Accepted are a counter above the highest seen so
  // far, and one of the kCounterWindow counters below it that has not been seen yet (requests in
  // flight at once may arrive out of order). False for a counter seen before, or older than that.
  bool AcceptCounter(const std::string& tokenHash, int64_t counter);
  static constexpr int kCounterWindow = 64;
  // A current session's account, taking the request counter (AcceptCounter) in the same step;
  // `counterAccepted` tells whether it was taken. Nothing for an unknown or expired session, or
  // one whose account is gone.
  struct SessionUse {
    Account account;
    bool counterAccepted = false;
  };
  std::optional<SessionUse> UseSession(const std::string& tokenHash, int64_t counter, int64_t now);

  // Attempt counters shared by every backend on the database (sign-in failures, registrations,
  // mails). Subjects are names, addresses or both; rows older than the window are pruned.
  AttemptCount Attempts(const std::string& kind, const std::string& subject, int64_t since);
  void ClearAttempts(const std::string& kind, const std::string& subject);
  // Stores an attempt under `token` as it starts, and returns the others within the window:
  // attempts made at once, from this process or another, each see the others.
  AttemptCount TakeAttempt(const std::string& kind, const std::string& subject, const std::string& token,
                           int64_t since, int64_t now);
  // Takes back the attempt stored under `token`.
  void DropAttempt(const std::string& kind, const std::string& subject, const std::string& token);
  void PruneAttempts(int64_t before);
  // Deletes the sessions that have expired by `now`; returns how many.
  int64_t PruneSessions(int64_t now);

  // One key per account: a new key replaces the old one.
  void StoreResetKey(int64_t accountId, const std::string& keyHash, int64_t expiresAt);
  // Uses the key once, when it is current and not worn out by failed attempts.
  bool ConsumeResetKey(int64_t accountId, const std::string& keyHash, int64_t now, int maxAttempts);
  void RecordResetFailure(int64_t accountId);

  void AddBan(const account_protocol::BanRecord& ban, int64_t now);
  void RemoveBans(const std::string& user);
  std::vector<account_protocol::BanRecord> Bans();
  bool IsBanned(const std::string& user);

  std::vector<account_protocol::RankingRecord> Ranking(int top);
  account_protocol::GameStatistics Statistics(int64_t activeSince);

  int64_t OpenTicket(int64_t accountId, const std::string& author, const std::string& title,
                     const std::string& message, int64_t now);
  std::optional<StoredTicket> LatestOpenTicket(int64_t accountId);
  bool CloseTicket(int64_t accountId, int64_t ticketId);
  std::vector<account_protocol::TicketRecord> UnansweredTickets();
  bool ReplyTicket(int64_t ticketId, const std::string& reply);
  // Every ticket, oldest first; closed ones only when asked for.
  std::vector<TicketListing> Tickets(bool includeClosed);

  int64_t QueueMail(const OutboxMail& mail, int64_t now);
  // Every mail, queued and sent, oldest first.
  std::vector<OutboxMail> Outbox();
  // Queued mails that no sender holds: each one returned is held for claimSeconds, so that
  // several backends on one database do not send it twice.
  std::vector<OutboxMail> ClaimQueuedMail(int64_t now, int64_t claimSeconds);
  // The one way a mail becomes sent: the time is stored and the body, which holds activation
  // links and reset keys, is dropped.
  void MarkMailSent(int64_t id, int64_t now);
  // Lets a claimed mail be claimed again at once (its sending failed).
  void ReleaseMail(int64_t id);

  ~Storage();

 private:
  Storage(std::vector<std::unique_ptr<SqlConnection>> connections, Dialect dialect);
  SqlResult Run(const std::string& sql, const std::vector<SqlParam>& params = {});
  void Migrate();
  void MigrateOn(SqlConnection& connection);
  // The account columns of a row from column `first` on; takes the row's texts.
  static Account ReadAccount(std::vector<std::string>&& row, size_t first = 0);

  class Lease;
  class ReadLease;
  struct Queued;
  // Runs the scopes queued so far in one transaction (SQLite).
  void RunQueued(SqlConnection& connection, const std::vector<Queued*>& batch);
  // Under mutex_, once a connection is back: wakes the first queued scope and one lease waiting.
  void WakeNextUser();
  Dialect dialect_;
  std::mutex mutex_;
  std::condition_variable released_;
  std::vector<std::unique_ptr<SqlConnection>> idle_;
  std::vector<Queued*> queued_;  // SQLite transaction scopes waiting for the connection
  std::atomic<bool> combining_{false};  // a thread is running queued scopes
  // SQLite: connections that only read, for the SELECTs outside a transaction scope, so that reads
  // run beside the one writer (WAL gives each read the state of the last commit).
  std::mutex readMutex_;
  std::condition_variable readReleased_;
  std::vector<std::unique_ptr<SqlConnection>> readers_;
  bool hasReaders_ = false;
};

}  // namespace backend
