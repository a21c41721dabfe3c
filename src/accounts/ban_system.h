// The sign-in screen's ban gate: downloads the ban list at start-up and blocks a device whose
// address, or an account whose name, is on it.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/routine.h"
#include "platform/engine/ui.h"

class vx_LoginPro;

class vx_BanSystem : public engine::Behaviour {
 public:
  struct BanUserInfo {
    std::string User, Reason, IP, BannedBy;
  };

  engine::Handle<engine::GameObject> CheckingBanUI;
  engine::Handle<engine::GameObject> BannedUI;
  engine::Handle<engine::Text> BannedText;
  std::vector<BanUserInfo> BanList;
  engine::Handle<vx_LoginPro> Login;

  void Awake() override;
  void Process();
  void CheckBan();
  bool CheckBanAccount(const std::string& userName);
  void OnBan(int index);
  // The ban list has been checked (whatever the outcome).
  bool isChecked() const { return checked_; }

 private:
  engine::Routine GetBanList();
  bool checked_ = false;
};
