/*
 * Runs the ban window and the statistics window against the backend. Search fills CurrentUser, and
 * Ban, UnBan and ChangeStatus then act on that account after checking the signed-in user's rights.
 * The four account routines share one shape: Begin raises isRequesting, the request is awaited,
 * LastReply and the texts are updated, and End lowers the flag. The statistics behaviour is
 * independent of this and sends one request when it starts.
 */
#include "accounts/ban_manager.h"

#include "accounts/backend_request.h"
#include "accounts/database_utils.h"
#include "accounts/protocol/protocol.h"
#include "accounts/protocol/replies.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"

using engine::Debug;
using Status = LoginUserInfo::Status;

namespace {
// This helper and the next skip handles that are not set, so a scene may leave out widgets without
// breaking the routines.
void SetText(const engine::Handle<engine::Text>& text, const std::string& value) {
  if (text) text->text = value;
}
void SetActive(const engine::Handle<engine::GameObject>& object, bool active) {
  if (object) object->SetActive(active);
}
// Converts by number, so both enums must give a status the same value.
account_protocol::UserStatus Wire(Status status) { return static_cast<account_protocol::UserStatus>(status); }
}  // namespace

std::string vx_BanManagerPro::StatusName(Status status) {
  switch (status) {
    case Status::Admin: return "Admin";
    case Status::Moderator: return "Moderator";
    case Status::Banned: return "Banned";
    // Also catches numbers that match no status, since callers cast plain integers.
    default: return "NormalUser";
  }
}

void vx_BanManagerPro::Awake() {
  // A database assigned before waking is kept.
  if (!DataBase) DataBase = vx_LoginProDataBase::Instance();
}

void vx_BanManagerPro::SetLog(const std::string& text) { SetText(LogText, text); }

vx_DataBase* vx_BanManagerPro::StaffStore() {
  vx_DataBase* store = vx_DataBase::Instance();
  // A non-null result therefore guarantees a LocalUser with staff rights, which Allowed relies on
  // when it dereferences it. A refusal has already been written to LogText, so callers just
  // return.
  if (!store || !store->LocalUser || store->isGuest() || !store->LocalUser->isStaff()) {
    SetLog("Only staff accounts can administer.");
    return nullptr;
  }
  return store;
}

bool vx_BanManagerPro::Allowed(const LoginUserInfo& user, Status next) {
  vx_DataBase* store = StaffStore();
  if (!store) return false;
  // The rule weighs three statuses: who asks, what the account is now and what it would become.
  // Ban asks with Banned and UnBan with NormalUser.
  if (account_protocol::MayChangeStatus(Wire(store->LocalUser->UserStatus), Wire(user.UserStatus), Wire(next)))
    return true;
  SetLog("A moderator can't grant or take the Admin status.");
  return false;
}

void vx_BanManagerPro::Begin() {
  // Search, Ban, UnBan and ChangeStatus test this flag before starting a routine, which keeps
  // their requests from overlapping.
  isRequesting = true;
  SetActive(LoadingUI, true);
}

void vx_BanManagerPro::End() {
  SetActive(LoadingUI, false);
  // Each routine has to reach this after Begin. An early co_return between the two would leave the
  // flag up and block the window's later requests.
  isRequesting = false;
}

void vx_BanManagerPro::Search() {
  // StaffStore comes last because it writes a refusal to LogText; an empty search box or a running
  // request returns silently.
  if (!SearchInput || SearchInput->text().empty() || isRequesting || !DataBase || !StaffStore()) return;
  StartCoroutine(SearchUser(SearchInput->text()));
}

void vx_BanManagerPro::ShowUser(const LoginUserInfo& user) {
  SetText(UserNameText, "<b>Name:</b> " + user.NickName);
  SetText(KillsText, "<b>Kills:</b> " + std::to_string(user.Kills));
  SetText(DeathsText, "<b>Deaths:</b> " + std::to_string(user.Deaths));
  SetText(ScoreText, "<b>Score:</b> " + std::to_string(user.Score));
  SetText(IPText, "<b>IP:</b> " + user.IP);
  SetText(StatusText, "<b>Status:</b> " + StatusName(user.UserStatus));
  SetText(PlayTimeText, "<b>Play Time:</b> " + vx_DataBaseUtils::TimeFormat(user.PlayTime));
}

void vx_BanManagerPro::SetStatusButtons(Status current) {
  vx_DataBase* store = vx_DataBase::Instance();
  // With nobody signed in the rule is applied as for a normal user.
  const Status actor = store && store->LocalUser ? store->LocalUser->UserStatus : Status::NormalUser;
  for (int i = 0; i < static_cast<int>(StatusButtons.size()); ++i) {
    if (!StatusButtons[i]) continue;
    const Status next = static_cast<Status>(i);
    // Two conditions must hold: the status differs from the current one, and the rule lets the
    // actor make the change. For a moderator's account, the Moderator button is off whoever is
    // looking.
    StatusButtons[i]->interactable =
        next != current && account_protocol::MayChangeStatus(Wire(actor), Wire(current), Wire(next));
  }
}

// Takes the name by value so that the coroutine owns it across the await, whatever happens to the
// input field meanwhile.
engine::Routine vx_BanManagerPro::SearchUser(std::string name) {
  vx_DataBase* store = vx_DataBase::Instance();
  Begin();
  auto request = SendBackendRequest(*DataBase, 18, {{"name", name}}, store->StaffAuth());
  co_await web::Completion(request);
  // Set for failed transfers too, so a terminal always has something to show for the last request.
  LastReply = IsTransportFailure(*request) ? request->error() : request->text();
  if (IsTransportFailure(*request)) {
    Debug::LogError(request->error());
  } else if (auto found = account_protocol::ParseLookedUpAccount(request->text())) {
    // A fresh object per search. The routines below take the shared pointer by value, so they keep
    // their account alive even if CurrentUser is replaced.
    auto user = std::make_shared<LoginUserInfo>();
    user->LoginName = found->loginName;
    user->Kills = found->kills;
    user->Deaths = found->deaths;
    user->Score = found->score;
    user->IP = found->ip;
    user->UserStatus = static_cast<Status>(found->status);
    user->PlayTime = found->playTime;
    user->NickName = found->nickName;
    ShowUser(*user);
    CurrentUser = user;
    SetLog("information obtained.");
    // Switches all three controls on, then the branches below switch off those that don't fit. A
    // banned account keeps just the unban control and loses the status buttons; any other keeps
    // the reason box and ban button.
    for (auto& control : BanUI) SetActive(control, true);
    if (user->UserStatus == Status::Banned) {
      SetActive(BanUI[0], false);
      SetActive(BanUI[1], false);
      for (auto& button : StatusButtons)
        if (button) button->gameObject().SetActive(false);
    } else {
      SetActive(BanUI[2], false);
      for (auto& button : StatusButtons)
        if (button) button->gameObject().SetActive(true);
      // The buttons are shown first, then enabled or disabled for this account's status.
      SetStatusButtons(user->UserStatus);
    }
  } else {
    // A reply that is not an account is shown to the user as it came.
    Debug::Log(request->text());
    SetLog(request->text());
  }
  End();
}

void vx_BanManagerPro::Ban() {
  if (!CurrentUser) {
    SetLog("Don't have any user to ban");
    return;
  }
  const std::string reason = ReasonText ? ReasonText->text() : std::string();
  // An empty reason stops here, before any rights check or request.
  if (reason.empty()) {
    Debug::Log("Need have an reason to ban, no?");
    SetLog("Write an reason to ban this user.");
    return;
  }
  if (isRequesting || !DataBase || !Allowed(*CurrentUser, Status::Banned)) return;
  StartCoroutine(BanUser(CurrentUser, reason));
}

engine::Routine vx_BanManagerPro::BanUser(std::shared_ptr<LoginUserInfo> user, std::string reason) {
  Begin();
  // The address sent as myIP is the one looked up for the banned account, not that of the staff
  // member.
  auto request = SendBackendRequest(
      *DataBase, 12, {{"name", user->LoginName}, {"reason", reason}, {"myIP", user->IP}, {"mBy", "Admin"}},
      vx_DataBase::Instance()->StaffAuth());
  co_await web::Completion(request);
  LastReply = IsTransportFailure(*request) ? request->error() : request->text();
  if (IsTransportFailure(*request)) {
    Debug::LogError(request->error());
  } else if (IsBackendSuccess(12, request->text())) {
    SetText(StatusText, "<b>Status:</b> Banned");
    SetLog("User banned.");
  } else {
    Debug::Log(request->text());
  }
  End();
}

void vx_BanManagerPro::UnBan() {
  if (!CurrentUser) {
    SetLog("Don't have any user to ban");
    return;
  }
  // Lifting a ban is judged as a move to NormalUser, the status shown on success.
  if (isRequesting || !DataBase || !Allowed(*CurrentUser, Status::NormalUser)) return;
  StartCoroutine(UnBanUser(CurrentUser));
}

engine::Routine vx_BanManagerPro::UnBanUser(std::shared_ptr<LoginUserInfo> user) {
  Begin();
  auto request =
      SendBackendRequest(*DataBase, 13, {{"name", user->LoginName}, {"mBy", "Admin"}}, vx_DataBase::Instance()->StaffAuth());
  co_await web::Completion(request);
  LastReply = IsTransportFailure(*request) ? request->error() : request->text();
  if (IsTransportFailure(*request)) {
    Debug::LogError(request->error());
  } else if (IsBackendSuccess(13, request->text())) {
    SetText(StatusText, "<b>Status:</b> Normal User");
    SetLog("User UnBanned.");
  } else {
    Debug::Log(request->text());
  }
  End();
}

void vx_BanManagerPro::ChangeStatus(int newstatus) {
  // The range is checked before the cast, as the number comes in as a plain int.
  if (!CurrentUser || newstatus < 0 || newstatus > 3 || isRequesting || !DataBase) return;
  if (!Allowed(*CurrentUser, static_cast<Status>(newstatus))) return;
  StartCoroutine(IEChangeUserStatus(CurrentUser, newstatus));
}

engine::Routine vx_BanManagerPro::IEChangeUserStatus(std::shared_ptr<LoginUserInfo> user, int newstatus) {
  Begin();
  auto request = SendBackendRequest(*DataBase, 14, {{"name", user->LoginName}, {"status", std::to_string(newstatus)}},
                                    vx_DataBase::Instance()->StaffAuth());
  co_await web::Completion(request);
  LastReply = IsTransportFailure(*request) ? request->error() : request->text();
  if (IsTransportFailure(*request)) {
    Debug::LogError(request->error());
  } else if (IsBackendSuccess(14, request->text())) {
    // Recomputed from the new status: the button just used goes off, and the one for the former
    // status comes on if the rule allows the way back.
    SetStatusButtons(static_cast<Status>(newstatus));
    SetText(StatusText, "<b>Status:</b> " + StatusName(static_cast<Status>(newstatus)));
  } else {
    Debug::Log("Can't update status for: " + user->LoginName + " error: " + request->text());
    SetLog(request->text());
  }
  End();
}

void vx_DataBaseStatictics::Start() { StartCoroutine(IEGetInfo()); }

engine::Routine vx_DataBaseStatictics::IEGetInfo() {
  vx_LoginProDataBase* settings = vx_LoginProDataBase::Instance();
  if (!settings) co_return;
  // Sent without credentials, unlike the requests above.
  auto request = SendBackendRequest(*settings, 19);
  co_await web::Completion(request);
  if (IsTransportFailure(*request)) {
    Debug::LogError(request->error());
  } else {
    auto fields = account_protocol::Split(request->text(), '|');
    // Expects a first part containing "info" and at least four more. "info|120|15|3|7200" shows
    // 120 players, 15 recently active, 3 banned and the formatted time for 7200. A shorter reply
    // is just logged.
    if (fields[0].find("info") != std::string::npos && fields.size() >= 5) {
      SetText(PlayersCountText, fields[1]);
      SetText(LastPlayersCountText, fields[2]);
      SetText(BanPlayersCountText, fields[3]);
      SetText(GamePlayTimeText, vx_DataBaseUtils::TimeFormat(vx_DataBaseUtils::ToInt(fields[4])));
    } else {
      Debug::LogWarning(request->text());
    }
  }
  // Set after a failed transfer or an unreadable reply as well, so it signals the end and not
  // success.
  done = true;
}
