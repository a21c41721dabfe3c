/*
 * Holds the signed-in account and saves its statistics, coins and play time to the backend.
 * LocalUser carries the values the game sees, while Confirmed carries what the backend has
 * accepted; their difference, plus separate tallies for coins and time, is what is still unsaved.
 * KeepUnsaved writes that remainder to the local preferences around each save, and OnLogin sends
 * it again through ResendKept. Coin changes pass one by one through a queue, and Answered records
 * the outcome of each save.
 */
#include "accounts/database.h"

#include <cmath>
#include <sstream>

#include "accounts/backend_request.h"
#include "accounts/database_utils.h"
#include "accounts/protocol/protocol.h"
#include "match/game_data.h"
#include "match/level_manager.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/prefs.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/net/network_view.h"
#include "services/utility_helper.h"

engine::DeviceLocal<engine::Event<const LoginUserInfo&>> vx_DataBase::OnUpdateData;
engine::DeviceLocal<engine::Event<int>> vx_DataBase::OnScoreSaved;
engine::DeviceLocal<engine::Handle<vx_DataBase>> vx_DataBase::instance;

using engine::Debug;
using engine::PlayerPrefs;

vx_DataBase* vx_DataBase::Instance() {
  engine::Handle<vx_DataBase>& known = instance.get();
  // Searches when the handle is empty, as before Awake has run or once the earlier object is gone.
  if (!known) known = engine::FindObjectOfType<vx_DataBase>(true);
  return known.get();
}

void vx_DataBase::Awake() {
  engine::DontDestroyOnLoad(gameObject());
  Data = vx_LoginProDataBase::Instance();
  instance = engine::Handle<vx_DataBase>(this);
}

// The repeating ban check captures `this`, so it must not outlive the object.
void vx_DataBase::OnDestroy() { CancelInvoke(); }

void vx_DataBase::OnLogin(std::shared_ptr<LoginUserInfo> info) {
  isLogged_ = true;
  LocalUser = std::move(info);
  isGuest_ = false;
  // Must come before ResendKept, which adds kept gains to LocalUser alone. With 100 stored and 20
  // kept, LocalUser becomes 120 against a confirmed 100, so 20 stay marked as unsaved. Copied
  // afterwards, the 20 would pass for saved.
  if (LocalUser) Confirmed = *LocalUser;
  ResendKept();
  if (Data && Data->BanComprobationInMid && !banPolling_) {
    // Keeps a second sign-in from starting a second timer.
    banPolling_ = true;
    float every = static_cast<float>(Data->CheckBanEach);
    InvokeRepeating("BanComprobation", [this] { BanComprobation(); }, every, every);
  }
  if (!LocalUser || !LocalUser->isStaff()) return;
  vx_GameData* game = vx_GameData::Instance();
  if (!game) return;
  // A nickname already on the team is not added twice.
  for (const auto& member : game->GameTeam)
    if (member.UserName == LocalUser->NickName) return;
  GameTeamInfo member;
  member.UserName = LocalUser->NickName;
  bool admin = LocalUser->UserStatus == LoginUserInfo::Status::Admin;
  member.m_Role = admin ? Role::Admin : Role::Moderator;
  member.m_Color = admin ? engine::Color::red() : engine::Color::blue();
  game->GameTeam.push_back(member);
  game->CurrentTeamUser = member;
}

void vx_DataBase::RecordTime() {
  StartPlayTime = engine::Time::time();
  Debug::Log("Start track play time on : " + std::to_string(StartPlayTime));
}

void vx_DataBase::StopAndSaveTime() {
  // A start time of zero or less means that no time is being tracked.
  if (!LocalUser || isGuest_ || StartPlayTime <= 0.0f || !Data) return;
  // Rounded down to whole seconds: 90.7 saves 90.
  int seconds = static_cast<int>(std::floor(engine::Time::time() - StartPlayTime));
  StartCoroutine(SetPlayTime(seconds));
}

void vx_DataBase::SaveData() {
  if (!CanSend()) return;
  StartCoroutine(IESaveData());
}

void vx_DataBase::SaveData(std::int32_t score, std::int32_t kills, std::int32_t deaths) {
  if (!CanSend()) return;
  LocalUser->SetNewData(score, kills, deaths);
  // Written before the request goes out, so the match's results survive if the game ends before
  // the reply.
  KeepUnsaved();
  StartCoroutine(IESaveData());
}

void vx_DataBase::SaveNewCoins(int newCoins) {
  if (newCoins <= 0 || !CanSend()) return;
  QueueCoins({false, newCoins});
}

bool vx_DataBase::SubtractCoins(int coins) {
  if (!CanSend()) return false;
  // Checks against the projected balance, so spends still in the queue count. With 100 coins and a
  // spend of 60 waiting, a further spend of 50 is refused, as just 40 remain.
  if (ProjectedCoins() - coins < 1) {
    Debug::LogWarning("User wallet can't be negative, coins will not be saved!.");
    return false;
  }
  QueueCoins({false, -coins});
  return true;
}

void vx_DataBase::SavenAllCoins(int coins) {
  if (!CanSend()) return;
  // An absolute entry replaces the balance when its turn comes, whatever the entries before it
  // added up to.
  QueueCoins({true, coins});
}

void vx_DataBase::ConfirmPurchase(const std::string& purchaseLine, int price) {
  if (!LocalUser) return;
  LocalUser->ShopData.SetLine(purchaseLine);
  LocalUser->Coins -= price;
  // The purchase and its price go into both copies, and no coin change is queued for it.
  Confirmed.ShopData = LocalUser->ShopData;
  Confirmed.Coins -= price;
  FireUpdateData();
}

int vx_DataBase::ProjectedCoins() const {
  long long balance = LocalUser ? LocalUser->Coins : 0;
  // Applies the queue in order. Starting at 100, the changes +20, set to 50 and -5 give 120, 50
  // and 45. The sum is kept in a wider type and narrowed at the end.
  for (const auto& change : coinChanges_) balance = change.absolute ? change.amount : balance + change.amount;
  return static_cast<int>(balance);
}

void vx_DataBase::QueueCoins(CoinChange change) {
  coinChanges_.push_back(change);
  KeepUnsaved();
  // An entry leaves the queue after its answer, so a size of 1 means the queue was empty and no
  // sender is at work. With more entries, the running loop picks this one up.
  if (coinChanges_.size() == 1) StartCoroutine(SendCoinChanges());
}

engine::Routine vx_DataBase::SendCoinChanges() {
  while (!coinChanges_.empty()) {
    // A copy, because the entry is popped below while its values are still needed.
    const CoinChange change = coinChanges_.front();
    // The backend pays a gain only out of score it has stored: a match's statistics go first.
    if (!change.absolute && change.amount > 0) co_await engine::WaitWhile([this] { return isSavingData; });
    // Computed when the change's turn comes, after the wait, so it builds on the balance left by
    // earlier changes. The backend gets the resulting balance, not the difference: 100 with a gain
    // of 20 sends 120.
    const int balance = change.absolute ? change.amount : LocalUser->Coins + change.amount;
    co_await SetGameCoins(balance);
    coinChanges_.pop_front();
    // A gain the backend did not take is kept for the next sign-in, unless the backend said it
    // was not earned; a failed spend or balance did not happen.
    if (!lastCoinsSaved_ && !change.absolute && change.amount > 0 && !SaveOutcomes.back().notEarned)
      unsavedCoins_ += change.amount;
    // Runs after a failed gain has moved from the queue to unsavedCoins_. Unsaved() adds up both
    // places, so an earlier call would count the gain wrongly.
    KeepUnsaved();
  }
}

engine::Routine vx_DataBase::SetGameCoins(int coins) {
  auto request = SendBackendRequest(*Data, 8, {{"coins", std::to_string(coins)}, {"name", std::to_string(LocalUser->ID)}},
                                    Auth());
  co_await web::Completion(request);
  // SendCoinChanges reads this flag after the await to decide whether a gain has to be kept.
  lastCoinsSaved_ = Answered("coins", *request, 8);
  if (lastCoinsSaved_) {
    LocalUser->Coins = coins;
    Confirmed.Coins = coins;
    Debug::Log("Player coins store successfully!");
    FireUpdateData();
  }
}

engine::Routine vx_DataBase::IESaveData() {
  // A save asked for while one is in flight is skipped: its gains are in LocalUser already and go
  // with the next save (or, kept as unsaved, with the next sign-in).
  if (isSavingData || !CanSend()) co_return;
  ++TasksRunning;
  isSavingData = true;
  // Snapshots of what is sent. Gains may arrive during the await: if 50 is sent and LocalUser
  // reaches 60 meanwhile, Confirmed becomes 50 and the other 10 remain unsaved.
  const int kills = LocalUser->Kills, deaths = LocalUser->Deaths, score = LocalUser->Score;
  BackendFields fields{{"kills", std::to_string(kills)},
                       {"deaths", std::to_string(deaths)},
                       {"score", std::to_string(score)},
                       {"name", LocalUser->LoginName}};
  auto request = SendBackendRequest(*Data, 4, fields, Auth());
  co_await web::Completion(request);
  if (Answered("statistics", *request, 4)) {
    Confirmed.Kills = kills;
    Confirmed.Deaths = deaths;
    Confirmed.Score = score;
    Debug::Log("<color=green>User data save!</color>");
    if (vx_LevelManager* levels = vx_LevelManager::Instance()) levels->Check(LocalUser->Score);
    OnScoreSaved->Raise(LocalUser->Score);
    FireUpdateData();
  }
  // Needed on both outcomes: success shrinks or removes the stored remainder, failure keeps it up
  // to date.
  KeepUnsaved();
  --TasksRunning;
  // Also releases a coin gain that SendCoinChanges is holding back.
  isSavingData = false;
}

engine::Routine vx_DataBase::SetPlayTime(int plusSeconds) {
  ++TasksRunning;
  // Counted as unsaved before sending and taken off again on success. Adding and subtracting,
  // instead of assigning, lets overlapping calls keep their own shares.
  unsavedPlaySeconds_ += plusSeconds;
  KeepUnsaved();
  auto request = SendBackendRequest(*Data, 5, {{"playTime", std::to_string(plusSeconds)}, {"name", LocalUser->LoginName}},
                                    Auth());
  co_await web::Completion(request);
  if (Answered("play time", *request, 5)) {
    LocalUser->PlayTime += plusSeconds;
    Confirmed.PlayTime += plusSeconds;
    unsavedPlaySeconds_ -= plusSeconds;
    Debug::Log("Save Time: " + std::to_string(plusSeconds) +
               " Total Play Time: " + vx_DataBaseUtils::TimeFormat(LocalUser->PlayTime));
    FireUpdateData();
  }
  KeepUnsaved();
  --TasksRunning;
}

// Sorts a reply into confirmed, refused or unanswered and appends it to SaveOutcomes. An HTTP
// error and a reply without the success marker for `number` both count as refused; just a network
// failure is unanswered, since the backend may or may not have acted.
bool vx_DataBase::Answered(const std::string& what, const web::WebRequest& request, int number) {
  SaveOutcome outcome{what, SaveOutcome::Kind::Confirmed, {}};
  if (request.isNetworkError()) {
    outcome.kind = SaveOutcome::Kind::Unanswered;
    outcome.detail = request.error();
    Debug::LogError(request.error());
  } else if (request.isHttpError()) {
    outcome.kind = SaveOutcome::Kind::Refused;
    outcome.detail = request.error() + (request.text().empty() ? "" : ": " + request.text());
    Debug::LogError(request.error());
  } else if (!IsBackendSuccess(number, request.text())) {
    outcome.kind = SaveOutcome::Kind::Refused;
    outcome.detail = request.text();
    outcome.message = account_protocol::ErrorMessage(request.text());
    // Compares the whole reply, so other refusals leave the gain eligible for keeping.
    outcome.notEarned = request.text() == account_protocol::ErrorReply(account_protocol::RefusalCode::CoinsNotEarned);
    Debug::Log(request.text());
    Debug::LogWarning("The " + what + " were not saved: " + outcome.message);
  }
  SaveOutcomes.push_back(outcome);
  return outcome.kind == SaveOutcome::Kind::Confirmed;
}

UnsavedResults vx_DataBase::Unsaved() const {
  UnsavedResults unsaved;
  if (!LocalUser) return unsaved;
  // Statistics are plain differences between the two copies. For coins, failed gains and gains
  // still queued are added up; spends and absolute balances are left out, so they are not repeated
  // at the next sign-in.
  unsaved.score = LocalUser->Score - Confirmed.Score;
  unsaved.kills = LocalUser->Kills - Confirmed.Kills;
  unsaved.deaths = LocalUser->Deaths - Confirmed.Deaths;
  unsaved.coins = unsavedCoins_;
  for (const CoinChange& change : coinChanges_)
    if (!change.absolute && change.amount > 0) unsaved.coins += change.amount;
  unsaved.playSeconds = unsavedPlaySeconds_;
  return unsaved;
}

// Includes the login name, so several accounts on one device keep separate remainders.
std::string vx_DataBase::UnsavedKey(const std::string& loginName) { return "vxfps.unsaved." + loginName; }

void vx_DataBase::KeepUnsaved() {
  if (!LocalUser || isGuest_) return;
  const std::string key = UnsavedKey(LocalUser->LoginName);
  const UnsavedResults unsaved = Unsaved();
  // Nothing left to save removes the entry, so the next sign-in finds nothing to send.
  if (unsaved.empty()) {
    if (PlayerPrefs::HasKey(key)) PlayerPrefs::DeleteKey(key);
    return;
  }
  // Five numbers in the order that ResendKept reads them. "20 3 1 0 95" means 20 score, 3 kills, 1
  // death, no coins and 95 seconds. A change of order or count has to be made in both methods.
  PlayerPrefs::SetString(key, std::to_string(unsaved.score) + " " + std::to_string(unsaved.kills) + " " +
                                  std::to_string(unsaved.deaths) + " " + std::to_string(unsaved.coins) + " " +
                                  std::to_string(unsaved.playSeconds));
  PlayerPrefs::Save();
}

void vx_DataBase::ResendKept() {
  if (!CanSend()) return;
  const std::string key = UnsavedKey(LocalUser->LoginName);
  const std::string kept = PlayerPrefs::GetString(key);
  if (kept.empty()) return;
  UnsavedResults unsaved;
  std::istringstream in(kept);
  in >> unsaved.score >> unsaved.kills >> unsaved.deaths >> unsaved.coins >> unsaved.playSeconds;
  // Fails if one of the five numbers is missing or malformed. Reaching the end of the text right
  // after the fifth is not a failure.
  if (!in) {
    Debug::LogWarning("Unreadable unsaved results of " + LocalUser->LoginName + " dropped: " + kept);
    PlayerPrefs::DeleteKey(key);
    return;
  }
  Debug::Log("Sending the results that an earlier match could not save");
  // The stored entry is not deleted here: KeepUnsaved rewrites or removes it as the saves proceed.
  // That can happen while the later lines still run, which is why all five values were read first.
  if (unsaved.score || unsaved.kills || unsaved.deaths) {
    LocalUser->Score += unsaved.score;
    LocalUser->Kills += unsaved.kills;
    LocalUser->Deaths += unsaved.deaths;
    StartCoroutine(IESaveData());
  }
  // Queued after the statistics save has been started, because a gain waits for that save.
  if (unsaved.coins > 0) QueueCoins({false, unsaved.coins});
  if (unsaved.playSeconds > 0) StartCoroutine(SetPlayTime(unsaved.playSeconds));
}

void vx_DataBase::BanComprobation() {
  if (!LocalUser || !Data) return;
  StartCoroutine(CheckBan());
}

engine::Routine vx_DataBase::CheckBan() {
  auto request = SendBackendRequest(*Data, 11, {{"name", LocalUser->LoginName}});
  co_await web::Completion(request);
  if (IsTransportFailure(*request)) {
    Debug::LogError(request->error());
    CancelInvoke("BanComprobation");  // polling ends for as long as the game runs
  } else if (IsBackendSuccess(11, request->text())) {
    // For this request the success marker means that the account is banned. Other replies are
    // ignored, and polling goes on.
    Debug::Log("You're banned");
    // Out of the match for everyone, not only on this screen: the room is left as well.
    if (net::Client().inRoom()) net::Client().LeaveRoom();
    vx_UtilityHelper::LoadLevel(0);  // through the loading scene, as every scene change
  }
}

void vx_DataBase::BanLocalUser(const std::string& reason) {
  if (!LocalUser || !Data) return;
  StartCoroutine(BanSelf(reason));
}

engine::Routine vx_DataBase::BanSelf(std::string reason) {
  auto request = SendBackendRequest(
      *Data, 12, {{"name", LocalUser->LoginName}, {"reason", reason}, {"myIP", LocalUser->IP}, {"mBy", "Admin"}},
      Auth());
  co_await web::Completion(request);
  if (IsTransportFailure(*request)) {
    Debug::LogError(request->error());
  } else if (IsBackendSuccess(12, request->text())) {
    Debug::Log("Banned");
    FireUpdateData();
  } else {
    Debug::Log(request->text());
  }
  // Reached whatever the reply was, so the player leaves for level 0 even if the ban could not be
  // stored.
  vx_UtilityHelper::LoadLevel(0);
}

std::string vx_DataBase::GetUserTokenComplete() const {
  if (!LocalUser || !Data) return {};
  // A digest of the login name with the configured secret, or an empty string when there is no
  // account or no settings.
  return account_protocol::RequestDigest(LocalUser->LoginName, Data->SecretKey);
}

void vx_DataBase::FireUpdateData() {
  if (LocalUser && !OnUpdateData->empty()) OnUpdateData->Raise(*LocalUser);
}

// Each call takes the next session counter, so call it once per request, when that request is
// sent.
BackendAuth vx_DataBase::Auth() { return LocalUser ? SessionAuth(*LocalUser) : BackendAuth{}; }

BackendAuth vx_DataBase::StaffAuth() {
  // Takes a session counter too, so it replaces Auth() for a staff request and is not called
  // beside it.
  BackendAuth auth = Auth();
  if (LocalUser) {
    auth.staff = LocalUser->LoginName;
    auth.staffPassword = cacheAccessToken_;
  }
  return auth;
}
