// The administration scene's ban window: look an account up by sign-in name, ban it with a
// reason, unban it, change its status. Only a staff account administers, and a moderator
// neither grants nor takes the Admin status; the backend holds the same rule
// (account_protocol::MayChangeStatus) and refuses what the window would not send.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "accounts/database.h"
#include "accounts/login_user_info.h"
#include "platform/engine/component.h"
#include "platform/engine/routine.h"
#include "platform/engine/ui.h"

class vx_BanManagerPro : public engine::Behaviour {
 public:
  engine::Handle<engine::InputField> SearchInput;
  engine::Handle<engine::InputField> ReasonText;
  engine::Handle<engine::Text> UserNameText;
  engine::Handle<engine::Text> KillsText;
  engine::Handle<engine::Text> ScoreText;
  engine::Handle<engine::Text> DeathsText;
  engine::Handle<engine::Text> PlayTimeText;
  engine::Handle<engine::Text> IPText;
  engine::Handle<engine::Text> StatusText;
  engine::Handle<engine::Text> LogText;
  // 0 and 1 the ban controls, 2 the unban control.
  std::array<engine::Handle<engine::GameObject>, 3> BanUI;
  // One button per status, indexed by the status number.
  std::array<engine::Handle<engine::Button>, 4> StatusButtons;
  engine::Handle<engine::GameObject> LoadingUI;
  vx_LoginProDataBase* DataBase = nullptr;
  std::shared_ptr<LoginUserInfo> CurrentUser;
  bool isRequesting = false;
  // The backend's reply to the last request (or the transfer error), for a terminal.
  std::string LastReply;

  static std::string StatusName(LoginUserInfo::Status status);

  void Awake() override;
  void Search();
  void Ban();
  void UnBan();
  void ChangeStatus(int newstatus);

  engine::Routine SearchUser(std::string name);
  engine::Routine BanUser(std::shared_ptr<LoginUserInfo> user, std::string reason);
  engine::Routine UnBanUser(std::shared_ptr<LoginUserInfo> user);
  engine::Routine IEChangeUserStatus(std::shared_ptr<LoginUserInfo> user, int newstatus);

 private:
  // The signed-in staff account, or nothing (with the refusal on LogText) when the session has none.
  vx_DataBase* StaffStore();
  // Whether the signed-in staff account may move the looked-up account to `next` (else LogText says why).
  bool Allowed(const LoginUserInfo& user, LoginUserInfo::Status next);
  void ShowUser(const LoginUserInfo& user);
  // Every status button interactive except the current status's and those the staff rule refuses.
  void SetStatusButtons(LoginUserInfo::Status current);
  void SetLog(const std::string& text);
  void Begin();
  void End();
};

// The game-wide statistics window: registered, recently active and banned players, and the
// total play time.
class vx_DataBaseStatictics : public engine::Behaviour {
 public:
  engine::Handle<engine::Text> PlayersCountText;
  engine::Handle<engine::Text> BanPlayersCountText;
  engine::Handle<engine::Text> LastPlayersCountText;
  engine::Handle<engine::Text> GamePlayTimeText;
  bool done = false;  // the request has ended

  void Start() override;
  engine::Routine IEGetInfo();
};
