/*
 * Runs the sign-in screen from its start-up checks to the loading of the next scene. Awake finds
 * or makes the shared objects, then Start shows panel 0 and launches InitRequest, whose reply
 * gives the address that registration and sign-in use later. The public account methods test
 * CanRequest and hand over to a coroutine that sends a numbered backend request, waits, and sorts
 * the outcome into transport failure, success or error code. BeginRequest and EndRequest bracket
 * that work through isRequesting, which holds off further account requests meanwhile. A successful
 * sign-in fills LocalUserInfo and isLogin, and a password change needs both.
 */
#include "accounts/login_pro.h"

#include "accounts/backend_request.h"
#include "accounts/ban_system.h"
#include "accounts/database_utils.h"
#include "accounts/protocol/replies.h"
#include "accounts/room_ticket.h"
#include "accounts/sign_in.h"
#include "match/game_data.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/resources.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"

using engine::Debug;

void vx_LoginPro::Awake() {
  if (!vx_DataBase::Instance()) {
    engine::GameObject* store = engine::HasTemplate(DataBasePrefab) ? engine::Instantiate(DataBasePrefab) : nullptr;
    if (!store) {
      store = &engine::GameObject::Create(DataBasePrefab);
      store->AddComponent<vx_DataBase>();
    }
  }
  // Read again after the block above, because the store may have come into being only there.
  DataBase = vx_DataBase::Instance();
  Ban = engine::FindObjectOfType<vx_BanSystem>(true);
  SignIn = GetComponentInChildren<vx_SignIn>(true);
  // A sign-in form below this object wins over one found elsewhere.
  if (!SignIn) SignIn = engine::FindObjectOfType<vx_SignIn>(true);
  if (GuestButton) GuestButton->interactable = false;
  SetActive(AdminPanelButon, false);
  SetActive(ClanButton, false);
}

void vx_LoginPro::Start() {
  ShowPanel(0);
  SetActive(NoInternet, false);
  SetActive(LoadingUI, false);
  request_ = StartCoroutine(InitRequest());
}

void vx_LoginPro::SetActive(const engine::Handle<engine::GameObject>& object, bool active) {
  if (object) object->SetActive(active);
}

// Hides NoInternet first because RequestAgain can run this a second time after a failed attempt.
engine::Routine vx_LoginPro::InitRequest() {
  SetActive(NoInternet, false);
  if (Ban) SetActive(Ban->CheckingBanUI, true);
  co_await engine::NextFrame();
  // The version check below reads the game data, so its loading has to finish first.
  if (!vx_GameData::isDataCached.get()) co_await vx_GameData::AsyncLoadData();
  vx_LoginProDataBase* settings = vx_LoginProDataBase::Instance();
  if (!settings) co_return;
  auto request = SendBackendRequest(*settings, 1);
  co_await web::Completion(request);
  // Only the transport is tested here: request 1 has an empty marker in the request table, and for
  // that IsSuccess answers false whatever the reply says.
  if (IsTransportFailure(*request)) {
    Debug::LogError(request->error());
    SetActive(NoInternet, true);
    co_return;
  }
  auto fields = account_protocol::Split(request->text(), '|');
  // Split returns at least one piece even for empty text, so index 0 exists. The version is
  // optional: "a|1.5" gives address "a" and version "1.5", while "a" alone leaves the version
  // empty.
  currentIP_ = fields[0];
  backendGameVersion_ = fields.size() > 1 ? fields[1] : std::string();
  if (settings->CheckGameVersion) {
    std::string local = vx_GameData::LoadedOrDefaults().GameVersion();
    std::string remote = fields.size() > 1 ? fields[1] : std::string();
    // Versions are compared as text, so "1.5" and "1.50" differ. A reply without a version passes
    // only if the local version is empty too.
    if (local != remote) {
      SetActive(OutdatedUI, true);
      if (Ban) SetActive(Ban->CheckingBanUI, false);
      Debug::LogWarning("Outdated version: " + local + " - " + remote);
      // An outdated game stops here, before the ban list is processed.
      co_return;
    }
  }
  if (settings->DetectBan && Ban) Ban->Process();
  else if (Ban) SetActive(Ban->CheckingBanUI, false);
}

void vx_LoginPro::BeginRequest() {
  // Raised before the calling coroutine first waits, so CanRequest turns down further calls while
  // a reply is pending.
  isRequesting = true;
  SetActive(LoadingUI, true);
  SetLogText("");
}

// Counterpart of BeginRequest. A path that returns without calling it leaves CanRequest false,
// which is how LoginProcess keeps the screen locked for a banned account.
void vx_LoginPro::EndRequest() {
  SetActive(LoadingUI, false);
  isRequesting = false;
}

void vx_LoginPro::Login(const std::string& user, const std::string& pass) {
  if (!CanRequest()) return;
  StartCoroutine(LoginProcess(user, pass));
}

// The strings are taken by value because the coroutine resumes after Login has returned, when
// references to the caller's strings could dangle. The branches go from transport failure through
// refusal and unreadable reply to success, and only the last one sets isLogin.
engine::Routine vx_LoginPro::LoginProcess(std::string user, std::string pass) {
  BeginRequest();
  vx_LoginProDataBase& settings = *vx_LoginProDataBase::Instance();
  auto request = SendBackendRequest(settings, 2, {{"name", user}, {"password", pass}});
  co_await web::Completion(request);
  if (IsTransportFailure(*request)) {
    Debug::LogError("Error: " + request->error());
  } else if (!IsBackendSuccess(2, request->text())) {
    Debug::Log(request->text());
    ErrorType(request->text());
    // A banned account is refused by the backend; the ban list names the reason when it has it,
    // and the screen then stays on the banned panel as after a sign-in on the list.
    if (request->text() == account_protocol::ErrorReply(account_protocol::RefusalCode::AccountBanned) &&
        settings.DetectBan && Ban && Ban->CheckBanAccount(user))
      co_return;
  } else if (auto reply = account_protocol::ParseSignInReply(request->text()); !reply) {
    Debug::LogError("The sign-in reply is malformed: " + request->text());
    SetLogText("The server's reply could not be read, please try again.");
  } else {
    // Held by shared pointer because the record outlives this coroutine in LocalUserInfo.
    auto info = std::make_shared<LoginUserInfo>(LoginUserInfo::FromSignInReply(*reply));
    info->IP = currentIP_;
    if (DataBase) {
      DataBase->OnLogin(info);
      DataBase->SetCacheAccessToken(pass);
    }
    LocalUserInfo = info;
    // The ticket request needs the Session token of the reply just parsed, so it cannot go out
    // alongside the sign-in. Waiting for it here means OnLogin listeners run after UseRoomTicket.
    auto ticket = RequestRoomTicket(settings, info->Session);
    co_await web::Completion(ticket);
    UseRoomTicket(*ticket);
    if (SignIn) SignIn->OnLogin(*info);
    SetLogText("Sign In success!");
    // On a hit isLogin is not set and OnLogin is not raised, although LocalUserInfo is filled
    // already. LocalUserInfo alone therefore does not prove a finished sign-in.
    if (settings.DetectBan && Ban && Ban->CheckBanAccount(info->LoginName)) co_return;  // stays busy
    isLogin = true;
    OnLogin.Raise();
    co_await engine::WaitForSeconds(1.0f);
    if (settings.AutomaticallyLoadScene) {
      Continue();
    } else {
      if (LoginSuccessText) LoginSuccessText->text = "Welcome <b>" + info->NickName + "</b>";
      if (info->isStaff()) SetActive(AdminPanelButon, true);
      ChangePanel(3);
      if (GuestButton) GuestButton->interactable = false;
    }
  }
  EndRequest();
}

void vx_LoginPro::SinUp(const std::string& user, const std::string& nick, const std::string& pass,
                        const std::string& email) {
  if (!CanRequest()) return;
  StartCoroutine(RegisterProcess(user, nick, pass, email));
}

engine::Routine vx_LoginPro::RegisterProcess(std::string user, std::string nick, std::string pass, std::string email) {
  BeginRequest();
  vx_LoginProDataBase& settings = *vx_LoginProDataBase::Instance();
  bool verify = settings.RequiredEmailVerification;
  // Flags travel as "1" and "0", and emailVerification runs opposite to the setting: "0" when
  // verification is required, "1" when it is not. The address is replaced by "none" when
  // verification is off or the player left it empty.
  BackendFields fields{{"name", user},
                       {"nick", nick},
                       {"password", pass},
                       {"kills", "0"},
                       {"deaths", "0"},
                       {"score", "0"},
                       {"coins", std::to_string(vx_GameData::LoadedOrDefaults().VirtualCoins.InitialCoins)},
                       {"email", !verify || email.empty() ? std::string("none") : email},
                       {"multiemail", settings.CanRegisterSameEmail ? "1" : "0"},
                       {"emailVerification", verify ? "0" : "1"},
                       {"uIP", currentIP_}};
  auto request = SendBackendRequest(settings, 3, fields);
  co_await web::Completion(request);
  if (IsTransportFailure(*request)) {
    Debug::LogError("Error:" + request->error());
  } else if (IsBackendSuccess(3, request->text())) {
    ChangePanel(4);
    if (SignIn) SignIn->LoginPass(user, pass);
    SetLogText("Register success!");
  } else {
    ErrorType(request->text());
  }
  EndRequest();
}

void vx_LoginPro::RequestNewPassword(const std::string& user, const std::string& email) {
  if (!CanRequest()) return;
  StartCoroutine(PasswordRequest(user, email));
}

// First half of the reset. Success opens panel 7, and ResetPassword later sends the mailed key
// back with request 16.
engine::Routine vx_LoginPro::PasswordRequest(std::string user, std::string email) {
  BeginRequest();
  // The backend makes the reset key and mails it; the "key" field stays, empty.
  auto request = SendBackendRequest(*vx_LoginProDataBase::Instance(), 15, {{"name", user}, {"email", email}, {"key", ""}});
  co_await web::Completion(request);
  if (IsTransportFailure(*request)) {
    Debug::LogError("Error: " + request->error());
  } else if (IsBackendSuccess(15, request->text())) {
    SetLogText("An email with your reset key has ben send to your email-address");
    ChangePanel(7);
  } else {
    ErrorType(request->text());
  }
  EndRequest();
}

void vx_LoginPro::ResetPassword(const std::string& user, const std::string& pass, const std::string& key) {
  if (!CanRequest()) return;
  StartCoroutine(ResetPasswordCall(user, pass, key));
}

// Second half of the reset, on the same script as request 15. Success leads back to panel 0
// without signing in, so isLogin is untouched.
engine::Routine vx_LoginPro::ResetPasswordCall(std::string user, std::string pass, std::string key) {
  BeginRequest();
  auto request =
      SendBackendRequest(*vx_LoginProDataBase::Instance(), 16, {{"name", user}, {"password", pass}, {"key", key}});
  co_await web::Completion(request);
  if (IsTransportFailure(*request)) {
    Debug::LogError(request->error());
  } else if (IsBackendSuccess(16, request->text())) {
    SetLogText("your password has been reset successfully,you can sign in now.");
    ChangePanel(0);
  } else {
    ErrorType(request->text());
  }
  EndRequest();
}

void vx_LoginPro::ChangePassword(const std::string& pass, const std::string& newpass) {
  if (!CanRequest()) return;
  // Must stay ahead of the coroutine, which dereferences LocalUserInfo without a test of its own.
  if (!isLogin || !LocalUserInfo) return SetLogText("Need login to request a password change.");
  StartCoroutine(ChangePasswordRequest(pass, newpass));
}

engine::Routine vx_LoginPro::ChangePasswordRequest(std::string pass, std::string newpass) {
  BeginRequest();
  BackendAuth auth = SessionAuth(*LocalUserInfo);
  auto request = SendBackendRequest(*vx_LoginProDataBase::Instance(), 17,
                                    {{"id", std::to_string(LocalUserInfo->ID)}, {"password", pass}, {"newpassword", newpass}},
                                    auth);
  co_await web::Completion(request);
  if (IsTransportFailure(*request)) {
    Debug::LogError(request->error());
  } else if (IsBackendSuccess(17, request->text())) {
    SetLogText("your password has been changed successfully.");
    ChangePanel(3);
  } else {
    ErrorType(request->text());
  }
  EndRequest();
}

void vx_LoginPro::PlayAsGuest() {
  if (DataBase) DataBase->SetGuest(true);
  Continue();
}

void vx_LoginPro::Continue() {
  if (vx_LoginProDataBase* settings = vx_LoginProDataBase::Instance())
    StartCoroutine(LoadSceneSecuence(settings->OnLoginLoadLevel));
}

void vx_LoginPro::LoadAdminPanel() { StartCoroutine(LoadSceneSecuence("AdminPanel")); }

void vx_LoginPro::LoadClanMenu() { StartCoroutine(LoadSceneSecuence("ClanMenu")); }

// Alpha grows by 2 per second, so a fade from 0 takes about half a second before the scene loads.
// Without FadeAlpha the loop is skipped and loading starts at once.
engine::Routine vx_LoginPro::LoadSceneSecuence(std::string scene) {
  while (FadeAlpha && FadeAlpha->alpha < 1.0f) {
    FadeAlpha->alpha += engine::Time::deltaTime() * 2.0f;
    co_await engine::NextFrame();
  }
  vx_DataBaseUtils::LoadLevel(scene);
}

void vx_LoginPro::ChangePanel(int id) { StartCoroutine(ChangePanelAnim(id)); }

// Swaps panels halfway through the animation: a state of 0.6 seconds swaps after 0.3. Until then
// currentPanel_ still holds the old id. Without an animator the swap is immediate.
engine::Routine vx_LoginPro::ChangePanelAnim(int id) {
  if (PanelAnim) {
    PanelAnim->Play("change", 0, 0.0f);
    co_await engine::WaitForSeconds(PanelAnim->GetStateLength("change") / 2.0f);
  }
  ShowPanel(id);
}

// Hides the whole row before showing one entry. An id outside the row, such as -1, leaves them all
// hidden but is still recorded in currentPanel_.
void vx_LoginPro::ShowPanel(int id) {
  for (const engine::Handle<engine::GameObject>& panel : Panels) SetActive(panel, false);
  if (id >= 0 && id < static_cast<int>(Panels.size())) SetActive(Panels[id], true);
  currentPanel_ = id;
}

void vx_LoginPro::RequestAgain() {
  // Stops the earlier run first, so that two start-up checks do not work on the same fields and
  // panels.
  StopCoroutine(request_);
  request_ = StartCoroutine(InitRequest());
}

void vx_LoginPro::SetLogText(const std::string& text) {
  if (LogText) LogText->text = text;
}

void vx_LoginPro::ShowTerms(bool active) { SetActive(TermsAndConditions, active); }

// Puts the reply's message on the message line. NotActive also moves to panel 2, the one code that
// changes the panel here.
void vx_LoginPro::ErrorType(const std::string& error) {
  SetLogText(account_protocol::ErrorMessage(error));
  if (account_protocol::ParseDecimal(error) == static_cast<int>(account_protocol::LoginErrorCode::NotActive))
    ChangePanel(2);
}
