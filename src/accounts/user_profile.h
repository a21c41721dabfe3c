// The lobby's profile window: the account's statistics, and the nickname and password changes,
// each confirmed by the password the account signed in with.
#pragma once

#include "accounts/database.h"
#include "platform/engine/component.h"
#include "platform/engine/routine.h"
#include "platform/engine/ui.h"

class vx_UserProfile : public engine::Behaviour {
 public:
  // Widgets of the window (same scene).
  engine::Handle<engine::Text> NameText;
  engine::Handle<engine::Text> ProfileNameText;
  engine::Handle<engine::Text> ScoreText;
  engine::Handle<engine::Text> KillsText;
  engine::Handle<engine::Text> DeathsText;
  engine::Handle<engine::Text> PlayTimeText;
  engine::Handle<engine::Text> CoinsText;
  engine::Handle<engine::Text> BarCoinsText;
  engine::Handle<engine::Text> ClanText;
  engine::Handle<engine::Text> LogText;
  engine::Handle<engine::GameObject> ProfileWindow;
  engine::Handle<engine::GameObject> SettingsWindow;
  engine::Handle<engine::GameObject> ChangeNameWindow;
  engine::Handle<engine::GameObject> SuccessWindow;
  engine::Handle<engine::GameObject> ChangeNameButton;
  engine::Handle<engine::InputField> CurrentPassNick;
  engine::Handle<engine::InputField> NewNickInput;
  engine::Handle<engine::InputField> CurrentPassInput;
  engine::Handle<engine::InputField> NewPassInput;
  engine::Handle<engine::InputField> RePassInput;
  engine::Handle<vx_DataBase> DataBase;
  bool isSettingOpen = false;
  bool isOpen = false;

  static vx_UserProfile* Instance();

  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

  void OnLogin();
  void OnUpdateData(const LoginUserInfo& userInfo);
  void OnSettings();
  void OnProfile();
  void ChangeName();
  void ChangePass();
  void SetLog(const std::string& text);
  void CleanLog();

  // Routines of the two changes (public so that a caller can wait on them).
  engine::Routine SetChangeName(std::string nick);
  engine::Routine SetChangePass(std::string current, std::string next);

 private:
  bool busy_ = false;
};
