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
  engine::Text* NameText = nullptr;
  engine::Text* ProfileNameText = nullptr;
  engine::Text* ScoreText = nullptr;
  engine::Text* KillsText = nullptr;
  engine::Text* DeathsText = nullptr;
  engine::Text* PlayTimeText = nullptr;
  engine::Text* CoinsText = nullptr;
  engine::Text* BarCoinsText = nullptr;
  engine::Text* ClanText = nullptr;
  engine::Text* LogText = nullptr;
  engine::GameObject* ProfileWindow = nullptr;
  engine::GameObject* SettingsWindow = nullptr;
  engine::GameObject* ChangeNameWindow = nullptr;
  engine::GameObject* SuccessWindow = nullptr;
  engine::GameObject* ChangeNameButton = nullptr;
  engine::InputField* CurrentPassNick = nullptr;
  engine::InputField* NewNickInput = nullptr;
  engine::InputField* CurrentPassInput = nullptr;
  engine::InputField* NewPassInput = nullptr;
  engine::InputField* RePassInput = nullptr;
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
