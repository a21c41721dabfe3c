// The account store: the one object that carries the signed-in account (or the guest flag)
// from the sign-in scene through the lobby and every match, and the only way the game changes
// account data on the backend. One per device, kept across scene loads.
//
// Statistics are added locally first and sent as totals (at most one save in flight; a skipped
// save's gains go with the next). Coin changes are queued and sent one at a time, each balance
// computed from the last confirmed one, so a gain reported while an earlier save is unconfirmed
// is not lost. Play time, nickname and password are applied when the backend confirms them.
//
// Every answer to a save is kept (confirmed, refused, or never answered), and whatever the backend
// has not confirmed is kept in the device's preferences under the account's name, so that the
// next sign-in of that account on this device sends it again.
#pragma once

#include <deque>
#include <vector>
#include <memory>
#include <string>

#include "accounts/backend_request.h"
#include "accounts/login_pro_database.h"
#include "accounts/login_user_info.h"
#include "match/account_store_link.h"
#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"

// What the backend answered to one save.
struct SaveOutcome {
  enum class Kind { Confirmed, Refused, Unanswered };
  std::string what;  // "statistics", "coins", "play time"
  Kind kind = Kind::Confirmed;
  std::string detail;  // the refusal's text or the transfer error
  std::string message;  // a refusal's text for the player
  bool notEarned = false;  // the backend refused coins as more than the account earned
};

// Results the backend has not confirmed yet.
struct UnsavedResults {
  int score = 0, kills = 0, deaths = 0, coins = 0, playSeconds = 0;
  bool empty() const { return !score && !kills && !deaths && !coins && !playSeconds; }
};

class vx_DataBase : public engine::Behaviour, public vx_AccountStoreLink {
 public:
  std::shared_ptr<LoginUserInfo> LocalUser;  // absent for guests and before sign-in
  float StartPlayTime = 0.0f;
  bool isSavingData = false;
  vx_LoginProDataBase* Data = nullptr;
  int TasksRunning = 0;
  // The account's record as the backend last confirmed it (LocalUser's statistics run ahead).
  LoginUserInfo Confirmed;
  // The answers to this run's saves, in the order they came.
  std::vector<SaveOutcome> SaveOutcomes;

  // Raised after the backend confirmed a change of the account record.
  static engine::DeviceLocal<engine::Event<const LoginUserInfo&>> OnUpdateData;
  // Raised after a confirmed statistics save with the new lifetime score (the level table
  // checks it for a new level).
  static engine::DeviceLocal<engine::Event<int>> OnScoreSaved;

  // The store of the current device, found among the live objects when not yet known.
  static vx_DataBase* Instance();

  bool isLogged() const { return isLogged_; }
  bool isGuest() const { return isGuest_; }
  void SetGuest(bool guest) { isGuest_ = guest; }
  const std::string& CacheAccessToken() const { return cacheAccessToken_; }
  void SetCacheAccessToken(std::string password) { cacheAccessToken_ = std::move(password); }
  bool IsRunningTask() const { return TasksRunning > 0; }
  // Coin changes queued or in flight.
  bool IsSavingCoins() const { return !coinChanges_.empty(); }
  // What the backend has not confirmed: statistics gains, coin gains and play time, including
  // what is in flight.
  UnsavedResults Unsaved() const;
  // The preference that keeps an account's unsaved results between runs.
  static std::string UnsavedKey(const std::string& loginName);

  void Awake() override;
  void OnDestroy() override;

  void OnLogin(std::shared_ptr<LoginUserInfo> info);
  void RecordTime() override;
  void StopAndSaveTime() override;
  void SaveData();
  // Adds one match's gains and sends the totals; nothing when the guard fails (a guest).
  void SaveData(std::int32_t score, std::int32_t kills, std::int32_t deaths) override;
  void SaveNewCoins(int newCoins) override;
  bool SubtractCoins(int coins);
  // The backend confirmed a shop purchase: the account owns `purchaseLine` and paid `price`.
  void ConfirmPurchase(const std::string& purchaseLine, int price);
  void SavenAllCoins(int coins);
  void BanComprobation();
  void BanLocalUser(const std::string& reason);
  std::string GetUserTokenComplete() const;
  void FireUpdateData();
  // The credentials of the account's own requests (each call takes the next request counter).
  BackendAuth Auth();
  // The credentials of a staff request: the session and its counter, and the staff account's
  // sign-in name and password (CacheAccessToken).
  BackendAuth StaffAuth();

  // vx_AccountStoreLink
  std::int32_t TotalScore() const override { return LocalUser ? LocalUser->Score : 0; }
  bool isBusy() const override { return IsRunningTask() || IsSavingCoins(); }

  // Routines (public so that screens can wait on them).
  engine::Routine IESaveData();
  engine::Routine SetPlayTime(int plusSeconds);
  engine::Routine CheckBan();

 private:
  struct CoinChange {
    bool absolute;  // the amount is the new balance, not a change
    int amount;
  };
  bool CanSend() const { return isLogged_ && LocalUser && !isGuest_ && Data; }
  int ProjectedCoins() const;
  void QueueCoins(CoinChange change);
  engine::Routine SendCoinChanges();
  engine::Routine SetGameCoins(int coins);
  engine::Routine BanSelf(std::string reason);
  // Records the answer to a save; true when the backend confirmed it.
  bool Answered(const std::string& what, const web::WebRequest& request, int number);
  // Writes Unsaved() to the account's preference (removes it when nothing is unsaved).
  void KeepUnsaved();
  // Sends what an earlier run of this account left unsaved.
  void ResendKept();

  bool isLogged_ = false;
  bool isGuest_ = false;
  std::string cacheAccessToken_;
  std::deque<CoinChange> coinChanges_;
  bool banPolling_ = false;
  bool lastCoinsSaved_ = false;  // a statistics save came while one was in flight
  int unsavedCoins_ = 0;  // coin gains whose save failed
  int unsavedPlaySeconds_ = 0;  // play time whose save failed or is in flight

  static engine::DeviceLocal<engine::Handle<vx_DataBase>> instance;
};
