// The sign-in screen's controller: start-up checks (backend reachable, game version, ban list),
// then sign-in, registration, password reset by e-mailed key, password change and guest entry.
// It switches between a row of panels and shows messages on one message line.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "accounts/database.h"
#include "accounts/login_user_info.h"
#include "platform/engine/animator.h"
#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/engine/ui.h"

class vx_BanSystem;
class vx_SignIn;

class vx_LoginPro : public engine::Behaviour {
 public:
  // Scene references (same scene).
  std::vector<engine::Handle<engine::GameObject>> Panels;
  engine::Handle<engine::GameObject> LoadingUI;
  // Template name of the account store, made when none exists (a bare store without a template).
  std::string DataBasePrefab = "DataBase";
  engine::Handle<engine::GameObject> TermsAndConditions;
  engine::Handle<engine::GameObject> AdminPanelButon;
  engine::Handle<engine::GameObject> ClanButton;
  engine::Handle<engine::GameObject> OutdatedUI;
  engine::Handle<engine::GameObject> NoInternet;
  engine::Handle<engine::Animator> PanelAnim;
  engine::Handle<engine::Text> LogText;
  engine::Handle<engine::Text> LoginSuccessText;
  engine::Handle<engine::CanvasGroup> FadeAlpha;
  engine::Handle<engine::Button> GuestButton;
  engine::Event<> OnLogin;

  bool isRequesting = false;
  engine::Handle<vx_DataBase> DataBase;
  bool isLogin = false;
  std::shared_ptr<LoginUserInfo> LocalUserInfo;
  engine::Handle<vx_BanSystem> Ban;
  engine::Handle<vx_SignIn> SignIn;

  const std::string& CurrentIp() const { return currentIP_; }
  // The game version of the start-up reply (empty before it came).
  const std::string& BackendGameVersion() const { return backendGameVersion_; }
  int currentPanel() const { return currentPanel_; }

  void Awake() override;
  void Start() override;

  void Login(const std::string& user, const std::string& pass);
  void SinUp(const std::string& user, const std::string& nick, const std::string& pass, const std::string& email);
  void RequestNewPassword(const std::string& user, const std::string& email);
  void ResetPassword(const std::string& user, const std::string& pass, const std::string& key);
  void ChangePassword(const std::string& pass, const std::string& newpass);
  void PlayAsGuest();
  void Continue();
  void LoadAdminPanel();
  void LoadClanMenu();
  void ChangePanel(int id);
  void RequestAgain();
  void SetLogText(const std::string& text);
  void ShowTerms(bool active);
  void ErrorType(const std::string& error);

  // Whether the guest button can be used now.
  bool isGuestAllowed() const { return GuestButton && GuestButton->interactable; }

 private:
  engine::Routine InitRequest();
  engine::Routine LoginProcess(std::string user, std::string pass);
  engine::Routine RegisterProcess(std::string user, std::string nick, std::string pass, std::string email);
  engine::Routine PasswordRequest(std::string user, std::string email);
  engine::Routine ResetPasswordCall(std::string user, std::string pass, std::string key);
  engine::Routine ChangePasswordRequest(std::string pass, std::string newpass);
  engine::Routine LoadSceneSecuence(std::string scene);
  engine::Routine ChangePanelAnim(int id);
  bool CanRequest() const { return !isRequesting && vx_LoginProDataBase::Instance(); }
  void BeginRequest();
  void EndRequest();
  void ShowPanel(int id);
  void SetActive(const engine::Handle<engine::GameObject>& object, bool active);

  std::string currentIP_;
  std::string backendGameVersion_;
  int currentPanel_ = -1;
  engine::Coroutine request_;
};
