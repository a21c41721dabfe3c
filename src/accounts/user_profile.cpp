/*
 * Shows the signed-in account's profile and lets the player change the nickname or password. The
 * texts are filled by OnUpdateData, reached from Start when someone is already signed in and from
 * the database's update event while this behaviour is enabled. ChangeName and ChangePass check the
 * input locally and then start a routine that sends the request and applies the result. Both share
 * busy_, so only one change runs at a time.
 */
#include "accounts/user_profile.h"

#include "accounts/backend_request.h"
#include "accounts/database_utils.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"

using engine::Debug;

namespace {
void SetText(const engine::Handle<engine::Text>& text, const std::string& value) {
  if (text) text->text = value;
}
std::string InputText(const engine::Handle<engine::InputField>& input) { return input ? input->text() : std::string(); }
}  // namespace

vx_UserProfile* vx_UserProfile::Instance() {
  static const engine::CachedFind<vx_UserProfile> instance{true};
  return instance.get();
}

void vx_UserProfile::Start() {
  DataBase = vx_DataBase::Instance();
  if (DataBase && DataBase->isLogged()) OnLogin();
}

void vx_UserProfile::OnEnable() {
  // The subscription is keyed by this, which is how OnDisable finds it again. The lambda holds the
  // raw pointer, so it must be removed before the object goes away.
  vx_DataBase::OnUpdateData->Subscribe(this, [this](const LoginUserInfo& info) { OnUpdateData(info); });
}

void vx_UserProfile::OnDisable() { vx_DataBase::OnUpdateData->Unsubscribe(this); }

void vx_UserProfile::OnLogin() {
  if (!DataBase || !DataBase->LocalUser) return;
  OnUpdateData(*DataBase->LocalUser);
}

void vx_UserProfile::OnUpdateData(const LoginUserInfo& info) {
  SetText(ProfileNameText, info.NickName);
  SetText(NameText, info.NickName);
  SetText(ScoreText, std::to_string(info.Score));
  SetText(KillsText, std::to_string(info.Kills));
  SetText(DeathsText, std::to_string(info.Deaths));
  SetText(CoinsText, std::to_string(info.Coins));
  SetText(BarCoinsText, std::to_string(info.Coins));
  SetText(PlayTimeText, vx_DataBaseUtils::TimeFormat(info.PlayTime));
  if (ClanText && ClanText->transform().parent()) ClanText->transform().parent()->gameObject().SetActive(false);
  if (ChangeNameButton && DataBase && DataBase->Data) ChangeNameButton->SetActive(DataBase->Data->PlayerCanChangeNick);
}

void vx_UserProfile::OnSettings() {
  isSettingOpen = !isSettingOpen;
  if (SettingsWindow) SettingsWindow->SetActive(isSettingOpen);
}

void vx_UserProfile::OnProfile() {
  isOpen = !isOpen;
  if (ProfileWindow) ProfileWindow->SetActive(isOpen);
}

void vx_UserProfile::ChangeName() {
  if (!DataBase || !DataBase->LocalUser || !DataBase->Data || busy_) return;
  std::string nick = InputText(NewNickInput);
  // The typed password is compared with the cached one on the device, so a mismatch ends here
  // without a request.
  if (InputText(CurrentPassNick) != DataBase->CacheAccessToken()) return SetLog("Password doesn't match!");
  if (nick.empty()) return SetLog("Empty nick name");
  // The limit counts characters: "ab" is refused and "abc" passes.
  if (account_protocol::CharacterCount(nick) < 3) return SetLog("Nick name should have 3 or more characters");
  StartCoroutine(SetChangeName(nick));
}

engine::Routine vx_UserProfile::SetChangeName(std::string nick) {
  busy_ = true;
  // This reference serves only to build the request. After the wait LocalUser is tested and read
  // afresh, since the account may have signed out meanwhile.
  const LoginUserInfo& user = *DataBase->LocalUser;
  auto request = SendBackendRequest(*DataBase->Data, 6, {{"name", user.LoginName}, {"nick", nick}}, DataBase->Auth());
  co_await web::Completion(request);
  // Cleared straight after the wait, before the outcome is looked at, so another attempt is
  // possible whichever branch follows.
  busy_ = false;
  if (IsTransportFailure(*request)) {
    Debug::LogError(request->error());
  } else if (IsBackendSuccess(6, request->text()) && DataBase && DataBase->LocalUser) {
    DataBase->LocalUser->NickName = nick;
    SetText(ProfileNameText, nick);
    SetText(NameText, nick);
    Debug::Log("Change nick name!");
    if (SuccessWindow) SuccessWindow->SetActive(true);
    // Subscribers are told only after NickName has been written, so the account they are shown
    // carries the new name.
    DataBase->FireUpdateData();
  } else {
    Debug::Log(request->text());
  }
}

void vx_UserProfile::ChangePass() {
  if (!DataBase || !DataBase->LocalUser || !DataBase->Data || busy_) return;
  std::string current = InputText(CurrentPassInput), next = InputText(NewPassInput);
  if (current != DataBase->CacheAccessToken()) return SetLog("Password doesn't match!");
  // The repeated password is compared before the length, so two different short entries are
  // reported as a mismatch.
  if (next != InputText(RePassInput)) return SetLog("New password doesn't match!");
  int minimum = DataBase->Data->MinPasswordLenght;
  if (static_cast<int>(account_protocol::CharacterCount(next)) < minimum)
    return SetLog("Password should have " + std::to_string(minimum) + " or more character");
  StartCoroutine(SetChangePass(current, next));
}

engine::Routine vx_UserProfile::SetChangePass(std::string current, std::string next) {
  busy_ = true;
  auto request = SendBackendRequest(*DataBase->Data, 17,
                                    {{"id", std::to_string(DataBase->LocalUser->ID)}, {"password", current}, {"newpassword", next}},
                                    DataBase->Auth());
  co_await web::Completion(request);
  busy_ = false;
  if (IsTransportFailure(*request)) {
    Debug::LogError("Error: " + request->error());
    SetLog(request->error());
  } else if (IsBackendSuccess(17, request->text())) {
    Debug::Log("Change password!");
    // The cached password has to follow the change, because ChangeName and ChangePass compare the
    // typed one with it; with the old value left there, the new password would be refused.
    if (DataBase) DataBase->SetCacheAccessToken(next);
    if (SuccessWindow) SuccessWindow->SetActive(true);
  } else {
    Debug::Log(request->text());
    SetLog(account_protocol::ErrorMessage(request->text()));
  }
}

void vx_UserProfile::SetLog(const std::string& text) {
  SetText(LogText, text);
  // Each message gets its full five seconds. With messages at 0 and 3 seconds, the first timer
  // would wipe the second message at 5; cancelling it moves the clearing to 8.
  CancelInvoke("CleanLog");
  Invoke("CleanLog", [this] { CleanLog(); }, 5.0f);
}

void vx_UserProfile::CleanLog() { SetText(LogText, ""); }
